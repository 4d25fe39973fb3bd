// One press of "Start" against a scripted KR-V9: the one result box, the bar and the
// button around it, the frames in order, and every way the road can end early.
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

    void ExpectOneBox(const QString& text, bool success) {
        ASSERT_EQ(log->boxes.size(), 1u);
        const Box& box = log->boxes[0];
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.title, success ? "OK" : "NG");
        EXPECT_EQ(box.icon, success ? BoxIcon::None : BoxIcon::Exclamation);
        EXPECT_FALSE(port->PortOpen());
        EXPECT_FALSE(window->bar->isVisible());
        EXPECT_TRUE(window->cmdOrvek->isEnabled());
    }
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
    ExpectOneBox("Completed.", true);
    EXPECT_TRUE(checkedWhileOpen);
    EXPECT_EQ(window->Text1->text(), "Completed.");

    // Model check, flash link, then the frames: one erase, 250 blocks, one end.
    EXPECT_EQ(device.textCommands, (std::vector<std::string>{"QX~KR-V9E", "QX~FLASH"}));
    ASSERT_EQ(device.longFrames.size(), 252u);
    EXPECT_EQ(device.longFrames.front()[2], 'B');
    EXPECT_EQ(device.longFrames.back()[2], 'E');
    const auto blocks = device.Frames("PG");
    ASSERT_EQ(blocks.size(), 250u);
    // The two blocks without data (0xFE400 and 0xFE800) are skipped.
    for (const Bytes& f : blocks) {
        const int address = (f[4] << 16) | (f[5] << 8) | f[6];
        EXPECT_NE(address, 0xFE400);
        EXPECT_NE(address, 0xFE800);
        EXPECT_LE(address, 0xFEC00);
    }
    // Every byte sent is the image's.
    for (const Bytes& f : blocks) {
        const std::int32_t first = ((f[4] << 16) | (f[5] << 8)) / 16;
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(f[7 + i], window->image.intImageData[first + i / 16][i % 16]);
    }
    EXPECT_EQ(port->Settings(), "57600,n,8,1");
}

TEST_F(StartRoadTest, EachFailureEndsInItsOwnBox) {
    struct Case {
        const char* name;
        std::string kind;
        std::string reply;
        QString box;
        std::size_t longFrames; // sent before the road stopped
    };
    const Case cases[] = {
        {"region error", "MODEL", "RE", "Region error", 0},
        {"wrong model answer", "MODEL", "NG", "Error", 0},
        {"silent model check", "MODEL", "", "Error", 0},
        {"OK instead of CT", "FLASH", "OK", "Connect failed.", 0},
        {"OK instead of BE", "BE", "OK", "Erase failed.", 1},
        {"NG to every erase", "BE", "NG", "Erase failed.", 3},
        {"NG to every block", "PG", "NG", "Write failed.", 1 + 10},
        {"OK instead of ED", "ED", "OK", "Disconnect failed.", 1 + 250 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->boxes.clear();
        device = test::ScriptedKrv9{};
        device.replies[c.kind] = c.reply;
        window->cmdOrvek->click();
        ExpectOneBox(c.box, false);
        EXPECT_EQ(device.longFrames.size(), c.longFrames);
        EXPECT_NE(window->Text1->text(), "Completed.");
        if (c.kind == "MODEL") {
            EXPECT_EQ(device.textCommands.size(), 1u) << "nothing after the model check";
        }
    }
}

TEST_F(StartRoadTest, AnImageWithoutDataStillEndsTheLink) {
    window->image.ClearMemoryImage();
    window->cmdOrvek->click();
    ExpectOneBox("Completed.", true);
    EXPECT_TRUE(device.Frames("PG").empty());
    EXPECT_EQ(device.Frames("ED").size(), 1u);
}

TEST_F(StartRoadTest, HiddenModeWordWidensEraseAndWrite) {
    window->txtPinNumber->setText("TORQUAL");
    window->cmdOrvek->click();
    ExpectOneBox("Completed.", true);
    const auto erase = device.Frames("BE");
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(Bytes(erase[0].begin() + 36, erase[0].begin() + 40), (Bytes{0, 0x0F, 0xFF, 0xFE}));
    const auto blocks = device.Frames("PG");
    ASSERT_EQ(blocks.size(), 253u);
    EXPECT_EQ(Bytes(blocks.back().begin() + 4, blocks.back().begin() + 7),
              (Bytes{0x0F, 0xFC, 0x00}));
}

TEST_F(StartRoadTest, PortChosenMidRunAppliesFromTheNextOpening) {
    // The user picks COM5 while the erase frame is on its way.
    device.replyFor = [this](const std::string& kind, int) -> std::string {
        if (kind == "BE") window->mnuCom[5]->trigger();
        return "\x01";
    };
    window->cmdOrvek->click();
    ExpectOneBox("Completed.", true);
    EXPECT_EQ(port->openedPorts, (std::vector<std::int16_t>{1, 1, 1, 5, 5}));
}

TEST_F(StartRoadTest, APressDuringARunIsRefused) {
    int nestedPresses = 0;
    device.replyFor = [&](const std::string& kind, int) -> std::string {
        if (kind == "MODEL") {
            // The button is disabled; even a direct second call must not start a run.
            window->cmdOrvek_Click();
            window->cmdMacro_Click(2);
            ++nestedPresses;
        }
        return "\x01";
    };
    window->cmdOrvek->click();
    EXPECT_EQ(nestedPresses, 1);
    ExpectOneBox("Completed.", true);
    EXPECT_EQ(device.counts["MODEL"], 1);
    EXPECT_EQ(device.counts["FLASH"], 1);
}

TEST_F(StartRoadTest, ClosingTheWindowDuringAWaitEndsTheRunAndClosesThePort) {
    device.replies["MODEL"] = ""; // the device never answers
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
