// Layouts of the 20-byte service frames and the 25-byte flash-link variants, the rule
// that builders leave foreign bytes alone, and the comparison of the device's copy.

#include "service/ShortFrames.h"
#include "ScriptedLink.h"
#include "ScriptedPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace krv9 {
namespace {

using test::Bytes;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
Bytes Fill(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

template <std::size_t N> Bytes Head(const std::array<std::uint8_t, N>& buffer, std::size_t n) {
    return Bytes(buffer.begin(), buffer.begin() + n);
}

class ShortFramesTest : public test::ScriptedLinkTest {
protected:
    ShortFramesTest() : ScriptedLinkTest(50) {}
    MemoryImage image;
    ShortFrames frames{link, image};

    // Distinct bytes everywhere, so a byte a builder must not touch shows if it does.
    void FillBuffersWithMarkers() {
        std::iota(link.bytShortFrame.begin(), link.bytShortFrame.end(), std::uint8_t{0xA0});
        std::iota(link.bytPrefixedFrame.begin(), link.bytPrefixedFrame.end(), std::uint8_t{0x60});
        for (std::size_t i = 0; i < link.bytLongFrame.size(); ++i)
            link.bytLongFrame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }

    // Building the data frame of `line` fails with Error and leaves both buffers as they were.
    template <typename Error> void ExpectDataFrameRefused(std::int16_t mode, std::int32_t line) {
        FillBuffersWithMarkers();
        const auto shortBefore = link.bytShortFrame;
        const auto longBefore = link.bytLongFrame;
        EXPECT_THROW(frames.BuildDataFrame(mode, line), Error);
        EXPECT_EQ(link.bytShortFrame, shortBefore);
        EXPECT_EQ(link.bytLongFrame, longBefore);
    }
};

TEST_F(ShortFramesTest, FirstCommandFramesAfterStartHaveZeroTails) {
    frames.BuildEraseFrame(kLinkMode0, 0);
    EXPECT_EQ(Head(link.bytShortFrame, 20), Cat({{0x01, 0x01, 0x0D, 0x0A}, Fill(16, 0x00)}));

    Link fresh{port, panel, timer};
    ShortFrames freshFrames{fresh, image};
    freshFrames.BuildEndFrame(kLinkMode1);
    EXPECT_EQ(Head(fresh.bytShortFrame, 20), Cat({{0x00, 0x00, 0x0D, 0x0A}, Fill(16, 0x00)}));
}

// Each four-byte frame writes bytes 0..3 and nothing else: an answer frame built after
// a data frame carries that frame's bytes 4..19 to the device.
TEST_F(ShortFramesTest, CommandAndAnswerFramesWriteOnlyTheirFourBytes) {
    struct Case {
        const char* what;
        std::function<void(ShortFrames&)> build;
        Bytes head;
    };
    const Case cases[] = {
        {"ERASE, link mode 0", [](ShortFrames& f) { f.BuildEraseFrame(0, 0); }, {1, 1, 13, 10}},
        {"ERASE, link mode 1, parameter unused",
         [](ShortFrames& f) { f.BuildEraseFrame(1, 300); },
         {1, 1, 13, 10}},
        {"END, link mode 0", [](ShortFrames& f) { f.BuildEndFrame(0); }, {0, 0, 13, 10}},
        {"END, link mode 1", [](ShortFrames& f) { f.BuildEndFrame(1); }, {0, 0, 13, 10}},
        {"OK answer", [](ShortFrames& f) { f.BuildOkFrame(); }, {'O', 'K', 13, 10}},
        {"NG answer", [](ShortFrames& f) { f.BuildNgFrame(); }, {'N', 'G', 13, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillBuffersWithMarkers();
        const auto shortBefore = link.bytShortFrame;
        const auto prefixedBefore = link.bytPrefixedFrame;
        const auto longBefore = link.bytLongFrame;

        c.build(frames);

        Bytes expected = c.head;
        expected.insert(expected.end(), shortBefore.begin() + 4, shortBefore.end());
        EXPECT_EQ(Head(link.bytShortFrame, 20), expected);
        EXPECT_EQ(link.bytPrefixedFrame, prefixedBefore);
        EXPECT_EQ(link.bytLongFrame, longBefore);
    }
}

TEST_F(ShortFramesTest, CommandFramesOfUnknownModesWriteNothing) {
    for (std::int16_t mode : {std::int16_t{3}, std::int16_t{-1}, std::int16_t{INT16_MAX}}) {
        SCOPED_TRACE(mode);
        FillBuffersWithMarkers();
        const auto shortBefore = link.bytShortFrame;
        const auto longBefore = link.bytLongFrame;
        frames.BuildEndFrame(mode);
        frames.BuildEraseFrame(mode, 0);
        frames.BuildEraseFrame(mode, 999);
        EXPECT_EQ(link.bytShortFrame, shortBefore);
        EXPECT_EQ(link.bytLongFrame, longBefore);
    }
}

TEST_F(ShortFramesTest, FlashLinkVariantsFillTheFirst25BytesOfTheLongFrame) {
    // Line 0xFEFF holding 0x00..0x0F; every other line as cleared (0xFF).
    for (int column = 0; column < 16; ++column)
        image.StoreByte(0xFEFF, column, static_cast<std::int16_t>(column));
    Bytes counting(16);
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});

    struct Case {
        const char* what;
        std::function<void(ShortFrames&)> build;
        Bytes frame;
    };
    const Case cases[] = {
        {"END", [](ShortFrames& f) { f.BuildEndFrame(2); },
         Cat({{0xFF, 0xFE, 0x45, 0x44}, Fill(20, 0x00), {0x89}})},
        {"ERASE, parameter 0", [](ShortFrames& f) { f.BuildEraseFrame(2, 0); },
         Cat({{0xFF, 0xFE, 0x42, 0x45}, Fill(20, 0x00), {0x87}})},
        {"ERASE, parameter 0x12", [](ShortFrames& f) { f.BuildEraseFrame(2, 0x12); },
         Cat({{0xFF, 0xFE, 0x42, 0x45, 0x12}, Fill(19, 0x00), {0x99}})},
        {"ERASE, parameter 255 (checksum wraps)", [](ShortFrames& f) { f.BuildEraseFrame(2, 255); },
         Cat({{0xFF, 0xFE, 0x42, 0x45, 0xFF}, Fill(19, 0x00), {0x86}})},
        {"data, line 0xC000 cleared", [](ShortFrames& f) { f.BuildDataFrame(2, 0xC000); },
         Cat({{0xFF, 0xFE, 0x50, 0x47, 0x00, 0x0C, 0x00, 0x00}, Fill(16, 0xFF), {0x93}})},
        {"data, line 0xFEFF", [](ShortFrames& f) { f.BuildDataFrame(2, 0xFEFF); },
         Cat({{0xFF, 0xFE, 0x50, 0x47, 0x00, 0x0F, 0xEF, 0xF0}, counting, {0xFD}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillBuffersWithMarkers();
        const auto shortBefore = link.bytShortFrame;
        const auto longBefore = link.bytLongFrame;

        c.build(frames);

        EXPECT_EQ(Head(link.bytLongFrame, 25), c.frame);
        EXPECT_TRUE(std::equal(link.bytLongFrame.begin() + 25, link.bytLongFrame.end(),
                               longBefore.begin() + 25))
            << "bytes 25..1031 must keep what they held";
        EXPECT_EQ(link.bytShortFrame, shortBefore);
    }
}

TEST_F(ShortFramesTest, FlashLinkEraseParameterMustFitOneByte) {
    for (std::int16_t param : {std::int16_t{-1}, std::int16_t{256}, std::int16_t{INT16_MAX}}) {
        SCOPED_TRACE(param);
        FillBuffersWithMarkers();
        const auto longBefore = link.bytLongFrame;
        EXPECT_THROW(frames.BuildEraseFrame(kLinkMode2, param), EraseParamError);
        EXPECT_EQ(link.bytLongFrame, longBefore);
    }
}

// A short data frame names its line in address bits 15..0; the image's lines lie at
// 0xC0000 and above. Cutting the address would program the line somewhere else, so the
// frame is refused and nothing of it is written.
TEST_F(ShortFramesTest, ShortDataFrameRefusesEveryImageLine) {
    for (std::int16_t mode : {std::int16_t{0}, std::int16_t{1}, std::int16_t{3}}) {
        for (std::int32_t line : {0xC000, 0xD123, 0xFEFF, 0xFFFF}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", line " << std::hex << line);
            ExpectDataFrameRefused<FrameAddressError>(mode, line);
        }
    }
    try {
        frames.BuildDataFrame(kLinkMode0, 0xC000);
    } catch (const FrameAddressError& e) {
        EXPECT_NE(std::string(e.what()).find("0xC0000"), std::string::npos) << e.what();
    }
}

TEST_F(ShortFramesTest, DataFrameOfALineOutsideTheImageWritesNothing) {
    for (std::int16_t mode : {std::int16_t{0}, std::int16_t{2}}) {
        for (std::int32_t line : {0x0FFF, 0xBFFF, 0x10000, -1}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", line " << line);
            ExpectDataFrameRefused<ImageRangeError>(mode, line);
        }
    }
}

TEST_F(ShortFramesTest, CheckFrameEchoComparesTheTwentyBytesAtTheReplyPosition) {
    struct Case {
        const char* what;
        std::int32_t replyPos;
        std::size_t received;  // size of bytReceived
        std::int32_t changeAt; // index of bytReceived to alter, -1 for none
        std::int16_t expected;
    };
    const Case cases[] = {
        {"link mode 0, exact copy", 20, 40, -1, 1},
        {"link mode 1, exact copy", 23, 43, -1, 1},
        {"bytes after the copy are not read", 20, 60, 45, 1},
        {"the echo before the copy is not read", 20, 40, 5, 1},
        {"first byte differs", 20, 40, 20, 0},
        {"only byte 19 differs", 20, 40, 39, 0},
        {"one byte short, the 19 there match", 20, 39, -1, -1},
        {"empty buffer", 20, 0, -1, -1},
        {"negative position", -1, 40, -1, -1},
        {"last byte at 32767", 32748, 32768, -1, 1},
        {"last byte beyond 32767", 32749, 32769, -1, -1},
        {"position 32767", 32767, 32787, -1, -1},
    };
    std::iota(link.bytShortFrame.begin(), link.bytShortFrame.end(), std::uint8_t{0x31});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame itself stands in the echo too; the copy follows at the position.
        Bytes received(c.received, 0x00);
        for (std::size_t i = 0; i < received.size(); ++i) {
            const std::int64_t k =
                static_cast<std::int64_t>(i) - (c.replyPos >= 0 ? c.replyPos : 0);
            received[i] = link.bytShortFrame[static_cast<std::size_t>(((k % 20) + 20) % 20)];
        }
        if (c.changeAt >= 0) received[static_cast<std::size_t>(c.changeAt)] ^= 0x40;
        link.bytReceived = received;

        EXPECT_EQ(frames.CheckFrameEcho(static_cast<std::int16_t>(c.replyPos)), c.expected);
        EXPECT_EQ(link.bytReceived, received) << "comparing changes nothing";
    }
}

} // namespace
} // namespace krv9
