// A file that fails part-way through its load, dropped on the real window: the box that
// says so, and a Start run afterwards, against the simulated KR-V9 on a pseudo-terminal,
// that writes the image the window held before the drop.
#include "BoxRecorder.h"
#include "ImageRecords.h"
#include "SimDevice.h"

#include "app/FrmMain.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace krv9 {
namespace {

// Without the hidden-mode word a Start run writes the blocks up to line 0xFEFF and leaves
// the top 4 KB alone.
constexpr std::int32_t kLastLineOfARun = 0xFEFF;
constexpr std::int32_t kLinesPerBlock = 64;
constexpr std::int32_t kBytesPerLine = 16;

// The first lines of the 1 KB blocks that hold a flagged line, up to the last line of a run.
std::vector<std::int32_t> BlocksWithData(const MemoryImage& image) {
    std::vector<std::int32_t> blocks;
    for (std::int32_t block = kFirstLine; block <= kLastLineOfARun; block += kLinesPerBlock) {
        for (std::int32_t line = block; line < block + kLinesPerBlock; ++line) {
            if (image.blnLinePresent[line]) {
                blocks.push_back(block);
                break;
            }
        }
    }
    return blocks;
}

TEST(FailedLoadTest, StartAfterAFailedDropWritesTheImageHeldBefore) {
    test::SimDevice sim;
    ASSERT_TRUE(sim.Started()) << "krv9-sim did not start";
    auto log = std::make_shared<test::BoxLog>();
    FrmMain window(nullptr, std::make_unique<test::BoxRecorder>(log));
    window.show();
    const MemoryImage before = window.image;

    // Two good segments, then a third that lies below the image: the load fails at line 6.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("segments.hex");
    std::ofstream(path.toStdString(), std::ios::binary)
        << test::SegmentRecord(0xC000) + "\r\n" + test::HexRecord(0x0000, {0x01, 0x02}) + "\r\n" +
               test::SegmentRecord(0xD000) + "\r\n" + test::HexRecord(0x0010, {0x5A}) + "\r\n" +
               test::SegmentRecord(0x1000) + "\r\n" + test::HexRecord(0x0000, {0x33}) + "\r\n";
    window.Text3_OLEDragDrop({path});
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].text, "Error Code = 5 ; line number = 6");
    EXPECT_EQ(log->boxes[0].title, "Error");
    EXPECT_EQ(log->boxes[0].icon, BoxIcon::Exclamation);
    ASSERT_TRUE(test::SameCellsAndFlags(window.image, before)) << "the drop changed the image";

    log->boxes.clear();
    window.cmdOrvek->click();
    ASSERT_EQ(log->boxes.size(), 1u);
    EXPECT_EQ(log->boxes[0].text, "Completed.");
    sim.Stop();

    const std::vector<std::uint8_t> flash = sim.Flash();
    ASSERT_EQ(flash.size(), static_cast<std::size_t>(kLastAddress - kFirstAddress + 1));
    const std::vector<std::int32_t> blocks = BlocksWithData(before);
    ASSERT_FALSE(blocks.empty());
    for (const std::int32_t block : blocks) {
        const std::int32_t first = block * kBytesPerLine;
        for (std::int32_t a = first; a < first + kLinesPerBlock * kBytesPerLine; ++a)
            ASSERT_EQ(flash[static_cast<std::size_t>(a - kFirstAddress)], before.ByteAt(a))
                << "at " << std::hex << a;
    }
}

} // namespace
} // namespace krv9
