// One press of "Start" against the simulated KR-V9 in process: the one result box, the bar
// and the button around it, the frames in order, and every way the road can end early.
#include "StartRoad.h"
#include "BoxChecks.h"
#include "ImageFigures.h"
#include "ScriptedWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

using test::Box;
using test::Bytes;

constexpr int kWindowMs = 150;

class StartRoadTest : public test::ScriptedWindowTest {
protected:
    StartRoadTest() : ScriptedWindowTest(kWindowMs) {}
};

TEST_F(StartRoadTest, FullRunShowsCompletedOnceWithTheBarUpUntilTheBoxCloses) {
    bool checkedWhileOpen = false;
    log->whileOpen = [&](const Box&) {
        EXPECT_TRUE(window->bar->isVisible());
        EXPECT_FALSE(window->cmdOrvek->isEnabled());
        EXPECT_NE(window->Text1->text(), "Completed.") << "set only after the box is closed";
        checkedWhileOpen = true;
    };
    window->cmdOrvek->click();
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    EXPECT_TRUE(checkedWhileOpen);
    EXPECT_EQ(window->Text1->text(), "Completed.");

    // Model check, flash link, then the frames: one erase, a block for each block with
    // data (blocks without data are skipped), one end.
    test::ExpectWholeRoadOnTheLine(device.LogLines(), window->image);
    // Every byte sent is the image's, and the device's flash holds it.
    for (const Bytes& f : device.Frames("PG")) {
        const std::int32_t first = ((f[4] << 16) | (f[5] << 8)) / 16;
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(f[7 + i], window->image.intImageData[first + i / 16][i % 16]);
    }
    test::ExpectFlashHoldsTheImage(device.Flash(), window->image);
    EXPECT_EQ(port->Settings(), "57600,n,8,1");
}

// The bar is the run's only feedback: it starts from its minimum at the press (also after
// an earlier run left it at its end), stands at each block's first line as the block is
// written, and ends at the last block below the top 4 KB.
TEST_F(StartRoadTest, BarFollowsTheBlocksFromTheFirstLineToTheLastNormalBlock) {
    window->cmdOrvek->click(); // an earlier run
    ASSERT_TRUE(test::OneResultBox(*log, "Completed.", true));
    log->boxes.clear();
    device.Reset();

    int atModelCheck = -1;
    std::vector<std::int32_t> atBlocks;
    device.onUnit = [&](const test::SimulatedKrv9::Unit& unit) {
        if (unit.log.startsWith("CMD 57600 QX~KR-V9E")) atModelCheck = window->bar->value();
        if (unit.log.startsWith("LONG 57600 PG")) atBlocks.push_back(window->bar->value());
    };
    int atBox = -1;
    log->whileOpen = [&](const Box&) { atBox = window->bar->value(); };
    window->cmdOrvek->click();

    test::ExpectStartRunEnded(*window, *log, "Completed.");
    EXPECT_EQ(window->bar->minimum(), kFirstLine);
    EXPECT_EQ(atModelCheck, kFirstLine);
    EXPECT_EQ(atBlocks, test::BlocksWithData(window->image));
    EXPECT_EQ(atBox, test::kLastNormalBlockLine);
}

// The faults that the pseudo-terminal tests run too (SimulatorRoadTest).
TEST_F(StartRoadTest, EachFailureEndsInItsOwnBox) {
    for (const test::RoadFault& row : test::RoadFaults()) {
        SCOPED_TRACE(row.name);
        Reset(row.faults);
        window->cmdOrvek->click();
        const bool success = row.box == "Completed.";
        test::ExpectStartRunEnded(*window, *log, row.box);
        test::ExpectUnitsSeen(row, device.LogLines(), test::BlocksWithData(window->image).size());
        EXPECT_EQ(window->Text1->text() == "Completed.", success);
    }
}

TEST_F(StartRoadTest, AnImageWithoutDataStillEndsTheLink) {
    window->image.ClearMemoryImage();
    window->cmdOrvek->click();
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    EXPECT_TRUE(device.Frames("PG").empty());
    EXPECT_EQ(device.Frames("ED").size(), 1u);
}

TEST_F(StartRoadTest, HiddenModeWordWidensEraseAndWrite) {
    window->txtPinNumber->setText("TORQUAL");
    window->cmdOrvek->click();
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    const auto erase = device.Frames("BE");
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(Bytes(erase[0].begin() + 36, erase[0].begin() + 40), (Bytes{0, 0x0F, 0xFF, 0xFE}));
    test::ExpectWholeRoadOnTheLine(device.LogLines(), window->image, true);
    test::ExpectFlashHoldsTheImage(device.Flash(), window->image, kLastLine);
}

TEST_F(StartRoadTest, PortChosenMidRunAppliesFromTheNextOpening) {
    // The user picks COM5 while the erase frame is on its way.
    device.onUnit = [this](const test::SimulatedKrv9::Unit& unit) {
        if (unit.log.startsWith("LONG 57600 BE")) window->mnuCom[5]->trigger();
    };
    window->cmdOrvek->click();
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    EXPECT_EQ(port->openedPorts, (std::vector<std::int16_t>{1, 1, 1, 5, 5}));
}

TEST_F(StartRoadTest, APressDuringARunIsRefused) {
    int nestedPresses = 0;
    device.onUnit = [&](const test::SimulatedKrv9::Unit& unit) {
        if (unit.log.startsWith("CMD 57600 QX~KR-V9E")) {
            // The button is disabled; even a direct second call must not start a run.
            window->cmdOrvek_Click();
            window->cmdMacro_Click(2);
            ++nestedPresses;
        }
    };
    window->cmdOrvek->click();
    EXPECT_EQ(nestedPresses, 1);
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    EXPECT_EQ(device.Units("CMD", "QX~KR-V9E").size(), 1);
    EXPECT_EQ(device.Units("CMD", "QX~FLASH").size(), 1);
}

TEST_F(StartRoadTest, ClosingTheWindowDuringAWaitEndsTheRunAndClosesThePort) {
    Reset({"--reply", "MODEL=NONE"}); // the device never answers
    QTimer::singleShot(30, window.get(), [this] { window->close(); });
    QElapsedTimer clock;
    clock.start();
    window->cmdOrvek->click();
    EXPECT_LT(clock.elapsed(), kWindowMs);
    EXPECT_TRUE(log->boxes.empty()) << "nobody is left to read a box";
    EXPECT_FALSE(port->PortOpen());
    EXPECT_EQ(port->opens, port->closes);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace krv9
