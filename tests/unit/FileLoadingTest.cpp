// Loading a file into the memory image, with small files written to a temporary
// directory: line ends, Intel HEX segments, the first bad line, and failed loads that
// leave the image as it was.
#include "FirmwareText.h"
#include "ImageFigures.h"
#include "Records.h"

#include "files/FileLoading.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace krv9 {
namespace {

using Kind = LoadOutcome::Kind;

using test::FileOf;
using test::HexRecord;
using test::IsCleared;
using test::S2Record;
using test::SameImage;
using test::SegmentRecord;

class LoadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Something in the image that a load must clear (or keep, when it fails).
        image.StoreByte(0xF000, 7, 0x3C);
    }

    std::string Write(const std::string& name, const std::string& contents) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    bool KeptEarlierContents() const {
        return image.intImageData[0xF000][7] == 0x3C && image.blnLinePresent[0xF000];
    }

    QTemporaryDir dir;
    MemoryImage image;
};

TEST_F(LoadFileTest, EmptyFileClearsTheImage) {
    for (const char* name : {"empty.mot", "empty.hex"}) {
        SCOPED_TRACE(name);
        image.StoreByte(0xF000, 7, 0x3C);
        const LoadOutcome outcome = LoadFile(image, Write(name, ""));
        EXPECT_EQ(outcome.kind, Kind::Loaded);
        EXPECT_EQ(outcome.Result(), 1);
        EXPECT_EQ(outcome.Text(), "");
        EXPECT_TRUE(IsCleared(image));
    }
}

TEST_F(LoadFileTest, ReadsEveryKindOfLineEnd) {
    const std::string hex[] = {HexRecord(0x0000, {1}), HexRecord(0x0010, {2}),
                               HexRecord(0x0020, {3})};
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        const std::string path = Write("ends.hex", hex[0] + end + hex[1] + end + hex[2] + end);
        EXPECT_EQ(LoadFile(image, path).kind, Kind::Loaded);
        EXPECT_EQ(image.intImageData[0xC000][0], 1);
        EXPECT_EQ(image.intImageData[0xC001][0], 2);
        EXPECT_EQ(image.intImageData[0xC002][0], 3);
        EXPECT_FALSE(KeptEarlierContents());
    }
    // A last line without a line end is read too.
    EXPECT_EQ(LoadFile(image, Write("noend.hex", hex[0] + "\r\n" + hex[2])).kind, Kind::Loaded);
    EXPECT_EQ(image.intImageData[0xC002][0], 3);
}

// Data records are placed by the segment of the last type 02 record before them in the same
// file; segment 0, or none yet, counts from the bottom of the image.
TEST_F(LoadFileTest, IntelHexSegmentsPlaceTheDataRecordsAfterThem) {
    struct Byte {
        std::int32_t address;
        int value;
    };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string box;          // empty: loaded
        std::vector<Byte> stored; // the whole image after a load: these bytes, all else 0xFF
    };
    const Case cases[] = {
        {"no segment record",
         {HexRecord(0x0000, {0x01}), HexRecord(0x2010, {0x02}), HexRecord(0xFFFF, {0x03})},
         "",
         {{0xC0000, 0x01}, {0xC2010, 0x02}, {0xCFFFF, 0x03}}},
        {"segments C000 then D000",
         {SegmentRecord(0xC000), HexRecord(0x0000, {0x11}), SegmentRecord(0xD000),
          HexRecord(0x0000, {0x22}), ":00000001FF"},
         "",
         {{0xC0000, 0x11}, {0xD0000, 0x22}}},
        {"segment 0 counts from the bottom of the image again",
         {SegmentRecord(0xD000), HexRecord(0x0010, {0x33}), SegmentRecord(0x0000),
          HexRecord(0x0010, {0x44})},
         "",
         {{0xD0010, 0x33}, {0xC0010, 0x44}}},
        {"type 03 leaves the segment",
         {SegmentRecord(0xE000), HexRecord(4, 0, 3, {0, 0, 1, 0}), HexRecord(0x0005, {0x55})},
         "",
         {{0xE0005, 0x55}}},
        {"segment F000 reaches the last line",
         {SegmentRecord(0xF000), HexRecord(0xFFF0, {0x66, 0x77})},
         "",
         {{0xFFFF0, 0x66}, {0xFFFF1, 0x77}}},
        {"segment BFFF reaches the first line",
         {SegmentRecord(0xBFFF), HexRecord(0x0010, {0x88})},
         "",
         {{0xC0000, 0x88}}},
        {"segment below the image",
         {HexRecord(0x0010, {0x01}), SegmentRecord(0x1000), HexRecord(0x0000, {0x02})},
         "Error Code = 5 ; line number = 3",
         {}},
        {"segment BFFF one line short of the image",
         {SegmentRecord(0xBFFF), HexRecord(0x0000, {0x88})},
         "Error Code = 5 ; line number = 2",
         {}},
        {"segment F800 past the image",
         {HexRecord(0x0010, {0x01}), SegmentRecord(0xF800), HexRecord(0x7FF0, {0x02}),
          HexRecord(0x8000, {0x03})},
         "Error Code = 5 ; line number = 4",
         {}},
        {"past its line under a segment",
         {SegmentRecord(0xD000), HexRecord(0x000F, {0x01, 0x02})},
         "Error Code = 7 ; line number = 2",
         {}},
        {"a segment record without its two bytes leaves the data no place",
         {SegmentRecord(0xD000), HexRecord(1, 0, 2, {0xE0}), HexRecord(0x0000, {0x01})},
         "Error Code = 5 ; line number = 3",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string contents;
        for (const std::string& line : c.lines)
            contents += line + "\r\n";
        const MemoryImage before = image;
        const LoadOutcome outcome = LoadFile(image, Write("segments.hex", contents));
        EXPECT_EQ(outcome.Text(), c.box);
        MemoryImage expected = before;
        if (c.box.empty()) {
            expected.ClearMemoryImage();
            for (const Byte& b : c.stored)
                expected.StoreByte(b.address / 16, b.address % 16,
                                   static_cast<std::int16_t>(b.value));
        }
        EXPECT_TRUE(SameImage(image, expected));
        image = before;
    }
    // The segment belongs to its file: the next file starts from the bottom of the image.
    LoadFile(image, Write("first.hex", SegmentRecord(0xD000) + "\n"));
    EXPECT_EQ(LoadFile(image, Write("next.hex", HexRecord(0x0000, {0x99}))).kind, Kind::Loaded);
    EXPECT_EQ(image.ByteAt(0xC0000), 0x99);
}

// The built-in image written out as Intel HEX the way such files come: a 16-byte record
// for every line with data, the bottom 64 KB without a segment record and the rest under
// segments D000, E000 and F000. Loaded, it is the image that the S-records give.
TEST_F(LoadFileTest, WholeImageAsIntelHexLoadsAsItsSRecords) {
    const MemoryImage builtIn = test::BuiltInImage();
    constexpr std::int32_t kSegmentLines = 0x1000; // the 64 KB one load address reaches
    std::string contents;
    std::int32_t segment = 0;
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        if (!builtIn.blnLinePresent[line]) continue;
        const std::int32_t lineSegment = line < kFirstLine + kSegmentLines ? 0 : line & 0xF000;
        if (lineSegment != segment) contents += SegmentRecord(lineSegment) + "\r\n";
        segment = lineSegment;
        const std::int32_t base = segment == 0 ? kFirstLine : segment;
        const MemoryImage::Line& cells = builtIn.intImageData[line];
        contents += HexRecord((line - base) * 16, std::vector<int>(cells.begin(), cells.end()));
        contents += "\r\n";
    }
    contents += ":00000001FF\r\n";
    EXPECT_EQ(LoadFile(image, Write("firmware.hex", contents)).kind, Kind::Loaded);
    EXPECT_TRUE(SameImage(image, builtIn));
}

TEST_F(LoadFileTest, ReportsTheFirstBadLineWithItsNumber) {
    const std::string ok = HexRecord(0x0100, {0x11});
    const std::string s2 = S2Record(0xC0100, {0x11});
    struct Case {
        const char* name;
        const char* file;
        std::string contents;
        ParseCode::Value code;
        std::int32_t line;
    };
    using enum ParseCode::Value;
    const Case cases[] = {
        {"blank line, Intel HEX", "a.hex", ok + "\r\n\r\n" + ok + "\r\n", NoRecordMark, 2},
        {"blank line, S-record", "a.mot", s2 + "\r\n" + s2 + "\r\n\r\n", NoRecordMark, 3},
        {"blank line between lone CRs", "a.hex", ok + "\r\r" + ok, NoRecordMark, 2},
        {"LF then CR ends two lines", "a.hex", ok + "\n\r" + ok, NoRecordMark, 2},
        {"end of file record lower case", "a.hex", ok + "\n:00000001ff\n", ShortLine, 2},
        {"17 data bytes", "a.hex", ok + "\n" + HexRecord(0x0000, std::vector<int>(17, 1)),
         CountAbove16, 2},
        {"type 04", "a.hex", ok + "\n" + HexRecord(2, 0, 4, {0, 1}) + "\n", UnknownType, 2},
        {"type 05", "a.hex", ok + "\r" + HexRecord(4, 0, 5, {0, 0, 1, 0}), UnknownType, 2},
        {"bad checksum", "a.hex", ok + "\n" + ok + "\n" + HexRecord(1, 0x0200, 0, {5}, 3),
         BadChecksum, 3},
        {"record past its line", "a.hex", ok + "\n" + HexRecord(0x020F, {1, 2}), PastLineEnd, 2},
        {"lines after the end of file record", "a.hex", ok + "\n:00000001FF\nS2\n", NoRecordMark,
         3},
    };
    const MemoryImage before = image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadOutcome outcome = LoadFile(image, Write(c.file, c.contents));
        EXPECT_EQ(outcome.kind, Kind::BadLine);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.lineNumber, c.line);
        EXPECT_EQ(outcome.Result(), 0);
        EXPECT_EQ(image.intParseError, c.code) << "the failing line's code stays";
        EXPECT_TRUE(SameImage(image, before)) << "not even the first line is kept";
    }
}

// The record mark stays "S"; every hex digit after it in lower case.
void LowerCaseDigits(std::string& line) {
    for (std::size_t i = 1; i < line.size(); ++i)
        line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
}

// A user's copy of the firmware that broke off at byte 311,111, in the middle of a data
// line, loaded without complaint, and Start wrote zeros for the missing bytes; a changed
// digit went to the device just the same. Now only a file whose every data line holds its
// count and checksum loads; any other leaves the image as it was.
TEST_F(LoadFileTest, SRecordFileLoadsOnlyWhenEveryCountAndChecksumHolds) {
    const std::vector<std::string> lines = test::FirmwareLines();
    const test::BrokenFirmware cut = test::CutFirmware();
    const test::BrokenFirmware changed = test::FirmwareWithAChangedDigit();
    const std::string fiveOfEight = "S208" + S2Record(0xC0100, {0xAA}).substr(4);

    const struct {
        const char* name;
        std::string contents;
        std::string box; // empty: loads and equals the built-in image
    } cases[] = {
        {"the firmware cut in the middle of a data line", cut.text,
         "Error Code = 3 ; line number = " + std::to_string(cut.lineNumber)},
        {"a count of 8 on a line that carries 5 bytes",
         S2Record(0xC0000, {0x01}) + "\n" + fiveOfEight + "\n", "Error Code = 3 ; line number = 2"},
        {"the firmware with one data digit changed", changed.text,
         "Error Code = 8 ; line number = " + std::to_string(changed.lineNumber)},
        {"the firmware with blanks after every checksum",
         FileOf(lines, [](std::string& line) { line += "  "; }), ""},
        {"the firmware in lower-case digits", FileOf(lines, LowerCaseDigits), ""},
        {"the whole firmware file", FileOf(lines), ""},
    };
    const MemoryImage builtIn = test::BuiltInImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryImage before = image;
        const LoadOutcome outcome = LoadFile(image, Write("krv9-e5100.mot", c.contents));
        EXPECT_EQ(outcome.Text(), c.box);
        EXPECT_TRUE(SameImage(image, c.box.empty() ? builtIn : before));
        image = before;
    }
}

TEST_F(LoadFileTest, LengthMismatchOnLineTwelve) {
    std::string contents;
    for (int i = 0; i < 11; ++i)
        contents += HexRecord(0x0010 * i, {i}) + "\r\n";
    contents += HexRecord(0x0100, {1, 2}) + "F\r\n" + HexRecord(0x0200, {0x22}) + "\r\n";
    const MemoryImage before = image;
    const LoadOutcome outcome = LoadFile(image, Write("twelve.hex", contents));
    EXPECT_EQ(outcome.Text(), "Error Code = 3 ; line number = 12");
    EXPECT_EQ(image.intParseError, ParseCode::LengthMismatch);
    EXPECT_TRUE(SameImage(image, before)) << "not even the eleven lines before it";
}

// A load that fails part-way, on top of the built-in image or of a file loaded before,
// leaves that image as it was, cell for cell and flag for flag.
TEST_F(LoadFileTest, FailedLoadLeavesTheEarlierImage) {
    using enum ParseCode::Value;
    const std::string good = HexRecord(0x0100, {0x11}) + "\n" + HexRecord(0x0200, {0x22}) + "\n";
    const std::string goodS2 = S2Record(0xC0100, {0x11}) + "\n";
    struct Case {
        const char* name;
        const char* file;
        std::string contents;
        std::string box;
        ParseCode::Value code; // left in intParseError
    };
    const Case cases[] = {
        {"bad line after good ones", "bad.hex", good + HexRecord(1, 0x0300, 0, {5}, 1) + "\n",
         "Error Code = 8 ; line number = 3", BadChecksum},
        {"Intel HEX record below the image", "below.hex",
         good + SegmentRecord(0x0100) + "\n" + HexRecord(0x0000, {0x33}) + "\n",
         "Error Code = 5 ; line number = 4", OutsideImage},
        {"Intel HEX record past the image", "past.hex",
         good + SegmentRecord(0xFFFF) + "\n" + HexRecord(0x0010, {0x33}) + "\n",
         "Error Code = 5 ; line number = 4", OutsideImage},
        {"S-record below the image", "below.mot",
         goodS2 + S2Record(0x0BFFF0, {0x22}) + "\n" + S2Record(0xC0200, {0x33}) + "\n",
         "File Open Error", Accepted},
        {"S-record running past the image", "past.mot",
         goodS2 + S2Record(0x0FFFF8, std::vector<int>(16, 0x22)) + "\n" +
             S2Record(0xC0200, {0x33}) + "\n",
         "File Open Error", Accepted},
        {"S1 data record", "s1.mot", goodS2 + "S1040000AA51\n", "File Open Error", Accepted},
        {"Intel HEX line over 32767 characters", "long.hex",
         good + ":" + std::string(kMaxHexLineLength, '0') + "\n", "File Open Error", Accepted},
    };
    const MemoryImage fileLoadedBefore = [this] {
        MemoryImage loaded;
        EXPECT_EQ(LoadFile(loaded, Write("before.mot", S2Record(0xE1230, {0x5A, 0x00}))).kind,
                  Kind::Loaded);
        return loaded;
    }();
    const struct {
        const char* name;
        MemoryImage image;
    } earlier[] = {{"built-in image", test::BuiltInImage()},
                   {"file loaded before", fileLoadedBefore}};
    for (const auto& e : earlier) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.name);
            image = e.image;
            image.intParseError = 77;
            const LoadOutcome outcome = LoadFile(image, Write(c.file, c.contents));
            EXPECT_EQ(outcome.Text(), c.box);
            EXPECT_EQ(outcome.Result(), 0);
            EXPECT_EQ(image.intParseError, c.code);
            EXPECT_TRUE(SameImage(image, e.image));
        }
    }
}

TEST_F(LoadFileTest, FileThatCannotBeOpenedLeavesTheImageAlone) {
    std::filesystem::create_directory(dir.filePath("folder.hex").toStdString());
    const std::string missing = dir.filePath("missing.mot").toStdString();
    for (const std::string& path : {missing, dir.filePath("folder.hex").toStdString(),
                                    dir.path().toStdString(), std::string()}) {
        SCOPED_TRACE("'" + path + "'");
        const LoadOutcome outcome = LoadFile(image, path);
        EXPECT_EQ(outcome.kind, Kind::FileOpenError);
        EXPECT_EQ(outcome.Text(), "File Open Error");
        EXPECT_TRUE(KeptEarlierContents());
    }
}

TEST_F(LoadFileTest, FileWithoutReadAccessLeavesTheImageAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = Write("locked.mot", S2Record(0xC0000, {1}));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_EQ(LoadFile(image, path).kind, Kind::FileOpenError);
    EXPECT_TRUE(KeptEarlierContents());
}

TEST_F(LoadFileTest, TheNameChoosesTheParser) {
    const std::string contents = HexRecord(0x0040, {0x42}) + "\r\n";
    for (const char* name : {"a.hex", "b.Hex", "c.HEX"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadFile(image, Write(name, contents)).kind, Kind::Loaded);
        EXPECT_EQ(image.intImageData[0xC004][0], 0x42);
    }
    for (const char* name : {"a.mot", "b.s19", "c.hex.bak", "hx"}) {
        SCOPED_TRACE(name);
        const LoadOutcome outcome = LoadFile(image, Write(name, contents));
        EXPECT_EQ(outcome.kind, Kind::BadLine) << "read as S-records, the ':' line is refused";
        EXPECT_EQ(outcome.code, ParseCode::NoRecordMark);
    }
    const std::string s2 = S2Record(0xC0040, {0x24}) + "\r\nS804000000FB\r\n";
    EXPECT_EQ(LoadFile(image, Write("d.s19", s2)).kind, Kind::Loaded);
    EXPECT_EQ(image.intImageData[0xC004][0], 0x24);
}

// Whatever a binary file holds, the load ends in one of its outcomes and never stores a
// byte of it: each of these fails on its first line and leaves the image as it was.
TEST_F(LoadFileTest, BinaryFileIsRefusedWithoutTouchingTheImage) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 7919) >> 3));
    const std::string starts[] = {"", "S2", ":", std::string("\0\0", 2)};
    for (const char* name : {"blob.hex", "blob.mot"}) {
        for (const std::string& start : starts) {
            SCOPED_TRACE(std::string(name) + " starting with '" + start + "'");
            const MemoryImage before = image;
            LoadOutcome outcome;
            EXPECT_NO_THROW(outcome = LoadFile(image, Write(name, start + bytes)));
            EXPECT_NE(outcome.kind, Kind::Loaded);
            EXPECT_EQ(outcome.Result(), 0);
            EXPECT_TRUE(SameImage(image, before));
        }
    }
}

} // namespace
} // namespace krv9
