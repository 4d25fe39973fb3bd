// A file that fails part-way through its load, dropped on the real window: the box that
// says so, and a Start run afterwards, against the simulated KR-V9 on a pseudo-terminal,
// that writes the image the window held before the drop.
#include "BoxChecks.h"
#include "ImageFigures.h"
#include "Records.h"
#include "SimWindow.h"
#include "StartRoad.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace krv9 {
namespace {

class FailedLoadTest : public test::SimWindowTest {};

TEST_F(FailedLoadTest, StartAfterAFailedDropWritesTheImageHeldBefore) {
    StartDevice();
    NewWindow();
    const MemoryImage before = window->image;

    // Two good segments, then a third that lies below the image: the load fails at line 6.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("segments.hex");
    std::ofstream(path.toStdString(), std::ios::binary)
        << test::SegmentRecord(0xC000) + "\r\n" + test::HexRecord(0x0000, {0x01, 0x02}) + "\r\n" +
               test::SegmentRecord(0xD000) + "\r\n" + test::HexRecord(0x0010, {0x5A}) + "\r\n" +
               test::SegmentRecord(0x1000) + "\r\n" + test::HexRecord(0x0000, {0x33}) + "\r\n";
    window->Text3_OLEDragDrop({path});
    ASSERT_TRUE(
        test::OneBox(*log, "Error Code = 5 ; line number = 6", "Error", BoxIcon::Exclamation));
    ASSERT_TRUE(test::SameImage(window->image, before)) << "the drop changed the image";

    log->boxes.clear();
    window->cmdOrvek->click();
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    sim->Stop();

    ASSERT_FALSE(test::BlocksWithData(before).empty());
    test::ExpectFlashHoldsTheImage(sim->Flash(), before);
}

} // namespace
} // namespace krv9
