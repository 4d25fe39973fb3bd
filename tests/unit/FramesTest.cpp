// Every frame layout the writer builds, byte for byte: the checksum rule, the split of a
// line's address, the three 1032-byte flash-link frames, the 20-byte frames of the service
// links with their "CL~" form, the 25-byte flash-link variants, and the echo comparison.

#include "Bytes.h"
#include "Records.h"

#include "frames/LongFrames.h"
#include "frames/ShortFrameLayouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace krv9 {
namespace {

using test::All;
using test::Bytes;
using test::Cat;
using test::Fill;
using test::Head;
using test::Markers;
// The checksum as the device checks it, written out independently of the builders.
using test::SumFromByte2;

MemoryImage::Line Counting(std::uint8_t first) {
    MemoryImage::Line cells{};
    std::iota(cells.begin(), cells.end(), std::int16_t{first});
    return cells;
}

// The checksum is the low byte of the sum of every byte from index 2 up to the one before the
// last. PutFrameChecksum must store it in the last byte and leave every other byte as it was.
TEST(FrameChecksum, SumsFromByteTwoUpToTheByteBeforeTheChecksum) {
    struct Case {
        const char* what;
        Bytes frame;
        std::uint8_t sum;
    };
    // Worked sums: 0x01 + 0x02 gives 0x03. Three bytes of 0xFF sum to 0x2FD, whose low byte is
    // 0xFD. With only the header and the checksum byte, the summed range is empty and the result
    // is 0.
    const Case cases[] = {
        {"header and checksum byte not summed", {0xFF, 0xFE, 0x01, 0x02, 0xEE}, 0x03},
        {"the low byte of the plain sum", {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00}, 0xFD},
        {"nothing between header and checksum", {0xFF, 0xFE, 0x77}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameChecksum(c.frame), c.sum);
        Bytes frame = c.frame;
        PutFrameChecksum(frame);
        EXPECT_EQ(frame.back(), c.sum);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end() - 1, c.frame.begin()))
            << "only the checksum byte is written";
    }
}

TEST(SplitLineAddress, GivesTheLineAddressBitsInThreeBytes) {
    struct Case {
        std::int32_t line;
        std::uint8_t high, middle, low; // address bits 23..16, 15..8, 7..0
        bool shortFrame;                // the short data frame can address it
    };
    const Case cases[] = {
        {0xC000, 0x0C, 0x00, 0x00, false}, {0xC010, 0x0C, 0x01, 0x00, false},
        {0xFEC0, 0x0F, 0xEC, 0x00, false}, {0xFEFF, 0x0F, 0xEF, 0xF0, false},
        {0xFFC0, 0x0F, 0xFC, 0x00, false}, {0xFFFF, 0x0F, 0xFF, 0xF0, false},
        {0x0A5, 0x00, 0x0A, 0x50, true},   {0x0000, 0x00, 0x00, 0x00, true},
        {0x0FFF, 0x00, 0xFF, 0xF0, true},  {0x1000, 0x01, 0x00, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line 0x" << std::hex << c.line);
        const AddressBytes a = SplitLineAddress(c.line);
        EXPECT_EQ(a.bits23to16, c.high);
        EXPECT_EQ(a.bits15to8, c.middle);
        EXPECT_EQ(a.bits7to0, c.low);
        EXPECT_EQ(ShortFrameCanAddress(c.line), c.shortFrame);
    }
    // A negative line has no address the short frame can carry.
    EXPECT_FALSE(ShortFrameCanAddress(-1));
}

// These are the eight fixed erase entries. In both cases below, BuildEraseList places them right
// after the 'B', 'E' header.
const Bytes kEraseEntries = {0,    0x0F, 0xEF, 0xFE, 0,    0x0F, 0xDF, 0xFE, 0,    0x0F, 0xBF,
                             0xFE, 0,    0x0F, 0x9F, 0xFE, 0,    0x0F, 0x7F, 0xFE, 0,    0x0E,
                             0xFF, 0xFE, 0,    0x0D, 0xFF, 0xFE, 0,    0x0C, 0xFF, 0xFE};

// The frame is laid out as 4 header bytes, 32 bytes of entries, a ninth four-byte entry, 0xFF
// padding through byte 1030 and the checksum at byte 1031. Changing the ninth entry from four 0xFF
// bytes to 0, 0x0F, 0xFF, 0xFE lowers its sum from 0x3FC to 0x20C. That is +0x10 modulo 256, so
// the checksum moves from 0xAE to 0xBE.
TEST(LongFrames, EraseListWithAndWithoutTheTopBlock) {
    struct Case {
        bool topBlock;
        Bytes ninth;
        std::uint8_t checksum;
    };
    for (const Case& c :
         {Case{false, Fill(4, 0xFF), 0xAE}, Case{true, {0, 0x0F, 0xFF, 0xFE}, 0xBE}}) {
        SCOPED_TRACE(c.topBlock ? "with the top block" : "without it");
        // The frame starts from markers and every byte is compared, so this also shows that the
        // builder writes the padding itself.
        LongFrame frame = Markers<kLongFrameSize>();
        BuildEraseList(frame, c.topBlock);
        const Bytes expected = Cat(
            {{0xFF, 0xFE, 'B', 'E'}, kEraseEntries, c.ninth, Fill(1032 - 41, 0xFF), {c.checksum}});
        EXPECT_EQ(All(frame), expected);
        EXPECT_EQ(SumFromByte2(All(frame)), c.checksum);
    }
}

// 'E' + 'D' is 0x89, and the 1027 padding bytes of 0xFF add 0xFD modulo 256. Together that makes
// 0x186, so the stored checksum is 0x86.
TEST(LongFrames, EndListHasNoParameters) {
    LongFrame frame = Markers<kLongFrameSize>();
    BuildEndList(frame);
    EXPECT_EQ(All(frame), Cat({{0xFF, 0xFE, 'E', 'D'}, Fill(1027, 0xFF), {0x86}}));
}

// The block frame holds the 'P', 'G' header, then the three address bytes of its first line at
// bytes 4..6, then 64 lines of 16 bytes at bytes 7..1030, with the checksum at byte 1031.
TEST(LongFrames, BlockFrameCarriesItsAddressAndSixtyFourLinesInAddressOrder) {
    MemoryImage image;
    // Every cell of the block at 0xFEC0 distinct: line k, column c holds (k * 16 + c) mod 256.
    for (std::int32_t k = 0; k < kLinesPerBlock; ++k)
        for (int c = 0; c < 16; ++c)
            image.StoreByte(0xFEC0 + k, c, static_cast<std::int16_t>((k * 16 + c) & 0xFF));

    struct Case {
        std::int32_t firstLine;
        Bytes address;
    };
    // The three first lines are the lowest block, the last block of the normal range and the top
    // block.
    for (const Case& c : {Case{0xC000, {0x0C, 0x00, 0x00}}, Case{0xFEC0, {0x0F, 0xEC, 0x00}},
                          Case{0xFFC0, {0x0F, 0xFC, 0x00}}}) {
        SCOPED_TRACE(testing::Message() << "block 0x" << std::hex << c.firstLine);
        LongFrame frame = Markers<kLongFrameSize>();
        BuildBlockFrame(frame, image, c.firstLine);
        EXPECT_EQ(Head(frame, 7), Cat({{0xFF, 0xFE, 'P', 'G'}, c.address}));
        for (std::int32_t k = 0; k < kLinesPerBlock; ++k)
            for (int col = 0; col < 16; ++col)
                ASSERT_EQ(frame[7 + 16 * k + col], image.intImageData[c.firstLine + k][col])
                    << "line " << k << ", column " << col;
        EXPECT_EQ(frame.back(), SumFromByte2(All(frame)));
    }

    // A block of erased bytes at 0xC0000: every data byte 0xFF gives the checksum A3.
    LongFrame erased{};
    // The 1024 data bytes of 0xFF sum to 0 modulo 256. Only 'P' + 'G' (0x97) and the address byte
    // 0x0C remain, giving 0xA3.
    BuildBlockFrame(erased, image, 0xC000);
    EXPECT_EQ(erased.back(), 0xA3);
}

TEST(LongFrames, BlockFrameOutsideTheImageWritesNothing) {
    const MemoryImage image;
    // 0xBFC0 lies below the image's first line, 0xFFC1 would put its 64th line at 0x10000, and
    // 0x10000 is past the end. Each must throw before any byte of the frame changes.
    for (std::int32_t firstLine : {0xBFC0, 0xFFC1, 0x10000}) {
        SCOPED_TRACE(firstLine);
        LongFrame frame = Markers<kLongFrameSize>();
        const LongFrame before = frame;
        EXPECT_THROW(BuildBlockFrame(frame, image, firstLine), ImageRangeError);
        EXPECT_EQ(frame, before);
    }
}

// Each four-byte frame writes bytes 0..3 and nothing else.
TEST(ShortFrameLayouts, CommandAndAnswerFramesAreTwoBytesThenCrLf) {
    struct Case {
        const char* what;
        ShortCommand command;
        Bytes head;
    };
    const Case cases[] = {
        {"ERASE", kEraseWord, {0x01, 0x01, 0x0D, 0x0A}},
        {"END", kEndWord, {0x00, 0x00, 0x0D, 0x0A}},
        {"OK answer", kOkAnswer, {0x4F, 0x4B, 0x0D, 0x0A}},
        {"NG answer", kNgAnswer, {0x4E, 0x47, 0x0D, 0x0A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShortFrame frame = Markers<kShortFrameSize>();
        const ShortFrame before = frame;
        // Only bytes 0..3 may change; the expected bytes 4..19 come from the copy taken before the
        // call.
        PutShortCommand(frame, c.command);
        EXPECT_EQ(All(frame), Cat({c.head, Bytes(before.begin() + 4, before.end())}));
    }
}

TEST(ShortFrameLayouts, DataFrameCarriesAddressBits15To0AndTheLine) {
    ShortFrame frame = Markers<kShortFrameSize>();
    const ShortFrame before = frame;
    PutShortDataFrame(frame, 0x0A5, Counting(0x10));
    Bytes data(16);
    std::iota(data.begin(), data.end(), std::uint8_t{0x10});
    EXPECT_EQ(All(frame), Cat({{0x0A, 0x50}, data, {before[18], before[19]}}))
        << "bytes 18 and 19 keep what they held";
}

// A short data frame names its line in address bits 15..0; the image's lines lie at
// 0xC0000 and above. Cutting the address would program the line somewhere else, so the
// frame is refused and nothing of it is written.
TEST(ShortFrameLayouts, DataFrameRefusesALineItCannotAddress) {
    // 0x1000 is the first line past the 16-bit reach, 0xC000 to 0xFFFF are image lines, and -1 is
    // negative. Each must throw and leave the frame as it was.
    for (std::int32_t line : {0x1000, 0xC000, 0xFEFF, 0xFFFF, -1}) {
        SCOPED_TRACE(testing::Message() << "line 0x" << std::hex << line);
        ShortFrame frame = Markers<kShortFrameSize>();
        const ShortFrame before = frame;
        EXPECT_THROW(PutShortDataFrame(frame, line, Counting(0)), FrameAddressError);
        EXPECT_EQ(frame, before);
    }
    ShortFrame frame{};
    EXPECT_THROW(
        {
            try {
                PutShortDataFrame(frame, 0xC000, Counting(0));
            } catch (const FrameAddressError& e) {
                EXPECT_NE(std::string(e.what()).find("0xC0000"), std::string::npos) << e.what();
                throw;
            }
        },
        FrameAddressError);
}

TEST(ShortFrameLayouts, LinkMode1SendsTheFrameBehindCLTilde) {
    ShortFrame frame = Markers<kShortFrameSize>();
    PrefixedFrame prefixed{};
    // The prefixed frame is 'C', 'L', '~' followed by the 20 short-frame bytes, 23 in all. This is
    // why link mode 1 expects its reply copy at position 23 in the echo test below.
    BuildPrefixedFrame(prefixed, frame);
    EXPECT_EQ(All(prefixed), Cat({{'C', 'L', '~'}, All(frame)}));
}

TEST(ShortFrameLayouts, FlashLinkVariantsFillTheFirst25BytesOfTheLongFrame) {
    Bytes counting(16);
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});
    MemoryImage::Line erased{};
    erased.fill(0xFF);

    struct Case {
        const char* what;
        std::function<void(LongFrame&)> build;
        Bytes frame;
    };
    // Each variant is 25 bytes: header, two letters, 20 bytes of parameter or address and data,
    // then the checksum. 'E' + 'D' is 0x89. 'B' + 'E' is 0x87; adding 0x12 gives 0x99, and adding
    // 0xFF gives 0x186, kept as 0x86. The erased data line sums to 0x97 + 0x0C minus 16, which is
    // 0x93.
    const Case cases[] = {
        {"END", [](LongFrame& f) { PutEndVariant(f); },
         Cat({{0xFF, 0xFE, 0x45, 0x44}, Fill(20, 0x00), {0x89}})},
        {"ERASE, parameter 0", [](LongFrame& f) { PutEraseVariant(f, 0); },
         Cat({{0xFF, 0xFE, 0x42, 0x45}, Fill(20, 0x00), {0x87}})},
        {"ERASE, parameter 0x12", [](LongFrame& f) { PutEraseVariant(f, 0x12); },
         Cat({{0xFF, 0xFE, 0x42, 0x45, 0x12}, Fill(19, 0x00), {0x99}})},
        {"ERASE, parameter 255 (checksum wraps)", [](LongFrame& f) { PutEraseVariant(f, 255); },
         Cat({{0xFF, 0xFE, 0x42, 0x45, 0xFF}, Fill(19, 0x00), {0x86}})},
        {"data, line 0xC000 erased", [&](LongFrame& f) { PutDataVariant(f, 0xC000, erased); },
         Cat({{0xFF, 0xFE, 0x50, 0x47, 0x00, 0x0C, 0x00, 0x00}, Fill(16, 0xFF), {0x93}})},
        {"data, line 0xFEFF", [](LongFrame& f) { PutDataVariant(f, 0xFEFF, Counting(0)); },
         Cat({{0xFF, 0xFE, 0x50, 0x47, 0x00, 0x0F, 0xEF, 0xF0}, counting, {0xFD}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongFrame frame = Markers<kLongFrameSize>();
        const LongFrame before = frame;

        c.build(frame);

        EXPECT_EQ(Head(frame, 25), c.frame);
        EXPECT_EQ(SumFromByte2(c.frame), c.frame.back());
        EXPECT_TRUE(std::equal(frame.begin() + 25, frame.end(), before.begin() + 25))
            << "bytes 25..1031 must keep what they held";
    }
}

TEST(ShortFrameLayouts, FlashLinkEraseParameterMustFitOneByte) {
    // The erase parameter is stored in one byte, so each of these values must raise
    // EraseParamError with the frame untouched.
    for (std::int16_t param : {std::int16_t{-1}, std::int16_t{256}, std::int16_t{INT16_MAX}}) {
        SCOPED_TRACE(param);
        LongFrame frame = Markers<kLongFrameSize>();
        const LongFrame before = frame;
        EXPECT_THROW(PutEraseVariant(frame, param), EraseParamError);
        EXPECT_EQ(frame, before);
    }
}

// CompareFrameEcho returns 1 when the 20 bytes starting at replyPos equal the frame and 0 when any
// differs. It returns -1 when the position is negative or the buffer ends first. The last compared
// index must also stay at or below 32767: position 32748 ends at 32767 and passes, while 32749
// ends at 32768 and fails.
TEST(CompareFrameEcho, ComparesTheTwentyBytesAtTheReplyPosition) {
    struct Case {
        const char* what;
        std::int32_t replyPos;
        std::size_t received;  // size of the receive buffer
        std::int32_t changeAt; // index of the buffer to alter, -1 for none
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
    ShortFrame frame{};
    // Frame bytes run from 0x31 upward, all distinct and none zero, so a shifted or zeroed copy
    // cannot match.
    std::iota(frame.begin(), frame.end(), std::uint8_t{0x31});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame itself stands in the echo too; the copy follows at the position.
        Bytes received(c.received, 0x00);
        // Each buffer byte is frame[(i - replyPos) mod 20]. The copy at replyPos is therefore
        // exact, and the bytes around it repeat the frame cyclically, so altering index 5 or 45
        // shows whether they are read. Adding 20 before the second modulo keeps the index
        // non-negative when i is below replyPos.
        for (std::size_t i = 0; i < received.size(); ++i) {
            const std::int64_t k =
                static_cast<std::int64_t>(i) - (c.replyPos >= 0 ? c.replyPos : 0);
            received[i] = frame[static_cast<std::size_t>(((k % 20) + 20) % 20)];
        }
        // XOR with 0x40 always changes the byte, so the altered position can never still match.
        if (c.changeAt >= 0) received[static_cast<std::size_t>(c.changeAt)] ^= 0x40;

        EXPECT_EQ(CompareFrameEcho(frame, received, static_cast<std::int16_t>(c.replyPos)),
                  c.expected);
    }
}

} // namespace
} // namespace krv9
