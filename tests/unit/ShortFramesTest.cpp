// The service links' frame builders on the window's buffers: which buffer each link mode
// writes, that builders leave foreign bytes alone, and the refusal of a line the short
// frame cannot address. The layouts themselves are checked in FramesTest.

#include "Bytes.h"
#include "ScriptedLink.h"
#include "ScriptedPort.h"

#include "service/ShortFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace krv9 {
namespace {

using test::Bytes;
using test::Cat;
using test::Fill;
using test::Head;

class ShortFramesTest : public test::ScriptedLinkTest {
protected:
    ShortFramesTest() : ScriptedLinkTest(50) {}
    MemoryImage image;
    ShortFrames frames{link, image};

    // The link's three frame buffers as they stood before a builder ran.
    struct Buffers {
        ShortFrame shortFrame;
        PrefixedFrame prefixed;
        LongFrame longFrame;
    };

    // Distinct bytes everywhere, so a byte a builder must not touch shows if it does;
    // returns what the buffers then hold.
    Buffers FillBuffersWithMarkers() {
        std::iota(link.bytShortFrame.begin(), link.bytShortFrame.end(), std::uint8_t{0xA0});
        std::iota(link.bytPrefixedFrame.begin(), link.bytPrefixedFrame.end(), std::uint8_t{0x60});
        link.bytLongFrame = test::Markers<kLongFrameSize>();
        return {link.bytShortFrame, link.bytPrefixedFrame, link.bytLongFrame};
    }

    // Building the data frame of `line` fails with Error and leaves both buffers as they were.
    template <typename Error> void ExpectDataFrameRefused(std::int16_t mode, std::int32_t line) {
        const Buffers before = FillBuffersWithMarkers();
        EXPECT_THROW(frames.BuildDataFrame(mode, line), Error);
        EXPECT_EQ(link.bytShortFrame, before.shortFrame);
        EXPECT_EQ(link.bytLongFrame, before.longFrame);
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
        const Buffers before = FillBuffersWithMarkers();

        c.build(frames);

        Bytes expected = c.head;
        expected.insert(expected.end(), before.shortFrame.begin() + 4, before.shortFrame.end());
        EXPECT_EQ(Head(link.bytShortFrame, 20), expected);
        EXPECT_EQ(link.bytPrefixedFrame, before.prefixed);
        EXPECT_EQ(link.bytLongFrame, before.longFrame);
    }
}

TEST_F(ShortFramesTest, CommandFramesOfUnknownModesWriteNothing) {
    for (std::int16_t mode : {std::int16_t{3}, std::int16_t{-1}, std::int16_t{INT16_MAX}}) {
        SCOPED_TRACE(mode);
        const Buffers before = FillBuffersWithMarkers();
        frames.BuildEndFrame(mode);
        frames.BuildEraseFrame(mode, 0);
        frames.BuildEraseFrame(mode, 999);
        EXPECT_EQ(link.bytShortFrame, before.shortFrame);
        EXPECT_EQ(link.bytLongFrame, before.longFrame);
    }
}

// The flash link's variants go into the first 25 bytes of bytLongFrame; the short frame
// and its prefixed form stay as they were.
TEST_F(ShortFramesTest, FlashLinkBuildersWriteTheLongFrameOnly) {
    struct Case {
        const char* what;
        std::function<void(ShortFrames&)> build;
        Bytes head;
    };
    const Case cases[] = {
        {"END", [](ShortFrames& f) { f.BuildEndFrame(kLinkMode2); }, {0xFF, 0xFE, 'E', 'D', 0}},
        {"ERASE",
         [](ShortFrames& f) { f.BuildEraseFrame(kLinkMode2, 7); },
         {0xFF, 0xFE, 'B', 'E', 7}},
        {"data of line 0xC010",
         [](ShortFrames& f) { f.BuildDataFrame(kLinkMode2, 0xC010); },
         {0xFF, 0xFE, 'P', 'G', 0, 0x0C, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Buffers before = FillBuffersWithMarkers();

        c.build(frames);

        EXPECT_EQ(Head(link.bytLongFrame, c.head.size()), c.head);
        EXPECT_TRUE(std::equal(link.bytLongFrame.begin() + 25, link.bytLongFrame.end(),
                               before.longFrame.begin() + 25));
        EXPECT_EQ(link.bytShortFrame, before.shortFrame);
        EXPECT_EQ(link.bytPrefixedFrame, before.prefixed);
    }
    const Buffers before = FillBuffersWithMarkers();
    EXPECT_THROW(frames.BuildEraseFrame(kLinkMode2, 256), EraseParamError);
    EXPECT_EQ(link.bytLongFrame, before.longFrame);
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
}

TEST_F(ShortFramesTest, DataFrameOfALineOutsideTheImageWritesNothing) {
    for (std::int16_t mode : {std::int16_t{0}, std::int16_t{2}}) {
        for (std::int32_t line : {0x0FFF, 0xBFFF, 0x10000, -1}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", line " << line);
            ExpectDataFrameRefused<ImageRangeError>(mode, line);
        }
    }
}

// The builders' comparison reads the window's buffers: bytShortFrame against the copy
// in bytReceived (the cases of the comparison itself are in FramesTest).
TEST_F(ShortFramesTest, CheckFrameEchoComparesBytShortFrameWithTheCopyInBytReceived) {
    std::iota(link.bytShortFrame.begin(), link.bytShortFrame.end(), std::uint8_t{0x31});
    Bytes received(20, 0x00); // the echo, not compared
    received.insert(received.end(), link.bytShortFrame.begin(), link.bytShortFrame.end());
    link.bytReceived = received;
    EXPECT_EQ(frames.CheckFrameEcho(20), 1);
    link.bytShortFrame[19] ^= 0x01;
    EXPECT_EQ(frames.CheckFrameEcho(20), 0);
    link.bytReceived.pop_back();
    EXPECT_EQ(frames.CheckFrameEcho(20), -1);
}

} // namespace
} // namespace krv9
