// The memory image and its S-record line parser: where each record's bytes land, which
// lines get flagged, and that no line, however malformed, reaches outside the image.

#include "Records.h"

#include "image/MemoryImage.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace krv9 {
namespace {

using test::SRecord;

std::vector<int> Ramp(int first, int n) {
    std::vector<int> bytes;
    for (int i = 0; i < n; ++i)
        bytes.push_back((first + i) & 0xFF);
    return bytes;
}

// Bytes expected from `address` on.
struct ByteRun {
    std::int32_t address;
    std::vector<int> bytes;
};

// The whole image must equal a cleared image plus `runs`, flagged exactly at `flagged`.
void ExpectImage(const MemoryImage& image, const std::vector<ByteRun>& runs,
                 const std::vector<std::int32_t>& flagged) {
    std::map<std::int32_t, int> expected;
    for (const ByteRun& run : runs)
        for (std::size_t i = 0; i < run.bytes.size(); ++i)
            expected[run.address + static_cast<std::int32_t>(i)] = run.bytes[i];
    int wrongCells = 0;
    for (std::int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
        const auto it = expected.find(address);
        const int want = it == expected.end() ? 0xFF : it->second;
        if (image.ByteAt(address) != want && ++wrongCells <= 5)
            ADD_FAILURE() << std::hex << "cell 0x" << address << " holds 0x"
                          << image.ByteAt(address) << ", expected 0x" << want;
    }
    EXPECT_EQ(wrongCells, 0);
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        const bool want = std::find(flagged.begin(), flagged.end(), line) != flagged.end();
        EXPECT_EQ(image.blnLinePresent[line] != 0, want) << std::hex << "line 0x" << line;
    }
}

struct AcceptedCase {
    const char* what;
    std::string line;
    ParseCode::Value code;
    std::vector<ByteRun> stored;
    std::vector<std::int32_t> flagged;
};

TEST(ParseMotLine, StoresAndFlagsAsTheRecordSays) {
    using enum ParseCode::Value;
    const AcceptedCase cases[] = {
        {"S0 header", "S0030000FC", Accepted, {}, {}},
        {"S8 terminator", "S804000000FB", Accepted, {}, {}},
        {"S5 count record", "S5030001FB", Accepted, {}, {}},
        {"S9 terminator", "S9030000FC", Accepted, {}, {}},
        {"S7 terminator even with a count that would mean data",
         "S7090000000011223344",
         Accepted,
         {},
         {}},
        {"type that is not a decimal digit reads as 0", "SA080C0000112233", Accepted, {}, {}},
        {"a line holding only S", "S", Accepted, {}, {}},
        {"S1 with count 3 carries no data", "S1030000FC", Accepted, {}, {}},
        {"S2 at 0x0C0000, 32 bytes fill two lines",
         SRecord(2, 0x0C0000, Ramp(0x00, 32)),
         Accepted,
         {{0xC0000, Ramp(0x00, 32)}},
         {0xC000, 0xC001}},
        {"address ending in 8 runs on into the next line",
         SRecord(2, 0x0C0018, Ramp(0x40, 16)),
         Accepted,
         {{0xC0018, Ramp(0x40, 16)}},
         {0xC001, 0xC002}},
        {"upper-case fields",
         "S20A0C00A0ABCDEF01234579",
         Accepted,
         {{0xC00A0, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}}},
         {0xC00A}},
        {"lower-case fields read the same",
         "S20a0c00a0abcdef01234579",
         Accepted,
         {{0xC00A0, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}}},
         {0xC00A}},
        {"S3 at 0x000C0010 lands in line 0xC001 column 0",
         SRecord(3, 0x000C0010, {0x11, 0x22, 0x33, 0x44}),
         Accepted,
         {{0xC0010, {0x11, 0x22, 0x33, 0x44}}},
         {0xC001}},
        {"S2 reaching exactly the last cell",
         SRecord(2, 0x0FFFF8, Ramp(0x80, 8)),
         Accepted,
         {{0xFFFF8, Ramp(0x80, 8)}},
         {0xFFFF}},
        {"blanks after the checksum are ignored",
         SRecord(2, 0x0C0070, {0xAB}) + "   ",
         Accepted,
         {{0xC0070, {0xAB}}},
         {0xC007}},
        {"a stray CR and text after the checksum are ignored",
         SRecord(2, 0x0C0070, {0xAB}) + "\r trailing ZZ",
         Accepted,
         {{0xC0070, {0xAB}}},
         {0xC007}},
        {"a record of FF bytes is stored but flags nothing",
         SRecord(2, 0x0C0080, {0xFF, 0xFF, 0xFF, 0xFF}),
         Accepted,
         {},
         {}},
        {"lower-case s is not a record", "s2080C0000AABBCCDD00", NoRecordMark, {}, {}},
        {"empty line", "", NoRecordMark, {}, {}},
        {"leading blank", " S2080C0000AABBCCDD00", NoRecordMark, {}, {}},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": \"" + c.line + "\"");
        MemoryImage image;
        image.intParseError = ParseCode::OutsideImage; // whatever the previous line left
        EXPECT_NO_THROW(image.ParseMotLine(c.line));
        EXPECT_EQ(image.intParseError, c.code);
        ExpectImage(image, c.stored, c.flagged);
    }
}

// Parsed on top of an image that already holds one line of data: the out-of-range failure
// must stop the parse where it meets the limit and keep everything stored before it.
struct FailingCase {
    const char* what;
    std::string line;
    std::vector<ByteRun> storedBeforeFailure;
    std::vector<std::int32_t> flagged;
};

TEST(ParseMotLine, OutOfRangeStopsAtTheByteAndKeepsWhatCameBefore) {
    const std::string earlier = SRecord(2, 0x0C8000, {0x12, 0x34});
    const ByteRun earlierRun{0xC8000, {0x12, 0x34}};
    const FailingCase cases[] = {
        {"S2 at 0x0FFFF8 with 16 bytes runs past the image",
         SRecord(2, 0x0FFFF8, Ramp(0x01, 16)),
         {{0xFFFF8, Ramp(0x01, 8)}},
         {0xFFFF}},
        {"S1 data record lies below the image", SRecord(1, 0x1000, {0xAA, 0xBB}), {}, {}},
        {"S1 even at its highest address", SRecord(1, 0xFFF0, {0xAA}), {}, {}},
        {"S2 starting just below the image", SRecord(2, 0x0BFFFE, {0x11, 0x22}), {}, {}},
        {"S2 starting below and running into the image: stops at the first byte",
         SRecord(2, 0x0BFFF8, Ramp(0x01, 16)),
         {},
         {}},
        {"S2 at address 0 (top bits of the 24-bit field)", SRecord(2, 0x000000, {0x11}), {}, {}},
        {"S2 above the image in the 24-bit field", SRecord(2, 0x100000, {0x11}), {}, {}},
        {"S3 just past the image", SRecord(3, 0x00100000, {0xAA}), {}, {}},
        {"S3 with the highest address", SRecord(3, 0xFFFFFFFF, {0xAA}), {}, {}},
        {"S3 whose top byte is set", SRecord(3, 0x100C0000, {0xAA}), {}, {}},
    };
    for (const FailingCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": \"" + c.line + "\"");
        MemoryImage image;
        image.ParseMotLine(earlier);
        EXPECT_THROW(image.ParseMotLine(c.line), ImageRangeError);
        EXPECT_EQ(image.intParseError, ParseCode::Accepted);
        std::vector<ByteRun> runs = c.storedBeforeFailure;
        runs.push_back(earlierRun);
        std::vector<std::int32_t> flagged = c.flagged;
        flagged.push_back(0xC800);
        ExpectImage(image, runs, flagged);
    }
}

// A data record whose line ends before its count's pairs, or whose checksum does not hold,
// is refused whole: nothing of it is stored, and the code says why. Both checks come before
// the address is looked at, so such a line never meets the range limit.
TEST(ParseMotLine, RefusesADataRecordWhoseCountOrChecksumDoesNotHold) {
    using enum ParseCode::Value;
    const std::string full = SRecord(2, 0x0DF860, Ramp(0x30, 32));
    std::string changedDigit = SRecord(2, 0x0C0010, {0x11, 0x22, 0x33});
    changedDigit[12] = '3'; // the second data byte now reads 0x32
    const struct {
        const char* what;
        std::string line;
        ParseCode::Value code;
    } cases[] = {
        {"S2 without a count", "S2", LengthMismatch},
        {"count without an address", "S205", LengthMismatch},
        {"count 8, one data byte and no checksum", "S2080C0020AB", LengthMismatch},
        {"count 7, a byte of FF and no checksum", "S2070C0030FF", LengthMismatch},
        {"count FF on an address-only line", "S2FF0C0000", LengthMismatch},
        {"count FF near the top of the image", "S2FF0FFFF0", LengthMismatch},
        {"count and junk", "S2FF!!garbage", LengthMismatch},
        {"non-hex characters make the line short of its pairs", "S2080C0040AGG11G--",
         LengthMismatch},
        {"a count that is not hex", "S25G0C006011", LengthMismatch},
        {"a count without room for the address and checksum", "S2030C0000F0", LengthMismatch},
        {"a 32-byte record cut mid-line", full.substr(0, 27), LengthMismatch},
        {"the same record without its checksum", full.substr(0, full.size() - 2), LengthMismatch},
        {"S1 below the image, cut short: the length is checked first", "S1051000AABB",
         LengthMismatch},
        {"S3 cut short", SRecord(3, 0x000C0010, {0x11, 0x22}).substr(0, 16), LengthMismatch},
        {"one changed data digit", changedDigit, BadChecksum},
        {"a non-hex column digit", "S2060C005Z112233", BadChecksum},
        {"a non-hex character in the data", "S2050C0070AGD3", BadChecksum},
        {"a checksum one too high", "S2050C0070ABD4", BadChecksum},
        {"a lower-case record with a wrong checksum", "S2050c0070abd4", BadChecksum},
        {"S2 past the image with a wrong checksum: refused, not out of range",
         "S2140FFFF800112233445566778899AABBCCDDEEFF00", BadChecksum},
        {"S1 below the image with a wrong checksum", "S1051000AABB8F", BadChecksum},
    };
    const std::string earlier = SRecord(2, 0x0C8000, {0x12, 0x34});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": \"" + c.line + "\"");
        MemoryImage image;
        image.ParseMotLine(earlier);
        EXPECT_NO_THROW(image.ParseMotLine(c.line));
        EXPECT_EQ(image.intParseError, c.code);
        ExpectImage(image, {{0xC8000, {0x12, 0x34}}}, {0xC800});
    }
}

TEST(ParseMotLine, LaterRecordsOverwriteCellsButNeverClearFlags) {
    MemoryImage image;
    // Cells holding data that was never flagged (set directly) take a record of FF bytes
    // as 255 and stay unflagged.
    image.intImageData[0xC010] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                  0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    image.ParseMotLine(SRecord(2, 0x0C0100, std::vector<int>(16, 0xFF)));
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(image.intImageData[0xC010][col], 0xFF);
    EXPECT_FALSE(image.blnLinePresent[0xC010]);

    // A flagged line stays flagged after a later record overwrote its only byte with FF.
    image.ParseMotLine(SRecord(2, 0x0C0204, {0x00}));
    EXPECT_TRUE(image.blnLinePresent[0xC020]);
    image.ParseMotLine(SRecord(2, 0x0C0204, {0xFF}));
    EXPECT_EQ(image.ByteAt(0xC0204), 0xFF);
    EXPECT_TRUE(image.blnLinePresent[0xC020]);

    // One byte below FF among FF bytes flags the line.
    image.ParseMotLine(SRecord(2, 0x0C0300, {0xFF, 0xFF, 0xFE, 0xFF}));
    EXPECT_TRUE(image.blnLinePresent[0xC030]);
    EXPECT_EQ(image.ByteAt(0xC0302), 0xFE);
}

TEST(ParseMotLine, JunkNeverEscapesTheImage) {
    // Random lines: record-like characters, and records around the image's limits that are
    // kept whole, have a character changed, are cut or run on into junk. The only failure
    // allowed is the range error, the code is one the parser gives, every cell stays a byte,
    // and every cell below FF lies in a flagged line (the image started cleared).
    std::mt19937 random(20240611);
    const std::string alphabet = "S0123456789ABCDEFabcdefs SSSS0C0F!";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 90);
    std::uniform_int_distribution<int> byte(0, 0xFF);
    std::uniform_int_distribution<std::uint32_t> nearImage(kFirstAddress - 0x40, kLastAddress + 8);
    const auto junk = [&](std::string line) {
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            line += alphabet[pick(random)];
        return line;
    };
    const auto damaged = [&](std::string line, int how) {
        std::uniform_int_distribution<std::size_t> at(0, line.size() - 1);
        if (how == 1) line[at(random)] = alphabet[pick(random)];
        if (how == 2) line.resize(at(random));
        if (how == 3) line = junk(line);
        return line;
    };
    MemoryImage image;
    std::map<int, int> codes;
    int rangeErrors = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string line = junk((i % 5 == 1) ? "S2" : (i % 5 == 2) ? "S3" : "");
        if (i % 5 >= 3) {
            std::vector<int> data(static_cast<std::size_t>(length(random) / 2));
            for (int& b : data)
                b = byte(random);
            line = damaged(SRecord(1 + i % 3, nearImage(random), data), i % 4);
        }
        try {
            image.ParseMotLine(line);
        } catch (const ImageRangeError&) {
            ++rangeErrors;
            EXPECT_EQ(image.intParseError, ParseCode::Accepted) << line;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "\"" << line << "\" threw " << e.what();
        }
        ++codes[image.intParseError];
        const bool recordMark = !line.empty() && line[0] == 'S';
        ASSERT_EQ(image.intParseError == ParseCode::NoRecordMark, !recordMark) << line;
    }
    // Every outcome came up: stored, refused for its length or its checksum, out of range.
    EXPECT_EQ(codes.size(), 4u);
    EXPECT_GT(codes[ParseCode::Accepted], 0);
    EXPECT_GT(codes[ParseCode::LengthMismatch], 0);
    EXPECT_GT(codes[ParseCode::BadChecksum], 0);
    EXPECT_GT(codes[ParseCode::NoRecordMark], 0);
    EXPECT_GT(rangeErrors, 0); // the junk did reach the limits
    int storedBelowFF = 0;
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        for (int col = 0; col < 16; ++col) {
            const std::int16_t value = image.intImageData[line][col];
            ASSERT_GE(value, 0);
            ASSERT_LE(value, 0xFF);
            if (value < 0xFF) {
                ++storedBelowFF;
                ASSERT_TRUE(image.blnLinePresent[line]) << std::hex << line;
            }
        }
    }
    EXPECT_GT(storedBelowFF, 0);
}

TEST(MemoryImage, AnythingOutsideTheImageThrowsAndWritesNothing) {
    MemoryImage image;
    for (const std::int64_t line :
         {std::int64_t{-1}, std::int64_t{0}, std::int64_t{0xBFFF}, std::int64_t{0x10000},
          std::int64_t{0xFFFFFFF}, std::int64_t{1} << 40}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(image.intImageData[line], ImageRangeError);
        EXPECT_THROW(image.blnLinePresent[line], ImageRangeError);
        EXPECT_THROW(image.StoreByte(line, 0, 0x12), ImageRangeError);
    }
    EXPECT_THROW(image.ByteAt(kFirstAddress - 1), ImageRangeError);
    EXPECT_THROW(image.ByteAt(kLastAddress + 1), ImageRangeError);
    EXPECT_EQ(image.ByteAt(kFirstAddress), 0xFF);
    EXPECT_EQ(image.ByteAt(kLastAddress), 0xFF);
    // A column outside 0..15 is refused before the line is flagged.
    for (const int column : {-1, 16}) {
        SCOPED_TRACE(column);
        EXPECT_THROW(image.StoreByte(0xC000, column, 0x12), std::out_of_range);
    }
    ExpectImage(image, {}, {});
}

TEST(MemoryImage, ClearMemoryImageErasesEverything) {
    MemoryImage image;
    ExpectImage(image, {}, {}); // a new image starts cleared
    image.ParseMotLine(SRecord(2, 0x0C0000, Ramp(0, 32)));
    image.ParseMotLine(SRecord(2, 0x0FFFF0, Ramp(0x10, 16)));
    image.StoreByte(0xE000, 7, 0x00);
    image.intImageData[0xD000][3] = 0x42; // a cell changed without a flag
    image.intParseError = ParseCode::NoRecordMark;
    image.ClearMemoryImage();
    ExpectImage(image, {}, {});
}

} // namespace
} // namespace krv9
