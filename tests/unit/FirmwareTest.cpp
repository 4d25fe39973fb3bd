// The built-in firmware: the three loaders and their split of the record table, the table
// against the firmware file's rules and the file it was built from, and the memory image
// that start-up parses out of it. Every suite but the last holds for any firmware file that
// keeps the rules; ShippedFirmware pins the figures of the table that ships.

#include "FirmwareText.h"
#include "ImageFigures.h"

#include "firmware/FirmwareData.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareRecords.h"
#include "image/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace krv9 {
namespace {

// The loaders' split of the table.
constexpr std::size_t kFirstLoaderEnd = 3000;
constexpr std::size_t kSecondLoaderEnd = 6000;
constexpr std::size_t kMaxRecordBytes = 32;
constexpr int kNoCell = -1; // an address no record holds

std::size_t LineCount(const FirmwareRecords& records) {
    return static_cast<std::size_t>(records.lngRecordLineCount);
}

// The built-in table as the firmware file's rules read it: its data records, decoded apart
// from the image they are stored into.
const FirmwareFile& Table() {
    static const FirmwareFile table = ReadFirmwareLines(test::FirmwareLines());
    return table;
}

// The byte that the table's data records put at each address of the image (kNoCell where
// none), a later record over an earlier one, as start-up stores them.
std::vector<int> TableCells(const FirmwareFile& table) {
    std::vector<int> cells(kLastAddress - kFirstAddress + 1, kNoCell);
    for (const FirmwareDataRecord& record : table.dataRecords)
        for (std::size_t k = 0; k < record.data.size(); ++k)
            cells.at(record.address + k - kFirstAddress) = record.data[k];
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

TEST(FirmwareRecords, TableIsTheFileAsItsRulesReadIt) {
    const std::unique_ptr<FirmwareRecords> records = test::BuiltInRecords();
    const std::size_t lines = LineCount(*records);
    ASSERT_GE(lines, 1u);
    ASSERT_LE(lines, FirmwareRecords::kTableSize);
    for (std::size_t i = lines; i < FirmwareRecords::kTableSize; ++i)
        ASSERT_TRUE(records->strRecordLines[i].empty()) << "element " << i;

    // The generator embedded the file's records line for line, and the same rules accept
    // the table the loaders fill; it carries data for a Start run to write.
    std::ifstream file(KRV9_FIRMWARE_FILE);
    ASSERT_TRUE(file) << KRV9_FIRMWARE_FILE;
    const FirmwareFile fromFile = ReadFirmwareFile(file);
    EXPECT_EQ(fromFile.lines, test::FirmwareLines());
    EXPECT_EQ(Table().lines.size(), lines);
    EXPECT_GT(Table().DataBytes(), 0u);
}

// Header, count and end records store nothing.
TEST_F(BuiltInImage, RecordsWithoutDataChangeNothing) {
    std::vector<bool> dataLine(Table().lines.size());
    for (const FirmwareDataRecord& record : Table().dataRecords)
        dataLine.at(record.element) = true;
    for (std::size_t element = 0; element < dataLine.size(); ++element) {
        if (dataLine[element]) continue;
        SCOPED_TRACE(Table().lines[element]);
        MemoryImage image;
        image.ParseMotLine(Table().lines[element]);
        EXPECT_EQ(image.intParseError, 0);
        EXPECT_TRUE(test::IsCleared(image));
    }
}

TEST_F(BuiltInImage, EveryCellHoldsItsRecordByteOrTheErasedValue) {
    const std::vector<int> expected = TableCells(Table());
    for (std::int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
        const int want = expected[static_cast<std::size_t>(address - kFirstAddress)];
        ASSERT_EQ(image_->ByteAt(address), want == kNoCell ? kErasedByte : want)
            << std::hex << address;
    }
}

// A line is flagged exactly when some record stored a byte below 0xFF into it, even one
// that a later record overwrote.
TEST_F(BuiltInImage, FlagsMarkEveryLineThatReceivedData) {
    LineTable<char> expected;
    for (const FirmwareDataRecord& record : Table().dataRecords)
        for (std::size_t k = 0; k < record.data.size(); ++k)
            if (record.data[k] < kErasedByte) expected[(record.address + k) / 16] = true;
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line)
        ASSERT_EQ(image_->blnLinePresent[line], expected[line]) << std::hex << line;
}

// The figures of the table that ships (src/firmware/krv9-e5100.mot), and of the image and
// the Start run it makes. Every other test derives what it expects from the image it runs
// with, so replacing the firmware fails this suite alone, and its failure says what else
// names the firmware. After a swap, update from the new table (mot2cpp --figures prints the
// main counts): its line count (8031), first and last line, data records (8029, all S2,
// ascending without overlap), data bytes (254,885), full 32-byte records (7,914), first
// and last address, the loaders' seams; the image's table cells and holes (254,885 /
// 7,259), the holes listed, the first record's bytes; the flagged lines (15,936: 15,855
// below the top 4 KB block, 81 in it); the blocks with data (250 of 252 below the top
// block, FE400 and FE800 without; 253 in hidden mode, the last at FFC00).
class ShippedFirmware : public BuiltInImage {
protected:
    void TearDown() override {
        if (HasFailure())
            ADD_FAILURE()
                << "The built-in firmware is not the one that ships. After replacing "
                   "src/firmware/krv9-e5100.mot, update what names it: the figures of this suite "
                   "(tests/unit/FirmwareTest.cpp; mot2cpp --figures <file> prints the main ones); "
                   "the version caption \"Ver E5.100\" (Label1 in the control table, "
                   "src/app/FrmMainLayout.cpp, and its check in tests/window/StartupTest.cpp); the "
                   "project version 5.100 and, for a new file name, KRV9_FIRMWARE_MOT in "
                   "CMakeLists.txt and KRV9_FIRMWARE_FILE in scripts/sim-lib.sh; the firmware's "
                   "version and file name in README.md.";
    }

    // The data record on a line of the table, or none.
    static const FirmwareDataRecord* RecordOn(std::size_t element) {
        const auto& records = Table().dataRecords;
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const auto& r) { return r.element == element; });
        return it == records.end() ? nullptr : &*it;
    }
    static std::uint32_t EndOf(const FirmwareDataRecord& record) {
        return record.address + static_cast<std::uint32_t>(record.data.size()) - 1;
    }
};

TEST_F(ShippedFirmware, Table) {
    const FirmwareFile& table = Table();
    EXPECT_EQ(LineCount(*records_), 8031u);
    EXPECT_EQ(firmware_data::kLineCount, 8031u);
    ASSERT_EQ(table.lines.size(), 8031u);
    EXPECT_EQ(table.lines.front(), "S0030000FC");
    EXPECT_EQ(table.lines.back(), "S804000000FB");
    ASSERT_EQ(table.dataRecords.size(), 8029u);
    EXPECT_EQ(table.DataBytes(), 254885u);

    // S2 records of 1 to 32 bytes, in strictly ascending order without overlap.
    int fullRecords = 0;
    std::uint32_t nextFree = kFirstAddress;
    for (const FirmwareDataRecord& record : table.dataRecords) {
        ASSERT_TRUE(table.lines[record.element].starts_with("S2")) << record.element;
        ASSERT_GE(record.data.size(), 1u);
        ASSERT_LE(record.data.size(), kMaxRecordBytes);
        ASSERT_GE(record.address, nextFree) << "element " << record.element << " overlaps";
        nextFree = EndOf(record) + 1;
        fullRecords += record.data.size() == kMaxRecordBytes;
    }
    EXPECT_EQ(fullRecords, 7914);
    EXPECT_EQ(table.dataRecords.front().element, 1u);
    EXPECT_EQ(table.dataRecords.front().address, 0xC0000u);
    EXPECT_EQ(table.dataRecords.back().element, 8029u);
    EXPECT_EQ(EndOf(table.dataRecords.back()), 0xFFFFFu);

    // The loaders' seams fall inside address runs: the record before each seam ends where
    // the one after it starts.
    const struct {
        std::size_t lastOfLoader;
        std::uint32_t end;
    } seams[] = {{kFirstLoaderEnd - 1, 0xD73B5}, {kSecondLoaderEnd - 1, 0xEE90B}};
    for (const auto& seam : seams) {
        SCOPED_TRACE(seam.lastOfLoader);
        const FirmwareDataRecord* before = RecordOn(seam.lastOfLoader);
        const FirmwareDataRecord* after = RecordOn(seam.lastOfLoader + 1);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(EndOf(*before), seam.end);
        EXPECT_EQ(after->address, seam.end + 1);
    }
}

TEST_F(ShippedFirmware, ImageCellsAndFlags) {
    const std::vector<int> cells = TableCells(Table());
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
    ASSERT_GE(Table().dataRecords.size(), 2u);
    EXPECT_EQ(Table().dataRecords[0].data.size(), 8u);
    EXPECT_EQ(Table().dataRecords[1].address, 0xC0008u);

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
