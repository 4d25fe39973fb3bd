// The built-in firmware: the three loaders and their split of the record table, the
// table's shape, and the memory image that start-up parses out of it.

#include "firmware/FirmwareRecords.h"
#include "image/MemoryImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace krv9 {
namespace {

constexpr std::size_t kBuiltInLines = 8031;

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

FirmwareRecords LoadAll() {
    FirmwareRecords records;
    records.LoadFirmwareRecords1();
    records.LoadFirmwareRecords2();
    records.LoadFirmwareRecords3();
    return records;
}

// Start-up's parse: clear, then every line of the table in order.
class BuiltInImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        records_ = std::make_unique<FirmwareRecords>(LoadAll());
        image_ = std::make_unique<MemoryImage>();
        image_->ClearMemoryImage();
        for (std::int32_t i = 0; i < records_->lngRecordLineCount; ++i)
            image_->ParseMotLine(records_->strRecordLines[static_cast<std::size_t>(i)]);
    }
    static void TearDownTestSuite() {
        records_.reset();
        image_.reset();
    }
    static bool BlockHoldsData(std::int32_t address) {
        for (std::int32_t line = address / 16; line < address / 16 + 64; ++line)
            if (image_->blnLinePresent[line]) return true;
        return false;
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

    struct Step {
        void (FirmwareRecords::*loader)();
        std::size_t filledUpTo; // elements [0, filledUpTo) hold records afterwards
        std::int32_t count;
    };
    const Step steps[] = {
        {&FirmwareRecords::LoadFirmwareRecords1, 3000, 0},
        {&FirmwareRecords::LoadFirmwareRecords2, 6000, 0},
        {&FirmwareRecords::LoadFirmwareRecords3, kBuiltInLines, 8031},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.filledUpTo);
        ((*records).*step.loader)();
        EXPECT_EQ(records->lngRecordLineCount, step.count);
        for (std::size_t i = 0; i < FirmwareRecords::kTableSize; ++i) {
            const std::string& element = records->strRecordLines[i];
            if (i < step.filledUpTo)
                ASSERT_EQ(element[0], 'S') << "element " << i;
            else
                ASSERT_EQ(element, "marker") << "element " << i;
        }
    }
}

TEST(FirmwareRecords, TableHasItsShape) {
    const FirmwareRecords records = LoadAll();
    ASSERT_EQ(records.lngRecordLineCount, 8031);
    EXPECT_EQ(records.strRecordLines[0], "S0030000FC");
    EXPECT_EQ(records.strRecordLines[8030], "S804000000FB");
    for (std::size_t i = kBuiltInLines; i < FirmwareRecords::kTableSize; ++i)
        ASSERT_TRUE(records.strRecordLines[i].empty()) << "element " << i;

    // S2 records in upper-case hex, 1 to 32 bytes, strictly ascending without overlap,
    // all inside the image; no two lines alike.
    std::set<std::string> distinct;
    std::uint32_t nextFree = kFirstAddress;
    std::size_t dataBytes = 0;
    int fullRecords = 0;
    std::vector<std::uint32_t> endOf(kBuiltInLines), startOf(kBuiltInLines);
    for (std::size_t i = 0; i < kBuiltInLines; ++i) {
        const std::string& line = records.strRecordLines[i];
        distinct.insert(line);
        ASSERT_EQ(line.find_first_not_of("S0123456789ABCDEF", 1), std::string::npos) << line;
        if (i == 0 || i == 8030) continue;
        const S2Record record = ReadS2(line);
        ASSERT_GE(record.data.size(), 1u) << line;
        ASSERT_LE(record.data.size(), 32u) << line;
        ASSERT_GE(record.address, nextFree) << "element " << i << " overlaps its predecessor";
        nextFree = record.address + static_cast<std::uint32_t>(record.data.size());
        ASSERT_LE(nextFree - 1, static_cast<std::uint32_t>(kLastAddress)) << line;
        startOf[i] = record.address;
        endOf[i] = nextFree - 1;
        dataBytes += record.data.size();
        fullRecords += record.data.size() == 32;
    }
    EXPECT_EQ(distinct.size(), kBuiltInLines);
    EXPECT_EQ(dataBytes, 254885u);
    EXPECT_EQ(fullRecords, 7914);
    EXPECT_EQ(startOf[1], 0xC0000u);
    EXPECT_EQ(endOf[8029], 0xFFFFFu);
    // The loaders' seams fall inside address runs.
    EXPECT_EQ(endOf[2999], 0xD73B5u);
    EXPECT_EQ(startOf[3000], 0xD73B6u);
    EXPECT_EQ(endOf[5999], 0xEE90Bu);
    EXPECT_EQ(startOf[6000], 0xEE90Cu);
}

TEST_F(BuiltInImage, HeaderAndTerminatorAloneChangeNothing) {
    for (const std::size_t element : {std::size_t{0}, std::size_t{8030}}) {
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
    // The expected image, built from the record text without the parser.
    std::vector<int> expected(kLastAddress - kFirstAddress + 1, -1);
    for (std::size_t i = 1; i < 8030; ++i) {
        const S2Record record = ReadS2(records_->strRecordLines[i]);
        for (std::size_t k = 0; k < record.data.size(); ++k)
            expected.at(record.address + k - kFirstAddress) = record.data[k];
    }
    int tableCells = 0, holeCells = 0;
    for (std::int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
        const int want = expected[static_cast<std::size_t>(address - kFirstAddress)];
        if (want >= 0) {
            ++tableCells;
            ASSERT_EQ(image_->ByteAt(address), want) << std::hex << address;
        } else {
            ++holeCells;
            ASSERT_EQ(image_->ByteAt(address), 0xFF) << std::hex << address;
        }
    }
    EXPECT_EQ(tableCells, 254885);
    EXPECT_EQ(holeCells, 7259);

    // Holes of every size keep the erased value.
    struct Hole {
        std::int32_t first, last;
    };
    for (const Hole hole : {Hole{0xFF021, 0xFF021}, Hole{0xF7D34, 0xF7FFF}, Hole{0xFE06E, 0xFECFF},
                            Hole{0xFEE00, 0xFEFBF}, Hole{0xFFFD8, 0xFFFDB}}) {
        SCOPED_TRACE(hole.first);
        for (std::int32_t address = hole.first; address <= hole.last; ++address) {
            EXPECT_EQ(expected[static_cast<std::size_t>(address - kFirstAddress)], -1);
            EXPECT_EQ(image_->ByteAt(address), 0xFF);
        }
    }
    EXPECT_GE(expected[0xFF020 - kFirstAddress], 0); // the runs either side of 0xFF021
    EXPECT_GE(expected[0xFF022 - kFirstAddress], 0);
    EXPECT_TRUE(image_->blnLinePresent[0xFF02]); // flagged through its other bytes

    // The first record: 8 bytes at 0xC0000; the second continues at 0xC0008.
    const int first[] = {0x4D, 0x27, 0x87, 0xFF, 0xDA, 0x3C, 0x08, 0xAC};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(image_->ByteAt(0xC0000 + k), first[k]);
    EXPECT_EQ(ReadS2(records_->strRecordLines[2]).address, 0xC0008u);
}

TEST_F(BuiltInImage, FlagsMarkEveryTouchedLine) {
    int flagged = 0, flaggedBelowTop = 0, flaggedTop = 0;
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        if (!image_->blnLinePresent[line]) {
            // An untouched line holds nothing but the erased value.
            for (int col = 0; col < 16; ++col)
                ASSERT_EQ(image_->intImageData[line][col], 0xFF);
            continue;
        }
        ++flagged;
        (line < 0xFF00 ? flaggedBelowTop : flaggedTop) += 1;
    }
    EXPECT_EQ(flagged, 15936);
    EXPECT_EQ(kLineCount - flagged, 448);
    EXPECT_EQ(flaggedBelowTop, 15855);
    EXPECT_EQ(flaggedTop, 81);
}

TEST_F(BuiltInImage, BlocksWithDataAreThoseTheWritersSend) {
    std::vector<std::int32_t> empty;
    int withData = 0;
    for (std::int32_t block = 0xC0000; block < 0xFF000; block += 0x400) {
        if (BlockHoldsData(block))
            ++withData;
        else
            empty.push_back(block);
    }
    EXPECT_EQ(withData, 250);
    EXPECT_EQ(empty, (std::vector<std::int32_t>{0xFE400, 0xFE800}));

    EXPECT_TRUE(BlockHoldsData(0xFF000));
    EXPECT_TRUE(BlockHoldsData(0xFF400));
    EXPECT_FALSE(BlockHoldsData(0xFF800));
    EXPECT_TRUE(BlockHoldsData(0xFFC00));
}

} // namespace
} // namespace krv9
