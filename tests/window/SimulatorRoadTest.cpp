// The Start road of the real window over a real pseudo-terminal, against the simulated
// KR-V9: what reaches the device's flash, the frames on the line and their order, the
// line speed, and how each fault of the device ends.
#include "BoxChecks.h"
#include "ScopedEnv.h"
#include "SimWindow.h"
#include "StartRoad.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

class SimulatorRoadTest : public test::SimWindowTest {
protected:
    // A run against a device with the given faults; a short reply window keeps the
    // time-outs quick (a complete exchange never comes near it).
    void Run(const QStringList& faults, int replyWindowMs = 1000, const QString& pin = {}) {
        StartDevice(faults);
        PressStart(replyWindowMs, pin);
        sim->Stop();
    }

    // Opens the window and presses Start once; the run ends before this returns.
    void PressStart(int replyWindowMs = ReplyTimer::kReplyWindowMs, const QString& pin = {}) {
        NewWindow(replyWindowMs);
        if (!pin.isEmpty()) window->txtPinNumber->setText(pin);
        QElapsedTimer clock;
        clock.start();
        window->cmdOrvek->click();
        elapsedMs = clock.elapsed();
    }

    qint64 elapsedMs = 0;
};

TEST_F(SimulatorRoadTest, StartWritesTheFirmwareByteForByte) {
    Run({}, ReplyTimer::kReplyWindowMs);
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    EXPECT_EQ(window->Text1->text(), "Completed.");
    // On the line: model check, flash link, erase, the blocks in rising order, end.
    test::ExpectWholeRoadOnTheLine(sim->LogLines(), window->image);
    test::ExpectFlashHoldsTheImage(sim->Flash(), window->image);
}

TEST_F(SimulatorRoadTest, HiddenModeWordWritesTheTopBlocksToo) {
    Run({}, ReplyTimer::kReplyWindowMs, "TORQUAL");
    test::ExpectStartRunEnded(*window, *log, "Completed.");
    test::ExpectWholeRoadOnTheLine(sim->LogLines(), window->image, true);
    test::ExpectFlashHoldsTheImage(sim->Flash(), window->image, kLastLine);
}

// The faults that the in-process tests run too (StartRoadTest), and the one only a real
// line has.
TEST_F(SimulatorRoadTest, DeviceFaultsEndInTheirBox) {
    for (const test::RoadFault& row : test::RoadFaults()) {
        SCOPED_TRACE(row.name);
        Run(row.faults);
        test::ExpectStartRunEnded(*window, *log, row.box);
        test::ExpectUnitsSeen(row, sim->LogLines(), test::BlocksWithData(window->image).size());
    }
    SCOPED_TRACE("device hangs up mid-write");
    Run({"--hangup-after", "60000"});
    test::ExpectStartRunEnded(*window, *log, "Write failed.");
    EXPECT_TRUE(sim->Units("LONG", "ED").isEmpty()) << "no end frame after a failed write";
}

TEST_F(SimulatorRoadTest, SilentDeviceTimesOutAfterTheReplyWindow) {
    Run({"--silent"}, 800);
    test::ExpectStartRunEnded(*window, *log, "Error");
    EXPECT_GE(elapsedMs, 790);
    EXPECT_LT(elapsedMs, 3000);
}

TEST_F(SimulatorRoadTest, APortThatCannotBeOpenedFailsAtOnce) {
    StartDevice();
    const test::ScopedEnv missing("KRV9_COM1", "/nonexistent/krv9-port");
    PressStart();
    EXPECT_LT(elapsedMs, 1000);
    test::ExpectStartRunEnded(*window, *log, "Error");
    sim->Stop();
    EXPECT_TRUE(sim->LogLines().isEmpty()) << "nothing may reach the device";
}

TEST_F(SimulatorRoadTest, APortHeldByAnotherProgramFailsAtOnce) {
    StartDevice();
    QProcess holder;
    holder.start(QString::fromStdString(test::HoldPortPath()), {sim->SlavePath()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");
    PressStart();
    EXPECT_LT(elapsedMs, 1000);
    test::ExpectStartRunEnded(*window, *log, "Error");
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
    sim->Stop();
    EXPECT_TRUE(sim->LogLines().isEmpty()) << "nothing may reach the device";
}

} // namespace
} // namespace krv9
