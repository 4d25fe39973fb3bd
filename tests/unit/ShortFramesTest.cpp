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
    ShortFrames builders{link, frames, image};

    // Distinct bytes everywhere, so a byte a builder must not touch shows if it does;
    // returns what the buffers then hold.
    FrameBuffers FillBuffersWithMarkers() {
        std::iota(frames.bytShortFrame.begin(), frames.bytShortFrame.end(), std::uint8_t{0xA0});
        std::iota(frames.bytPrefixedFrame.begin(), frames.bytPrefixedFrame.end(),
                  std::uint8_t{0x60});
        frames.bytLongFrame = test::Markers<kLongFrameSize>();
        return frames;
    }

    // Building the data frame of `line` fails with Error and leaves both buffers as they were.
    template <typename Error> void ExpectDataFrameRefused(std::int16_t mode, std::int32_t line) {
        const FrameBuffers before = FillBuffersWithMarkers();
        EXPECT_THROW(builders.BuildDataFrame(mode, line), Error);
        EXPECT_EQ(frames.bytShortFrame, before.bytShortFrame);
        EXPECT_EQ(frames.bytLongFrame, before.bytLongFrame);
    }
};

TEST_F(ShortFramesTest, FirstCommandFramesAfterStartHaveZeroTails) {
    builders.BuildEraseFrame(kLinkMode0, 0);
    EXPECT_EQ(Head(frames.bytShortFrame, 20), Cat({{0x01, 0x01, 0x0D, 0x0A}, Fill(16, 0x00)}));

    FrameBuffers fresh;
    ShortFrames freshBuilders{link, fresh, image};
    freshBuilders.BuildEndFrame(kLinkMode1);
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
        const FrameBuffers before = FillBuffersWithMarkers();

        c.build(builders);

        Bytes expected = c.head;
        expected.insert(expected.end(), before.bytShortFrame.begin() + 4,
                        before.bytShortFrame.end());
        EXPECT_EQ(Head(frames.bytShortFrame, 20), expected);
        EXPECT_EQ(frames.bytPrefixedFrame, before.bytPrefixedFrame);
        EXPECT_EQ(frames.bytLongFrame, before.bytLongFrame);
    }
}

TEST_F(ShortFramesTest, CommandFramesOfUnknownModesWriteNothing) {
    for (std::int16_t mode : {std::int16_t{3}, std::int16_t{-1}, std::int16_t{INT16_MAX}}) {
        SCOPED_TRACE(mode);
        const FrameBuffers before = FillBuffersWithMarkers();
        builders.BuildEndFrame(mode);
        builders.BuildEraseFrame(mode, 0);
        builders.BuildEraseFrame(mode, 999);
        EXPECT_EQ(frames.bytShortFrame, before.bytShortFrame);
        EXPECT_EQ(frames.bytLongFrame, before.bytLongFrame);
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
        const FrameBuffers before = FillBuffersWithMarkers();

        c.build(builders);

        EXPECT_EQ(Head(frames.bytLongFrame, c.head.size()), c.head);
        EXPECT_TRUE(std::equal(frames.bytLongFrame.begin() + 25, frames.bytLongFrame.end(),
                               before.bytLongFrame.begin() + 25));
        EXPECT_EQ(frames.bytShortFrame, before.bytShortFrame);
        EXPECT_EQ(frames.bytPrefixedFrame, before.bytPrefixedFrame);
    }
    const FrameBuffers before = FillBuffersWithMarkers();
    EXPECT_THROW(builders.BuildEraseFrame(kLinkMode2, 256), EraseParamError);
    EXPECT_EQ(frames.bytLongFrame, before.bytLongFrame);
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
    std::iota(frames.bytShortFrame.begin(), frames.bytShortFrame.end(), std::uint8_t{0x31});
    Bytes received(20, 0x00); // the echo, not compared
    received.insert(received.end(), frames.bytShortFrame.begin(), frames.bytShortFrame.end());
    link.bytReceived = received;
    EXPECT_EQ(builders.CheckFrameEcho(20), 1);
    frames.bytShortFrame[19] ^= 0x01;
    EXPECT_EQ(builders.CheckFrameEcho(20), 0);
    link.bytReceived.pop_back();
    EXPECT_EQ(builders.CheckFrameEcho(20), -1);
}

} // namespace
} // namespace krv9
