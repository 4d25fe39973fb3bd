// The checksum over a typed address range and the dump line of one image line.
#include "files/Checksum.h"

#include <gtest/gtest.h>

namespace krv9 {
namespace {

using Kind = ChecksumOutcome::Kind;

// ReadHexAddress reads at most eight hex digits, of either case, as one 32-bit value, so
// "FFFFFFFF" wraps to -1 and "F000" stays positive. Text that holds no hex digit at all, the empty
// string among it, reads as 0. A space, prefix or suffix mixed with digits, or a ninth digit even
// when it is a leading zero, gives no value.
TEST(ReadHexAddress, ReadsHexDigitsAloneAsOne32BitValue) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"E0000", 0xE0000},
        {"fffff", 0xFFFFF},
        {"F000", 61440}, // never a negative 16-bit
        {"FFFFFFFF", -1},
        {"000E0000", 0xE0000},
        {"", 0},
        {"xyz", 0},
        {"  ", 0}, // no hex digit at all reads as 0
        {"E0000 ", std::nullopt},
        {" E0000", std::nullopt},
        {"E 0000", std::nullopt},
        {"0xE0000", std::nullopt},
        {"E0000h", std::nullopt},
        {"100000000", std::nullopt},
        {"0000E0000", std::nullopt}, // nine digits, even with a leading zero
    };
    for (const Case& c : cases) {
        // The quotes make the blank and the space-edged cases tell apart in a failure message.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(ReadHexAddress(c.text), c.value);
    }
}

class ChecksumTest : public ::testing::Test {
protected:
    MemoryImage image; // cleared: every byte 0xFF
};

// A reversed range (start above stop) sums nothing and is never range-checked, so it yields "0"
// even when both ends lie outside the image. Only a forward range must fall within C0000..FFFFF.
// For example "10".."FFFFFFFF" reads as 16..-1, which is reversed, so the text is "0", while
// ""..."" reads as 0..0, which is forward and out of range. Sums print as upper-case hex without
// leading zeros: 0x20000 bytes of 0xFF give 0x1FE0000.
TEST_F(ChecksumTest, SumsTheInclusiveRangeOrExplainsWhyNot) {
    struct Case {
        const char* start;
        const char* stop;
        Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"E0000", "FFFFF", Kind::Sum, "1FE0000"}, // 131,072 bytes of 0xFF
        {"e0000", "fffff", Kind::Sum, "1FE0000"},
        {"C0000", "FFFFF", Kind::Sum, "3FC0000"}, // the whole image
        {"FFFFF", "FFFFF", Kind::Sum, "FF"},
        {"FFFFF", "E0000", Kind::Sum, "0"},  // reversed: nothing summed, nothing tested
        {"200000", "10", Kind::Sum, "0"},    // reversed and outside the image alike
        {"10", "FFFFFFFF", Kind::Sum, "0"},  // the stop reads as -1
        {"FFFFF", "xyz", Kind::Sum, "0"},    // the stop reads as 0
        {"", "", Kind::OutOfRange, nullptr}, // 0..0
        {"xyz", "FFFFF", Kind::OutOfRange, nullptr},
        {"BFFFF", "C0000", Kind::OutOfRange, nullptr},
        {"FFFFF", "100000", Kind::OutOfRange, nullptr},
        {"FFFFFFFF", "C0000", Kind::OutOfRange, nullptr}, // -1 up to C0000
        {"0", "7FFFFFFF", Kind::OutOfRange, nullptr},
        {"E0000 ", "FFFFF", Kind::StartNotHex, nullptr},
        {"E0000", "0xFFFFF", Kind::StopNotHex, nullptr},
        {"E 0000", "F FFFF", Kind::StartNotHex, nullptr},
        {"E0000", "000FFFFF0", Kind::StopNotHex, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.stop);
        ChecksumOutcome outcome;
        // The wide and negative ranges would show up here as a throw if the sum ever read the
        // image outside its lines.
        ASSERT_NO_THROW(outcome = SumAddressRange(image, c.start, c.stop)) << "read outside";
        EXPECT_EQ(outcome.kind, c.kind);
        // The failure kinds carry no sum, so only the summing cases check the text.
        if (c.text) {
            EXPECT_EQ(outcome.Text(), c.text);
        }
    }
}

// The out-of-range text names the allowed span. The not-hex texts are only required to say which
// field, Start or Stop, was wrong.
TEST_F(ChecksumTest, FailureTextsSayWhatIsWrong) {
    EXPECT_EQ(SumAddressRange(image, "", "FFFFF").Text(), "Address out of range (C0000 - FFFFF)");
    EXPECT_NE(SumAddressRange(image, "E0000 ", "FFFFF").Text().find("Start"), std::string::npos);
    EXPECT_NE(SumAddressRange(image, "E0000", "x1").Text().find("Stop"), std::string::npos);
}

TEST_F(ChecksumTest, AddsEveryByteFromStartToStopIncluded) {
    // 0, 1, .. 15 in line 0xC000, 0x10 in the first cell of the next line.
    for (int column = 0; column < 16; ++column)
        image.StoreByte(0xC000, column, column);
    image.StoreByte(0xC001, 0, 0x10);
    image.StoreByte(0xD123, 4, 0x0A);

    struct Case {
        const char* start;
        const char* stop;
        const char* text;
    };
    // The sums are 120 = 0x78 for C0000..C000F, and 120 - 0 + 0x10 = 136 = 0x88 once the window
    // moves up by one address.
    const Case cases[] = {
        {"C0000", "C000F", "78"},                          // 0 + 1 + .. + 15 = 120
        {"C0001", "C0010", "88"},                          // 1 .. 15 and 0x10
        {"C000F", "C000F", "F"},  {"D1234", "D1234", "A"}, // one byte, no leading zero
        {"d1234", "D1234", "A"},  {"C0000", "C0000", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.stop);
        const ChecksumOutcome outcome = SumAddressRange(image, c.start, c.stop);
        EXPECT_TRUE(outcome.HasSum());
        EXPECT_EQ(outcome.Text(), c.text);
    }
}

TEST(DumpLine, RendersAddressAndSixteenBytes) {
    MemoryImage image;
    DumpLines dump;
    // The text is kept in strDumpLines under its line number; the address column is that line
    // times 16.
    ASSERT_TRUE(dump.BuildDumpLine(image, 0xC000));
    const std::string line = dump.strDumpLines[0xC000];
    EXPECT_EQ(line, "C0000  FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\r\n");
    // The 56 characters are 5 address digits, 2 spaces, 16 two-digit bytes with 15 spaces between
    // them, and CR LF.
    EXPECT_EQ(line.size(), 56u);

    image.StoreByte(0xFFFF, 0, 0x05);
    image.StoreByte(0xFFFF, 15, 0xA0);
    ASSERT_TRUE(dump.BuildDumpLine(image, 0xFFFF));
    EXPECT_EQ(dump.strDumpLines[0xFFFF],
              "FFFF0  05 FF FF FF FF FF FF FF FF FF FF FF FF FF FF A0\r\n");
}

TEST(DumpLine, RebuildReplacesOnlyItsOwnLine) {
    MemoryImage image;
    DumpLines dump;
    dump.BuildDumpLine(image, 0xC000);
    dump.BuildDumpLine(image, 0xC001);
    image.StoreByte(0xC000, 1, 0x00);
    dump.BuildDumpLine(image, 0xC000);
    EXPECT_EQ(dump.strDumpLines[0xC000].substr(0, 13), "C0000  FF 00 ");
    EXPECT_EQ(dump.strDumpLines[0xC001].substr(0, 13), "C0010  FF FF ");
    EXPECT_EQ(dump.strDumpLines[0xC000].size(), 56u);
    EXPECT_TRUE(dump.strDumpLines[0xC002].empty());
}

TEST(DumpLine, LineOutsideTheImageWritesNothing) {
    MemoryImage image;
    DumpLines dump;
    // These are the line below the first, the line above the last, a negative line and zero. Each
    // is refused.
    for (std::int32_t line : {0xBFFF, 0x10000, -1, 0}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(dump.BuildDumpLine(image, line));
    }
    // No refused build may have written into any line of the image's range.
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line)
        ASSERT_TRUE(dump.strDumpLines[line].empty()) << line;
}

} // namespace
} // namespace krv9
