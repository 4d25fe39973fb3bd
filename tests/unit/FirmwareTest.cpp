// The built-in firmware: the three loaders and their split of the record table, the
// table's shape, and the memory image that start-up parses out of it. Every suite but the
// last holds for any valid table of the same shape; ShippedFirmware pins the figures of the
// table that ships.

#include "ImageFigures.h"

#include "firmware/FirmwareData.h"
#include "firmware/FirmwareRecords.h"
#include "image/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace krv9 {
namespace {

// The loaders' split of the table.
constexpr std::size_t kFirstLoaderEnd = 3000;
constexpr std::size_t kSecondLoaderEnd = 6000;
constexpr std::size_t kMaxRecordBytes = 32;
constexpr int kNoCell = -1; // an address no record holds

// One S2 record of the table, read independently of the parser.
struct S2Record {
    std::uint32_t address = 0;
    std::vector<int> data;
};

int HexByte(const std::string& text, std::size_t pos) {
    return std::stoi(text.substr(pos, 2), nullptr, 16);
}

// Reads an S2 line, checking its count against its length and its checksum.
S2Record ReadS2(const std::string& line) {
    S2Record record;
    EXPECT_EQ(line.substr(0, 2), "S2") << line;
    const int count = HexByte(line, 2);
    if (line.size() != 4u + 2u * count) {
        ADD_FAILURE() << "count does not match the length of " << line;
        return record;
    }
    int sum = count;
    for (int i = 0; i < 3; ++i) {
        const int b = HexByte(line, 4 + 2 * i);
        record.address = record.address * 256 + static_cast<std::uint32_t>(b);
        sum += b;
    }
    for (int i = 0; i < count - 4; ++i) {
        record.data.push_back(HexByte(line, 10 + 2 * i));
        sum += record.data.back();
    }
    EXPECT_EQ(HexByte(line, 2 + 2 * count), ~sum & 0xFF) << "checksum of " << line;
    return record;
}

std::size_t LineCount(const FirmwareRecords& records) {
    return static_cast<std::size_t>(records.lngRecordLineCount);
}

// A walk over the table's data records (all but the first and the last line), checking
// on the way that each is an S2 record of 1 to 32 bytes inside the image, in strictly
// ascending order without overlap.
struct TableWalk {
    std::size_t dataBytes = 0;
    int fullRecords = 0;
    std::vector<std::uint32_t> startOf, endOf; // per element; unset for the first and last
};

TableWalk WalkTable(const FirmwareRecords& records) {
    const std::size_t lines = LineCount(records);
    TableWalk walk;
    walk.startOf.resize(lines);
    walk.endOf.resize(lines);
    std::uint32_t nextFree = kFirstAddress;
    for (std::size_t i = 1; i + 1 < lines; ++i) {
        const std::string& line = records.strRecordLines[i];
        const S2Record record = ReadS2(line);
        if (record.data.empty() || record.data.size() > kMaxRecordBytes) {
            ADD_FAILURE() << "record size of " << line;
            break;
        }
        if (record.address < nextFree) {
            ADD_FAILURE() << "element " << i << " overlaps its predecessor";
            break;
        }
        nextFree = record.address + static_cast<std::uint32_t>(record.data.size());
        if (nextFree - 1 > static_cast<std::uint32_t>(kLastAddress)) {
            ADD_FAILURE() << line << " runs past the image";
            break;
        }
        walk.startOf[i] = record.address;
        walk.endOf[i] = nextFree - 1;
        walk.dataBytes += record.data.size();
        walk.fullRecords += record.data.size() == kMaxRecordBytes;
    }
    return walk;
}

// The byte that the table puts at each address of the image (kNoCell where none), built
// from the record text without the parser.
std::vector<int> TableCells(const FirmwareRecords& records) {
    std::vector<int> cells(kLastAddress - kFirstAddress + 1, kNoCell);
    for (std::size_t i = 1; i + 1 < LineCount(records); ++i) {
        const S2Record record = ReadS2(records.strRecordLines[i]);
        for (std::size_t k = 0; k < record.data.size(); ++k)
            cells.at(record.address + k - kFirstAddress) = record.data[k];
    }
    return cells;
}

// Start-up's parse: clear, then every line of the table in order.
class BuiltInImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        records_ = test::BuiltInRecords();
        image_ = std::make_unique<MemoryImage>(test::BuiltInImage());
    }
    static void TearDownTestSuite() {
        records_.reset();
        image_.reset();
    }
    static std::unique_ptr<FirmwareRecords> records_;
    static std::unique_ptr<MemoryImage> image_;
};
std::unique_ptr<FirmwareRecords> BuiltInImage::records_;
std::unique_ptr<MemoryImage> BuiltInImage::image_;

TEST(FirmwareRecords, LoadersFillTheirOwnElementsInTurn) {
    // Every element starts with a marker, so a loader that writes outside its range or
    // skips an element shows up.
    auto records = std::make_unique<FirmwareRecords>();
    EXPECT_EQ(records->lngRecordLineCount, 0);
    for (std::string& element : records->strRecordLines)
        element = "marker";

    // Each loader fills its range as far as the table reaches.
    const std::size_t tableLines = firmware_data::kLineCount;
    struct Step {
        void (FirmwareRecords::*loader)();
        std::size_t filledUpTo; // elements [0, filledUpTo) hold records afterwards
        std::int32_t count;
    };
    const Step steps[] = {
        {&FirmwareRecords::LoadFirmwareRecords1, std::min(kFirstLoaderEnd, tableLines), 0},
        {&FirmwareRecords::LoadFirmwareRecords2, std::min(kSecondLoaderEnd, tableLines), 0},
        {&FirmwareRecords::LoadFirmwareRecords3, tableLines, static_cast<std::int32_t>(tableLines)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.filledUpTo);
        ((*records).*step.loader)();
        EXPECT_EQ(records->lngRecordLineCount, step.count);
        for (std::size_t i = 0; i < FirmwareRecords::kTableSize; ++i) {
            const std::string& element = records->strRecordLines[i];
            if (i < step.filledUpTo)
                ASSERT_EQ(element, firmware_data::kLines[i]) << "element " << i;
            else
                ASSERT_EQ(element, "marker") << "element " << i;
        }
    }
}

TEST(FirmwareRecords, TableHasItsShape) {
    const std::unique_ptr<FirmwareRecords> records = test::BuiltInRecords();
    const std::size_t lines = LineCount(*records);
    ASSERT_GE(lines, 2u) << "a header and a terminator at least";
    ASSERT_LE(lines, FirmwareRecords::kTableSize);
    EXPECT_TRUE(records->strRecordLines[0].starts_with("S0"));
    EXPECT_TRUE(records->strRecordLines[lines - 1].starts_with("S8"));
    for (std::size_t i = lines; i < FirmwareRecords::kTableSize; ++i)
        ASSERT_TRUE(records->strRecordLines[i].empty()) << "element " << i;

    // Upper-case hex, data records in order inside the image, no two lines alike.
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string& line = records->strRecordLines[i];
        distinct.insert(line);
        ASSERT_EQ(line.find_first_not_of("S0123456789ABCDEF", 1), std::string::npos) << line;
    }
    EXPECT_EQ(distinct.size(), lines);
    const TableWalk walk = WalkTable(*records);
    EXPECT_GT(walk.dataBytes, 0u);
}

TEST_F(BuiltInImage, HeaderAndTerminatorAloneChangeNothing) {
    for (const std::size_t element : {std::size_t{0}, LineCount(*records_) - 1}) {
        SCOPED_TRACE(element);
        MemoryImage image;
        image.ParseMotLine(records_->strRecordLines[element]);
        EXPECT_EQ(image.intParseError, 0);
        for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
            ASSERT_FALSE(image.blnLinePresent[line]);
            for (int col = 0; col < 16; ++col)
                ASSERT_EQ(image.intImageData[line][col], 0xFF);
        }
    }
}

TEST_F(BuiltInImage, EveryCellHoldsItsRecordByteOrTheErasedValue) {
    const std::vector<int> expected = TableCells(*records_);
    for (std::int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
        const int want = expected[static_cast<std::size_t>(address - kFirstAddress)];
        ASSERT_EQ(image_->ByteAt(address), want == kNoCell ? kErasedByte : want)
            << std::hex << address;
    }
}

// The records do not overlap, so a line is flagged exactly when it holds a byte below 0xFF.
TEST_F(BuiltInImage, FlagsMarkEveryTouchedLine) {
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        bool below = false;
        for (int col = 0; col < 16; ++col)
            below = below || image_->intImageData[line][col] != kErasedByte;
        ASSERT_EQ(static_cast<bool>(image_->blnLinePresent[line]), below) << std::hex << line;
    }
}

// The figures of the table that ships (src/firmware/krv9-e5100.mot), and of the image and
// the Start run it makes. Every other test derives what it expects from the image it runs
// with, so replacing the firmware fails this suite alone. After a swap, update from the new
// table: its line count (8031), first and last line, data bytes (254,885), full 32-byte
// records (7,914), first and last address, the loaders' seams; the image's table cells and
// holes (254,885 / 7,259), the holes listed, the first record's bytes; the flagged lines
// (15,936: 15,855 below the top 4 KB block, 81 in it); the blocks with data (250 of 252
// below the top block, FE400 and FE800 without; 253 in hidden mode, the last at FFC00).
class ShippedFirmware : public BuiltInImage {};

TEST_F(ShippedFirmware, Table) {
    const std::size_t lines = LineCount(*records_);
    EXPECT_EQ(lines, 8031u);
    EXPECT_EQ(firmware_data::kLineCount, 8031u);
    EXPECT_EQ(records_->strRecordLines[0], "S0030000FC");
    EXPECT_EQ(records_->strRecordLines[lines - 1], "S804000000FB");
    const TableWalk walk = WalkTable(*records_);
    EXPECT_EQ(walk.dataBytes, 254885u);
    EXPECT_EQ(walk.fullRecords, 7914);
    EXPECT_EQ(walk.startOf[1], 0xC0000u);
    EXPECT_EQ(walk.endOf[8029], 0xFFFFFu);
    // The loaders' seams fall inside address runs.
    EXPECT_EQ(walk.endOf[2999], 0xD73B5u);
    EXPECT_EQ(walk.startOf[3000], 0xD73B6u);
    EXPECT_EQ(walk.endOf[5999], 0xEE90Bu);
    EXPECT_EQ(walk.startOf[6000], 0xEE90Cu);
}

TEST_F(ShippedFirmware, ImageCellsAndFlags) {
    const std::vector<int> cells = TableCells(*records_);
    const auto holeCells = std::count(cells.begin(), cells.end(), kNoCell);
    EXPECT_EQ(static_cast<int>(cells.size() - static_cast<std::size_t>(holeCells)), 254885);
    EXPECT_EQ(holeCells, 7259);

    // Holes of every size keep the erased value.
    struct Hole {
        std::int32_t first, last;
    };
    for (const Hole hole : {Hole{0xFF021, 0xFF021}, Hole{0xF7D34, 0xF7FFF}, Hole{0xFE06E, 0xFECFF},
                            Hole{0xFEE00, 0xFEFBF}, Hole{0xFFFD8, 0xFFFDB}}) {
        SCOPED_TRACE(hole.first);
        for (std::int32_t address = hole.first; address <= hole.last; ++address) {
            EXPECT_EQ(cells[static_cast<std::size_t>(address - kFirstAddress)], kNoCell);
            EXPECT_EQ(image_->ByteAt(address), 0xFF);
        }
    }
    EXPECT_NE(cells[0xFF020 - kFirstAddress], kNoCell); // the runs either side of 0xFF021
    EXPECT_NE(cells[0xFF022 - kFirstAddress], kNoCell);
    EXPECT_TRUE(image_->blnLinePresent[0xFF02]); // flagged through its other bytes

    // The first record: 8 bytes at 0xC0000; the second continues at 0xC0008.
    const int first[] = {0x4D, 0x27, 0x87, 0xFF, 0xDA, 0x3C, 0x08, 0xAC};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(image_->ByteAt(0xC0000 + k), first[k]);
    EXPECT_EQ(ReadS2(records_->strRecordLines[2]).address, 0xC0008u);

    EXPECT_EQ(test::FlaggedLines(*image_), 15936);
    EXPECT_EQ(kLineCount - test::FlaggedLines(*image_), 448);
    EXPECT_EQ(test::FlaggedLines(*image_, kFirstLine, kLastNormalLine), 15855);
    EXPECT_EQ(test::FlaggedLines(*image_, kLastNormalLine + 1, kLastLine), 81);
}

TEST_F(ShippedFirmware, BlocksThatTheWritersSend) {
    const std::vector<std::int32_t> blocks = test::BlocksWithData(*image_);
    EXPECT_EQ(blocks.size(), 250u);
    std::vector<std::int32_t> empty;
    for (std::int32_t line = kFirstLine; line <= kLastNormalLine; line += kLinesPerBlock)
        if (!test::BlockHoldsData(*image_, line)) empty.push_back(line * 16);
    EXPECT_EQ(empty, (std::vector<std::int32_t>{0xFE400, 0xFE800}));
    EXPECT_EQ(blocks.back(), 0xFEC0);

    // Hidden mode adds the top 4 KB block: three of its four blocks hold data.
    const std::vector<std::int32_t> hidden = test::BlocksWithData(*image_, kLastLine);
    EXPECT_EQ(hidden.size(), 253u);
    EXPECT_EQ(hidden.back(), 0xFFC0);
    EXPECT_TRUE(test::BlockHoldsData(*image_, 0xFF00));
    EXPECT_TRUE(test::BlockHoldsData(*image_, 0xFF40));
    EXPECT_FALSE(test::BlockHoldsData(*image_, 0xFF80));
    EXPECT_TRUE(test::BlockHoldsData(*image_, 0xFFC0));
}

} // namespace
} // namespace krv9
