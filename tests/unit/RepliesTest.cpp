// The two reply decoders: exact position, exact bytes, out-of-range failure.
#include "device/Replies.h"
#include "device/LinkError.h"

#include <gtest/gtest.h>

#include <string>

namespace krv9 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An echo of `pos` bytes ("x") followed by `reply`. The tables decode a const buffer:
// the decoders cannot change what they read.
Bytes AfterEcho(std::int16_t pos, const std::string& reply) {
    Bytes bytes(static_cast<std::size_t>(pos), 'x');
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    return bytes;
}

struct DecodeCase {
    const char* name;
    std::string reply;
    std::int16_t expected;
};

TEST(GetReplyCode, DecodesEachPlainReply) {
    const DecodeCase cases[] = {
        {"OK", "OK\r\n", 0},
        {"NG", "NG\r\n", 1},
        {"ED", "ED\r\n", 2},
        {"CT", "CT\r\n", 3},
        {"BE", "BE\r\n", 4},
        {"PG", "PG\r\n", 5},
        {"RA", "RA\r\n", 6},
        {"EE", "EE\r\n", 7},
        {"lower case", "ok\r\n", 8},
        {"CR then not LF", "CT\rX", 8},
        {"one byte late", " ED\r\n", 8},
        {"framed reply", "\r\nOK\r\n", 8},
        {"unknown pair", "ZZ\r\n", 8},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes received = AfterEcho(9, c.reply);
        EXPECT_EQ(GetReplyCode(received, 9), c.expected);
    }
}

TEST(GetFramedReplyCode, DecodesEachFramedReply) {
    const DecodeCase cases[] = {
        {"OK", "\r\nOK\r\n", 0},
        {"NG", "\r\nNG\r\n", 1},
        {"RE", "\r\nRE\r\n", 13},
        {"00", "\r\n00\r\n", 9},
        {"01", "\r\n01\r\n", 10},
        {"02", "\r\n02\r\n", 11},
        {"03", "\r\n03\r\n", 12},
        {"04", "\r\n04\r\n", 8},
        {"LF CR first", "\n\rOK\r\n", 8},
        {"CR CR last", "\r\nOK\r\r", 8},
        {"plain reply plus two", "OK\r\nxx", 8},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes received = AfterEcho(10, c.reply);
        EXPECT_EQ(GetFramedReplyCode(received, 10), c.expected);
    }
}

TEST(ReplyDecoders, NeedTheWholeReplyInsideTheBuffer) {
    // Exactly p + 4 bytes is enough for the plain reply; one fewer is a failure.
    EXPECT_EQ(GetReplyCode(AfterEcho(1032, "ED\r\n"), 1032), 2);
    EXPECT_THROW(GetReplyCode(AfterEcho(1032, "ED\r"), 1032), LinkError);
    EXPECT_THROW(GetReplyCode({}, 0), LinkError);
    EXPECT_THROW(GetReplyCode(AfterEcho(0, "OK\r\n"), -1), LinkError);
    // The framed decoder bounds p + 5 before comparing: a short buffer fails, not 8.
    EXPECT_THROW(GetFramedReplyCode(AfterEcho(10, "\r\nOK\r"), 10), LinkError);
    EXPECT_THROW(GetFramedReplyCode(AfterEcho(10, "\r\nOK"), 10), LinkError);
    // Positions whose reply would end beyond the 16-bit range overflow.
    EXPECT_THROW(GetReplyCode(Bytes(40000, 'x'), 32765), LinkError);
}

} // namespace
} // namespace krv9
