// The Intel HEX line parser and loading a file into the memory image, with small files
// written to a temporary directory.
#include "service/FileLoading.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace krv9 {
namespace {

using Kind = LoadOutcome::Kind;

std::string Hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// An Intel HEX record with a correct checksum (plus `checksumDelta`).
std::string HexRecord(int count, int address, int type, const std::vector<int>& data,
                      int checksumDelta = 0) {
    std::string line = ":" + Hex2(count) + Hex2(address >> 8) + Hex2(address) + Hex2(type);
    int sum = count + (address >> 8) + (address & 0xFF) + type;
    for (int b : data) {
        line += Hex2(b);
        sum += b;
    }
    return line + Hex2(-sum + checksumDelta);
}

std::string HexRecord(int address, const std::vector<int>& data) {
    return HexRecord(static_cast<int>(data.size()), address, 0, data);
}

// An S2 record (24-bit address) holding `data`.
std::string S2Record(int address, const std::vector<int>& data) {
    const int count = static_cast<int>(data.size()) + 4;
    std::string line =
        "S2" + Hex2(count) + Hex2(address >> 16) + Hex2(address >> 8) + Hex2(address);
    int sum = count + (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF);
    for (int b : data) {
        line += Hex2(b);
        sum += b;
    }
    return line + Hex2(~sum);
}

// True when every cell is 0xFF and no line is flagged.
bool IsCleared(const MemoryImage& image) {
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        if (image.blnLinePresent[line]) return false;
        for (std::int16_t cell : image.intImageData[line])
            if (cell != kErasedByte) return false;
    }
    return true;
}

TEST(ParseHexLine, ChecksInOrderAndRefusedLinesStoreNothing) {
    const std::vector<int> sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        const char* name;
        std::string line;
        std::int16_t code;
    };
    const Case cases[] = {
        {"blank line", "", 9},
        {"S-record", S2Record(0xC0000, {1}), 9},
        {"end of file", ":00000001FF", 0},
        {"end of file, lower case", ":00000001ff", 1},
        {"shorter than 13", ":0000000000", 1},
        {"twelve characters", ":00000000000", 1},
        {"17 data bytes, length not looked at", ":110000000102030405", 2},
        {"17 data bytes, right length", HexRecord(0x0000, std::vector<int>(17, 0x11)), 2},
        {"length one over", HexRecord(0x0000, {1, 2}) + "0", 3},
        {"length one under", HexRecord(0x0000, {1, 2, 3}).substr(0, 16), 3},
        {"position 8 not 0", HexRecord(2, 0x0000, 0x10, {1, 2}), 4},
        {"position 8 not 0 beats type 4", HexRecord(2, 0x0000, 0x14, {1, 2}), 4},
        {"type 01 with data", HexRecord(1, 0x0000, 1, {0x55}), 0},
        {"type 02", HexRecord(2, 0x0000, 2, {0x10, 0x00}), 0},
        {"type 03", HexRecord(4, 0x0000, 3, {0x12, 0x34, 0x56, 0x78}), 0},
        {"type 04", HexRecord(2, 0x0000, 4, {0x00, 0x0F}), 10},
        {"type 05", HexRecord(4, 0x0000, 5, {0, 0, 0, 0}), 10},
        {"type 09", HexRecord(1, 0x0000, 9, {0}), 10},
        {"type 02 with a bad checksum", HexRecord(2, 0x0000, 2, {1, 0}, 1), 0},
        {"bad checksum", HexRecord(2, 0x0010, 0, {1, 2}, 1), 8},
        {"2 bytes at ..F", HexRecord(0x001F, {1, 2}), 7},
        {"past the line beats the checksum", HexRecord(2, 0x001F, 0, {1, 2}, 1), 7},
        {"16 bytes at ..1", HexRecord(0x0011, sixteen), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.line);
        MemoryImage image;
        image.intParseError = 77;
        ParseHexLine(image, c.line);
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
        std::string line = HexRecord(c.address, c.data);
        if (c.lowerCase)
            for (char& ch : line)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ParseHexLine(image, line);
        ASSERT_EQ(image.intParseError, 0);
        for (std::size_t k = 0; k < c.data.size(); ++k)
            EXPECT_EQ(image.intImageData[c.line][c.column + k], c.data[k]) << k;
        EXPECT_TRUE(image.blnLinePresent[c.line]);
        // Nothing else changed.
        int changed = 0;
        for (std::int32_t l = kFirstLine; l <= kLastLine; ++l)
            for (std::int16_t cell : image.intImageData[l])
                changed += cell != kErasedByte;
        EXPECT_EQ(changed, static_cast<int>(c.data.size()));
    }
}

TEST(ParseHexLine, StoresFFWithoutFlaggingTheLine) {
    MemoryImage image;
    image.StoreByte(0xC000, 0, 0x12);
    image.ClearMemoryImage();
    image.StoreByte(0xC001, 3, 0x00);
    ParseHexLine(image, HexRecord(0x0013, {0xFF}));
    EXPECT_EQ(image.intParseError, 0);
    EXPECT_EQ(image.intImageData[0xC001][3], 0xFF);
    EXPECT_TRUE(image.blnLinePresent[0xC001]) << "an earlier byte keeps the flag";
    ParseHexLine(image, HexRecord(0x0020, {0xFF, 0xFF}));
    EXPECT_FALSE(image.blnLinePresent[0xC002]);
}

TEST(ParseHexLine, NonDigitTypeCountsAsData) {
    MemoryImage image;
    // ":01001000" with the type pair "0Z": the pair reads as 0 in the checksum too.
    const std::string line = ":0100100Z42" + Hex2(-(0x01 + 0x00 + 0x10 + 0x42));
    ParseHexLine(image, line);
    EXPECT_EQ(image.intParseError, 0);
    EXPECT_EQ(image.intImageData[0xC001][0], 0x42);
}

TEST(ParseHexLine, LineLengthIsASixteenBitCount) {
    MemoryImage image;
    const std::string longest(kMaxHexLineLength, '0');
    ParseHexLine(image, ":" + longest.substr(1));
    EXPECT_EQ(image.intParseError, 3);
    EXPECT_THROW(ParseHexLine(image, ":" + longest), HexLineTooLong);
    EXPECT_TRUE(IsCleared(image));
}

TEST(IsIntelHexPath, TheLastThreeCharactersDecide) {
    for (const char* path : {"a.hex", "a.Hex", "a.HEX", "hex", "/x/firmware.hEx", "xhex"})
        EXPECT_TRUE(IsIntelHexPath(path)) << path;
    for (const char* path : {"a.mot", "a.s19", "a.hex.bak", "ex", "", "a.hex ", "a.hx"})
        EXPECT_FALSE(IsIntelHexPath(path)) << path;
}

class LoadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Something in the image that a load must clear (or keep, when nothing opens).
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

TEST_F(LoadFileTest, ReportsTheFirstBadLineWithItsNumber) {
    const std::string ok = HexRecord(0x0100, {0x11});
    const std::string s2 = S2Record(0xC0100, {0x11});
    struct Case {
        const char* name;
        const char* file;
        std::string contents;
        std::int16_t code;
        std::int32_t line;
    };
    const Case cases[] = {
        {"blank line, Intel HEX", "a.hex", ok + "\r\n\r\n" + ok + "\r\n", 9, 2},
        {"blank line, S-record", "a.mot", s2 + "\r\n" + s2 + "\r\n\r\n", 9, 3},
        {"blank line between lone CRs", "a.hex", ok + "\r\r" + ok, 9, 2},
        {"LF then CR ends two lines", "a.hex", ok + "\n\r" + ok, 9, 2},
        {"end of file record lower case", "a.hex", ok + "\n:00000001ff\n", 1, 2},
        {"17 data bytes", "a.hex", ok + "\n" + HexRecord(0x0000, std::vector<int>(17, 1)), 2, 2},
        {"type 04", "a.hex", ok + "\n" + HexRecord(2, 0, 4, {0, 1}) + "\n", 10, 2},
        {"type 05", "a.hex", ok + "\r" + HexRecord(4, 0, 5, {0, 0, 1, 0}), 10, 2},
        {"bad checksum", "a.hex", ok + "\n" + ok + "\n" + HexRecord(1, 0x0200, 0, {5}, 3), 8, 3},
        {"record past its line", "a.hex", ok + "\n" + HexRecord(0x020F, {1, 2}), 7, 2},
        {"lines after the end of file record", "a.hex", ok + "\n:00000001FF\nS2\n", 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadOutcome outcome = LoadFile(image, Write(c.file, c.contents));
        EXPECT_EQ(outcome.kind, Kind::BadLine);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.lineNumber, c.line);
        EXPECT_EQ(outcome.Result(), 0);
        EXPECT_EQ(image.intImageData[0xC010][0], 0x11) << "the first line stays loaded";
        EXPECT_FALSE(KeptEarlierContents()) << "the image was cleared first";
        image.StoreByte(0xF000, 7, 0x3C);
    }
}

TEST_F(LoadFileTest, LengthMismatchOnLineTwelve) {
    std::string contents;
    for (int i = 0; i < 11; ++i)
        contents += HexRecord(0x0010 * i, {i}) + "\r\n";
    contents += HexRecord(0x0100, {1, 2}) + "F\r\n" + HexRecord(0x0200, {0x22}) + "\r\n";
    const LoadOutcome outcome = LoadFile(image, Write("twelve.hex", contents));
    EXPECT_EQ(outcome.Text(), "Error Code = 3 ; line number = 12");
    EXPECT_EQ(image.intImageData[0xC00A][0], 10) << "line 11 is loaded";
    EXPECT_EQ(image.intImageData[0xC010][0], 0xFF) << "line 12 stores nothing";
    EXPECT_EQ(image.intImageData[0xC020][0], 0xFF) << "line 13 is never read";
}

TEST_F(LoadFileTest, FailureWhileReadingKeepsWhatCameBefore) {
    struct Case {
        const char* name;
        const char* file;
        std::string contents;
    };
    const Case cases[] = {
        {"Intel HEX line over 32767 characters", "long.hex",
         HexRecord(0x0100, {0x11}) + "\n:" + std::string(kMaxHexLineLength, '0') + "\n"},
        {"S-record outside the image", "outside.mot",
         S2Record(0xC0100, {0x11}) + "\n" + S2Record(0x0FFFF8, std::vector<int>(16, 0x22)) + "\n" +
             S2Record(0xC0200, {0x33}) + "\n"},
        {"S1 data record", "s1.mot", S2Record(0xC0100, {0x11}) + "\nS1040000AA51\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadOutcome outcome = LoadFile(image, Write(c.file, c.contents));
        EXPECT_EQ(outcome.kind, Kind::FileOpenError);
        EXPECT_EQ(outcome.Text(), "File Open Error");
        EXPECT_EQ(outcome.Result(), 0);
        EXPECT_EQ(image.intImageData[0xC010][0], 0x11);
        EXPECT_FALSE(KeptEarlierContents());
    }
    // The record that ran out of the image stored its bytes up to the limit, no further.
    EXPECT_EQ(image.intImageData[0xFFFF][15], 0xFF);
    LoadFile(image, Write("outside.mot", cases[1].contents));
    EXPECT_EQ(image.intImageData[0xFFFF][8], 0x22);
    EXPECT_EQ(image.intImageData[0xFFFF][15], 0x22);
    EXPECT_EQ(image.intImageData[0xC020][0], 0xFF) << "the line after the failure is not read";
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
        EXPECT_EQ(outcome.code, 9);
    }
    const std::string s2 = S2Record(0xC0040, {0x24}) + "\r\nS804000000FB\r\n";
    EXPECT_EQ(LoadFile(image, Write("d.s19", s2)).kind, Kind::Loaded);
    EXPECT_EQ(image.intImageData[0xC004][0], 0x24);
}

TEST_F(LoadFileTest, BinaryFileNeitherCrashesNorStoresOutsideTheImage) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 7919) >> 3));
    const std::string starts[] = {"", "S2", ":", std::string("\0\0", 2)};
    for (const char* name : {"blob.hex", "blob.mot"}) {
        for (const std::string& start : starts) {
            SCOPED_TRACE(std::string(name) + " starting with '" + start + "'");
            LoadOutcome outcome;
            EXPECT_NO_THROW(outcome = LoadFile(image, Write(name, start + bytes)));
            EXPECT_EQ(outcome.Result(), outcome.kind == Kind::Loaded ? 1 : 0);
        }
    }
}

} // namespace
} // namespace krv9
