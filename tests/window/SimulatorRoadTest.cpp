// The Start road of the real window over a real pseudo-terminal, against the simulated
// KR-V9: what reaches the device's flash, the frames on the line and their order, the
// line speed, and how each fault of the device ends.
#include "BoxRecorder.h"
#include "SimDevice.h"

#include "app/FrmMain.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

using test::Box;

class SimulatorRoadTest : public ::testing::Test {
protected:
    // A run against a device with the given faults; a short reply window keeps the
    // time-outs quick (a complete exchange never comes near it).
    void Run(const QStringList& faults, int replyWindowMs = 1000, const QString& pin = {}) {
        StartDevice(faults);
        PressStart(replyWindowMs, pin);
        sim->Stop();
    }

    void StartDevice(const QStringList& faults = {}) {
        sim = std::make_unique<test::SimDevice>(faults);
        ASSERT_TRUE(sim->Started()) << "krv9-sim did not start";
    }

    // Opens the window and presses Start once; the run ends before this returns.
    void PressStart(int replyWindowMs = ReplyTimer::kReplyWindowMs, const QString& pin = {}) {
        log = std::make_shared<test::BoxLog>();
        window = std::make_unique<FrmMain>(nullptr, std::make_unique<test::BoxRecorder>(log),
                                           replyWindowMs);
        window->show();
        if (!pin.isEmpty()) window->txtPinNumber->setText(pin);
        QElapsedTimer clock;
        clock.start();
        window->cmdOrvek->click();
        elapsedMs = clock.elapsed();
    }

    void ExpectOneBox(const QString& text) {
        ASSERT_EQ(log->boxes.size(), 1u);
        const bool success = text == "Completed.";
        EXPECT_EQ(log->boxes[0].text, text);
        EXPECT_EQ(log->boxes[0].title, success ? "OK" : "NG");
        EXPECT_EQ(log->boxes[0].icon, success ? BoxIcon::None : BoxIcon::Exclamation);
        EXPECT_FALSE(window->MSComm1().PortOpen());
        EXPECT_TRUE(window->cmdOrvek->isEnabled());
        EXPECT_FALSE(window->bar->isVisible());
    }

    // The 1 KB blocks of the image that hold a flagged line, up to `lastLine`.
    std::vector<std::int32_t> BlocksWithData(std::int32_t lastLine) const {
        std::vector<std::int32_t> blocks;
        for (std::int32_t line = kFirstLine; line <= lastLine; line += 64) {
            bool any = false;
            for (std::int32_t l = line; l < line + 64; ++l)
                any = any || window->image.blnLinePresent[l];
            if (any) blocks.push_back(line * 16);
        }
        return blocks;
    }

    void ExpectFlashHoldsTheImage(const std::vector<std::int32_t>& blocks) {
        const std::vector<std::uint8_t> flash = sim->Flash();
        ASSERT_EQ(flash.size(), 0x40000u);
        for (std::int32_t block : blocks)
            for (std::int32_t a = block; a < block + 1024; ++a)
                ASSERT_EQ(flash[static_cast<std::size_t>(a - kFirstAddress)],
                          window->image.ByteAt(a))
                    << "at " << std::hex << a;
    }

    std::unique_ptr<test::SimDevice> sim;
    std::shared_ptr<test::BoxLog> log;
    std::unique_ptr<FrmMain> window;
    qint64 elapsedMs = 0;
};

TEST_F(SimulatorRoadTest, StartWritesTheFirmwareByteForByte) {
    Run({}, ReplyTimer::kReplyWindowMs);
    ExpectOneBox("Completed.");
    EXPECT_EQ(window->Text1->text(), "Completed.");

    const std::vector<std::int32_t> blocks = BlocksWithData(0xFEFF);
    ASSERT_EQ(blocks.size(), 250u);
    ExpectFlashHoldsTheImage(blocks);

    // On the line: model check, flash link, erase, the blocks in rising order, end.
    const QStringList lines = sim->LogLines();
    ASSERT_EQ(lines.size(), 2 + 1 + 250 + 1);
    EXPECT_EQ(lines[0], "CMD 57600 QX~KR-V9E OK");
    EXPECT_EQ(lines[1], "CMD 57600 QX~FLASH CT");
    EXPECT_EQ(lines[2],
              "LONG 57600 BE 0FEFFE,0FDFFE,0FBFFE,0F9FFE,0F7FFE,0EFFFE,0DFFFE,0CFFFE AE ok BE");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const QStringList f = lines[3 + static_cast<int>(i)].split(' ');
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(f[0] + f[1] + f[2], "LONG57600PG");
        EXPECT_EQ(f[3], QString::number(blocks[i], 16).toUpper());
        EXPECT_EQ(f[5] + f[6], "okPG");
    }
    EXPECT_EQ(lines.last(), "LONG 57600 ED - 86 ok ED");
}

TEST_F(SimulatorRoadTest, HiddenModeWordWritesTheTopBlocksToo) {
    Run({}, ReplyTimer::kReplyWindowMs, "TORQUAL");
    ExpectOneBox("Completed.");
    const QStringList erase = sim->Units("LONG", "BE");
    ASSERT_EQ(erase.size(), 1);
    EXPECT_EQ(erase[0].split(' ')[3].split(',').size(), 9);
    EXPECT_TRUE(erase[0].contains(",0FFFFE BE ok BE")) << erase[0].toStdString();
    const QStringList writes = sim->Units("LONG", "PG");
    ASSERT_EQ(writes.size(), 253);
    EXPECT_EQ(writes.last().split(' ')[3], "FFC00");
    ExpectFlashHoldsTheImage(BlocksWithData(0xFFFF));
}

TEST_F(SimulatorRoadTest, DeviceFaultsEndInTheirBox) {
    struct Case {
        const char* name;
        QStringList faults;
        QString box;
        int pgFrames; // block frames the device saw; -1: not checked
    };
    const Case cases[] = {
        {"silent device", {"--silent"}, "Error", 0},
        {"region error", {"--region-error"}, "Region error", 0},
        {"OK instead of CT", {"--reply", "FLASH=OK"}, "Connect failed.", 0},
        {"OK instead of BE", {"--reply", "BE=OK"}, "Erase failed.", 0},
        {"OK instead of ED", {"--reply", "ED=OK"}, "Disconnect failed.", 250},
        {"NG to every try of one block",
         {"--reply", "PG=NG@2", "--reply", "PG=NG@3",  "--reply", "PG=NG@4", "--reply",
          "PG=NG@5", "--reply", "PG=NG@6", "--reply",  "PG=NG@7", "--reply", "PG=NG@8",
          "--reply", "PG=NG@9", "--reply", "PG=NG@10", "--reply", "PG=NG@11"},
         "Write failed.",
         11},
        {"bad checksum seen once", {"--reply", "PG=NG@1"}, "Completed.", 251},
        // The stale bytes of the short try are collected by the next waits, so how many
        // tries it takes to get back in step depends on timing.
        {"short echo once", {"--short-echo", "PG@3"}, "Completed.", -1},
        {"device hangs up mid-write", {"--hangup-after", "60000"}, "Write failed.", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.faults);
        ExpectOneBox(c.box);
        if (c.pgFrames >= 0) {
            EXPECT_EQ(sim->Units("LONG", "PG").size(), c.pgFrames);
        }
        if (c.box == "Write failed.") {
            EXPECT_TRUE(sim->Units("LONG", "ED").isEmpty()) << "no end frame after a failed write";
        }
    }
}

TEST_F(SimulatorRoadTest, SilentDeviceTimesOutAfterTheReplyWindow) {
    Run({"--silent"}, 800);
    ExpectOneBox("Error");
    EXPECT_GE(elapsedMs, 790);
    EXPECT_LT(elapsedMs, 3000);
}

TEST_F(SimulatorRoadTest, APortThatCannotBeOpenedFailsAtOnce) {
    StartDevice();
    qputenv("KRV9_COM1", "/nonexistent/krv9-port");
    PressStart();
    EXPECT_LT(elapsedMs, 1000);
    ExpectOneBox("Error");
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
    ExpectOneBox("Error");
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
    sim->Stop();
    EXPECT_TRUE(sim->LogLines().isEmpty()) << "nothing may reach the device";
}

} // namespace
} // namespace krv9
