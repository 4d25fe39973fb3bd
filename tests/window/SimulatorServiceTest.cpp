// The manual buttons of all three links, pressed in the order a service engineer would
// press them, against the simulated KR-V9 on a pseudo-terminal.
#include "ImageFigures.h"
#include "SimWindow.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

constexpr int kWindowMs = 300;

class SimulatorServiceTest : public test::SimWindowTest {
protected:
    void Start(const QStringList& faults = {}) {
        StartDevice(faults);
        NewWindow(kWindowMs);
    }

    // Presses each button in turn and returns the text of the box each one showed.
    QStringList Press(const std::vector<QPushButton*>& buttons) {
        QStringList texts;
        for (QPushButton* button : buttons) {
            const std::size_t before = log->boxes.size();
            button->click();
            EXPECT_EQ(log->boxes.size(), before + 1) << "one box per press";
            if (log->boxes.size() > before) texts << log->boxes.back().text;
            EXPECT_FALSE(window->MSComm1().PortOpen());
        }
        return texts;
    }
};

TEST_F(SimulatorServiceTest, FlashLinkButtonsWriteTheImage) {
    Start();
    EXPECT_EQ(Press({window->Command11, window->Command8, window->Command9, window->Command10}),
              (QStringList{"Connected.", "Erased.", "Write OK.", "Disconnected."}));
    sim->Stop();
    EXPECT_EQ(sim->Units("LONG", "PG").size(),
              static_cast<qsizetype>(test::BlocksWithData(window->image).size()));
    EXPECT_EQ(sim->Units("LONG", "ED").size(), 1);
}

TEST_F(SimulatorServiceTest, ServiceLinkButtonsConnectEraseAndEnd) {
    Start();
    // Link mode 0, then link mode 1. The image's lines cannot be addressed by the short
    // data frame, so the write buttons refuse at the first line and send no data frame.
    EXPECT_EQ(Press({window->Command1, window->cmbErase, window->cmbWrite, window->cmbEnd}),
              (QStringList{"Connected.", "Erased.", "Write failed.", "Disconnected"}));
    EXPECT_EQ(Press({window->Command4, window->Command7, window->Command6, window->Command5}),
              (QStringList{"Connected.", "Erased.", "Write failed.", "Disconnected."}));
    sim->Stop();
    const QStringList shortFrames = sim->Units("SHORT");
    ASSERT_EQ(shortFrames.size(), 4);
    // SHORT <baud> <mode> <frame> <kind> <reply>: ERASE and END of each link, nothing else.
    const char* expected[][2] = {{"0", "ERASE"}, {"0", "END"}, {"1", "ERASE"}, {"1", "END"}};
    for (int i = 0; i < 4; ++i) {
        const QStringList f = shortFrames[i].split(' ');
        EXPECT_EQ(f.value(2), expected[i][0]);
        EXPECT_EQ(f.value(4), expected[i][1]);
        EXPECT_EQ(f.value(5), "OK");
    }
    EXPECT_EQ(sim->Units("CMD", "QX~E").size(), 1);
    EXPECT_EQ(sim->Units("CMD", "FL").size(), 1);
}

TEST_F(SimulatorServiceTest, RefusedRepliesEndInTheFailureBox) {
    struct Case {
        const char* name;
        QStringList faults;
        std::vector<QPushButton * FrmMain::*> buttons;
        QStringList boxes;
    };
    const Case cases[] = {
        {"flash-link entry answered OK",
         {"--reply", "FLASH=OK"},
         {&FrmMain::Command11},
         {"Connect failed."}},
        {"service-link entry answered CT",
         {"--reply", "E=CT"},
         {&FrmMain::Command1},
         {"Connect failed."}},
        {"erase answered OK",
         {"--reply", "BE=OK"},
         {&FrmMain::Command11, &FrmMain::Command8},
         {"Connected.", "Erase failed."}},
        {"end answered OK",
         {"--reply", "ED=OK"},
         {&FrmMain::Command11, &FrmMain::Command10},
         {"Connected.", "Disconnect failed."}},
        {"ERASE word answered NG",
         {"--reply", "ERASE=NG"},
         {&FrmMain::Command1, &FrmMain::cmbErase},
         {"Connected.", "Erase failed."}},
        {"silent device", {"--silent"}, {&FrmMain::Command4}, {"Connect failed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.faults);
        std::vector<QPushButton*> buttons;
        for (auto member : c.buttons)
            buttons.push_back(window.get()->*member);
        EXPECT_EQ(Press(buttons), c.boxes);
        for (const test::Box& box : log->boxes) {
            const bool success = !box.text.contains("failed");
            EXPECT_EQ(box.title, success ? "OK" : "NG");
        }
        sim->Stop();
        if (QString(c.name) == "ERASE word answered NG") {
            EXPECT_EQ(sim->Units("SHORT").size(), 10) << "the same word is sent exactly 10 times";
        }
    }
}

} // namespace
} // namespace krv9
