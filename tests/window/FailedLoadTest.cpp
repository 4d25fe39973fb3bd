// Files that fail part-way through their load, dropped on the real window: the box that
// says so, and a Start run afterwards, against the simulated KR-V9 on a pseudo-terminal,
// that writes the image the window held before the drop.
#include "BoxChecks.h"
#include "FirmwareText.h"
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

// Each file fails part-way: two good Intel HEX segments, then a third below the image; the
// built-in firmware as a copy that broke off in the middle of a data line.
TEST_F(FailedLoadTest, StartAfterAFailedDropWritesTheImageHeldBefore) {
    const test::BrokenFirmware cut = test::CutFirmware();
    const struct {
        const char* name;
        const char* file;
        std::string contents;
        QString box;
    } cases[] = {
        {"segment below the image", "segments.hex",
         test::SegmentRecord(0xC000) + "\r\n" + test::HexRecord(0x0000, {0x01, 0x02}) + "\r\n" +
             test::SegmentRecord(0xD000) + "\r\n" + test::HexRecord(0x0010, {0x5A}) + "\r\n" +
             test::SegmentRecord(0x1000) + "\r\n" + test::HexRecord(0x0000, {0x33}) + "\r\n",
         "Error Code = 5 ; line number = 6"},
        {"firmware cut in the middle of a data line", "krv9-e5100.mot", cut.text,
         "Error Code = 3 ; line number = " + QString::number(cut.lineNumber)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartDevice();
        NewWindow();
        const MemoryImage before = window->image;

        const QString path = dir.filePath(c.file);
        std::ofstream(path.toStdString(), std::ios::binary) << c.contents;
        window->Text3_OLEDragDrop({path});
        ASSERT_TRUE(test::OneBox(*log, c.box, "Error", BoxIcon::Exclamation));
        ASSERT_TRUE(test::SameImage(window->image, before)) << "the drop changed the image";

        log->boxes.clear();
        window->cmdOrvek->click();
        test::ExpectStartRunEnded(*window, *log, "Completed.");
        sim->Stop();

        ASSERT_FALSE(test::BlocksWithData(before).empty());
        test::ExpectFlashHoldsTheImage(sim->Flash(), before);
    }
}

} // namespace
} // namespace krv9
