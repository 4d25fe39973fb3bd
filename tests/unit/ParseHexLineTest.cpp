// The Intel HEX line parser: its checks in their order, where a data record's bytes land,
// what a segment record leaves for the lines after it, and which paths it reads.
#include "ImageFigures.h"
#include "Records.h"

#include "files/FileLoading.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

namespace krv9 {
namespace {

using test::Hex2;
using test::HexRecord;
using test::IsCleared;
using test::S2Record;
using test::SegmentRecord;

// The cases show which check wins when a line breaks several. The exact upper-case end-of-file
// line is accepted before any length check, so the lower-case ":00000001ff", 11 characters, falls
// through to ShortLine. A count above 16 is caught before the length is compared. Position 8 is
// checked before the type, and running past an image line before the checksum.
TEST(ParseHexLine, ChecksInOrderAndRefusedLinesStoreNothing) {
    using enum ParseCode::Value;
    // From address 0x0011 these sixteen bytes would fill columns 1 to 16 of a 16-column image
    // line, one column past its end.
    const std::vector<int> sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        const char* name;
        std::string line;
        ParseCode::Value code;
    };
    // Under 13 characters, the size of a record with one data byte, is ShortLine, so a type-02
    // record with no bytes (11 characters) is short. Types 01, 02 and 03 store nothing yet are
    // accepted, and so is a type-02 line with a wrong checksum.
    const Case cases[] = {
        {"blank line", "", NoRecordMark},
        {"S-record", S2Record(0xC0000, {1}), NoRecordMark},
        {"end of file", ":00000001FF", Accepted},
        {"end of file, lower case", ":00000001ff", ShortLine},
        {"shorter than 13", ":0000000000", ShortLine},
        {"twelve characters", ":00000000000", ShortLine},
        {"17 data bytes, length not looked at", ":110000000102030405", CountAbove16},
        {"17 data bytes, right length", HexRecord(0x0000, std::vector<int>(17, 0x11)),
         CountAbove16},
        {"length one over", HexRecord(0x0000, {1, 2}) + "0", LengthMismatch},
        {"length one under", HexRecord(0x0000, {1, 2, 3}).substr(0, 16), LengthMismatch},
        {"position 8 not 0", HexRecord(2, 0x0000, 0x10, {1, 2}), BadTypeDigit},
        {"position 8 not 0 beats type 4", HexRecord(2, 0x0000, 0x14, {1, 2}), BadTypeDigit},
        {"type 01 with data", HexRecord(1, 0x0000, 1, {0x55}), Accepted},
        {"type 02", SegmentRecord(0x1000), Accepted},
        {"type 03", HexRecord(4, 0x0000, 3, {0x12, 0x34, 0x56, 0x78}), Accepted},
        {"type 04", HexRecord(2, 0x0000, 4, {0x00, 0x0F}), UnknownType},
        {"type 05", HexRecord(4, 0x0000, 5, {0, 0, 0, 0}), UnknownType},
        {"type 09", HexRecord(1, 0x0000, 9, {0}), UnknownType},
        {"type 02 with a bad checksum", HexRecord(2, 0x0000, 2, {1, 0}, 1), Accepted},
        {"type 02 without bytes is a short line", HexRecord(0, 0x0000, 2, {}), ShortLine},
        {"bad checksum", HexRecord(2, 0x0010, 0, {1, 2}, 1), BadChecksum},
        {"2 bytes at ..F", HexRecord(0x001F, {1, 2}), PastLineEnd},
        {"past the line beats the checksum", HexRecord(2, 0x001F, 0, {1, 2}, 1), PastLineEnd},
        {"16 bytes at ..1", HexRecord(0x0011, sixteen), PastLineEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.line);
        MemoryImage image;
        HexSegment segment;
        // Presetting 77, which no case expects, makes the check below fail if the parser leaves
        // the code unwritten.
        image.intParseError = 77;
        ParseHexLine(image, c.line, segment);
        EXPECT_EQ(image.intParseError, c.code);
        EXPECT_TRUE(IsCleared(image));
    }
}

TEST(ParseHexLine, StoresDataRecordsFromTheBottomOfTheImage) {
    struct Case {
        const char* name;
        int address;
        std::vector<int> data;
        std::int32_t line;
        int column;
        bool lowerCase = false;
    };
    const Case cases[] = {
        {"16 bytes at 0010",
         0x0010,
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
          0xFE},
         0xC001,
         0},
        {"one byte at 3FFF", 0x3FFF, {0x5A}, 0xC3FF, 15},
        {"two bytes at FFFE", 0xFFFE, {0x01, 0x02}, 0xCFFF, 14},
        {"lower-case digits", 0x2345, {0xAB, 0xCD}, 0xC234, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage image;
        HexSegment segment;
        std::string line = HexRecord(c.address, c.data);
        // Lower-casing the whole line, checksum included, shows that data records accept hex
        // digits of either case.
        if (c.lowerCase)
            for (char& ch : line)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ParseHexLine(image, line, segment);
        ASSERT_EQ(image.intParseError, ParseCode::Accepted);
        for (std::size_t k = 0; k < c.data.size(); ++k)
            EXPECT_EQ(image.intImageData[c.line][c.column + k], c.data[k]) << k;
        EXPECT_TRUE(image.blnLinePresent[c.line]);
        // Nothing else changed.
        int changed = 0;
        // This count equals the data size only while every stored byte differs from kErasedByte,
        // so case data must avoid that value.
        for (std::int32_t l = kFirstLine; l <= kLastLine; ++l)
            for (std::int16_t cell : image.intImageData[l])
                changed += cell != kErasedByte;
        EXPECT_EQ(changed, static_cast<int>(c.data.size()));
    }
}

TEST(ParseHexLine, StoresFFWithoutFlaggingTheLine) {
    MemoryImage image;
    HexSegment segment;
    image.StoreByte(0xC000, 0, 0x12);
    image.ClearMemoryImage();
    image.StoreByte(0xC001, 3, 0x00);
    ParseHexLine(image, HexRecord(0x0013, {0xFF}), segment);
    EXPECT_EQ(image.intParseError, ParseCode::Accepted);
    EXPECT_EQ(image.intImageData[0xC001][3], 0xFF);
    EXPECT_TRUE(image.blnLinePresent[0xC001]) << "an earlier byte keeps the flag";
    ParseHexLine(image, HexRecord(0x0020, {0xFF, 0xFF}), segment);
    EXPECT_FALSE(image.blnLinePresent[0xC002]);
}

TEST(ParseHexLine, NonDigitTypeCountsAsData) {
    MemoryImage image;
    HexSegment segment;
    // ":01001000" with the type pair "0Z": the pair reads as 0 in the checksum too.
    const std::string line = ":0100100Z42" + Hex2(-(0x01 + 0x00 + 0x10 + 0x42));
    ParseHexLine(image, line, segment);
    EXPECT_EQ(image.intParseError, ParseCode::Accepted);
    EXPECT_EQ(image.intImageData[0xC001][0], 0x42);
}

TEST(ParseHexLine, LineLengthIsASixteenBitCount) {
    MemoryImage image;
    HexSegment segment;
    // A line of exactly kMaxHexLineLength characters is still parsed and refused on its count. One
    // character more throws HexLineTooLong before anything is stored.
    const std::string longest(kMaxHexLineLength, '0');
    ParseHexLine(image, ":" + longest.substr(1), segment);
    EXPECT_EQ(image.intParseError, ParseCode::LengthMismatch);
    EXPECT_THROW(ParseHexLine(image, ":" + longest, segment), HexLineTooLong);
    EXPECT_TRUE(IsCleared(image));
}

// What one line leaves as the segment of the lines after it, starting from segment 0x1234.
TEST(ParseHexLine, OnlyAWholeSegmentRecordChangesTheSegment) {
    using enum ParseCode::Value;
    // An empty optional in the cases means the line cleared the segment instead of keeping or
    // setting it.
    constexpr std::uint16_t kEarlier = 0x1234;
    struct Case {
        const char* name;
        std::string line;
        ParseCode::Value code;
        std::optional<std::uint16_t> segment;
    };
    // A two-byte type-02 record sets the segment whatever its address field says. With a wrong
    // checksum or another byte count it is still Accepted, but it leaves no segment. While 0x1234
    // is kept, the data record's address falls outside the image.
    const Case cases[] = {
        {"segment C000", SegmentRecord(0xC000), Accepted, 0xC000},
        {"segment 0", SegmentRecord(0x0000), Accepted, 0},
        {"lower-case digits", ":02000002d0002c", Accepted, 0xD000},
        {"a load address changes nothing", HexRecord(2, 0x1230, 2, {0xE0, 0x00}), Accepted, 0xE000},
        {"bad checksum: no segment", HexRecord(2, 0x0000, 2, {0xD0, 0x00}, 1), Accepted, {}},
        {"one byte: no segment", HexRecord(1, 0x0000, 2, {0xD0}), Accepted, {}},
        {"four bytes: no segment", HexRecord(4, 0x0000, 2, {0xD0, 0, 0, 0}), Accepted, {}},
        {"type 03 keeps it", HexRecord(4, 0x0000, 3, {0xD0, 0, 0, 0}), Accepted, kEarlier},
        {"end of file keeps it", ":00000001FF", Accepted, kEarlier},
        {"data keeps it", HexRecord(0x0000, {0xD0, 0x00}), OutsideImage, kEarlier},
        {"a refused type 02 keeps it", SegmentRecord(0xD000) + "0", LengthMismatch, kEarlier},
        {"so does one too short to hold bytes", HexRecord(0, 0x0000, 2, {}), ShortLine, kEarlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.line);
        MemoryImage image;
        HexSegment segment{kEarlier};
        ParseHexLine(image, c.line, segment);
        EXPECT_EQ(image.intParseError, c.code);
        EXPECT_EQ(segment.value, c.segment);
        EXPECT_TRUE(IsCleared(image)) << "a segment record stores nothing";
    }
}

// The match ignores case and looks only at the last three characters. A bare "hex" and "xhex"
// pass; a trailing space, a further extension or fewer than three characters fail.
TEST(IsIntelHexPath, TheLastThreeCharactersDecide) {
    for (const char* path : {"a.hex", "a.Hex", "a.HEX", "hex", "/x/firmware.hEx", "xhex"})
        EXPECT_TRUE(IsIntelHexPath(path)) << path;
    for (const char* path : {"a.mot", "a.s19", "a.hex.bak", "ex", "", "a.hex ", "a.hx"})
        EXPECT_FALSE(IsIntelHexPath(path)) << path;
}

} // namespace
} // namespace krv9
