// The twelve manual buttons and the full sequences of the service links 0 and 1 against the
// simulated KR-V9 in process: each button's success and failure box, its guard while the
// box is open, what went out to the device, and one device operation at a time across all
// buttons.

#include "BoxChecks.h"
#include "ScriptedWindow.h"

#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

using test::Box;
using test::Bytes;

// Long enough for a late device (60 ms per answer) to finish a long frame's two stages.
constexpr int kWindowMs = 400;

class ManualButtonsTest : public test::ScriptedWindowTest {
protected:
    ManualButtonsTest() : ScriptedWindowTest(kWindowMs) {}

    QPushButton* Button(QPushButton* FrmMain::*member) const { return window.get()->*member; }

    bool Hourglass() const { return window->cursor().shape() == Qt::WaitCursor; }

    static bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
        return bytes.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), bytes.begin());
    }
};

Bytes B(std::initializer_list<int> bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

struct ButtonCase {
    const char* name;
    QPushButton* FrmMain::*button;
    bool hourglass;
    // What the device received before, putting it into the button's link (a connect by an
    // earlier press); nullptr for the connect buttons and the line writers.
    const char* link;
    // The device's reply that makes the button fail (a krv9-sim --reply rule); nullptr for
    // the line writers, where the image decides: a cleared image is written at once, the
    // built-in one cannot be addressed by a short frame.
    const char* badReply;
    const char* successText;
    const char* failureText;
    Bytes sent; // how the one write (or the first) begins; empty: nothing is sent
};

// Every code that the operation accepts but the button does not is used as the bad reply
// where there is one (CT for a service-link connect, ED for ERASE, OK for the flash link).
const ButtonCase kButtons[] = {
    {"Command1", &FrmMain::Command1, false, nullptr, "E=CT", "Connected.", "Connect failed.",
     test::ToBytes("QX~E\r")},
    {"cmbErase", &FrmMain::cmbErase, false, "QX~E\r", "ERASE=ED", "Erased.", "Erase failed.",
     B({0x01, 0x01, 0x0D, 0x0A})},
    {"cmbWrite", &FrmMain::cmbWrite, true, nullptr, nullptr, "Write OK.", "Write failed.", {}},
    {"cmbEnd", &FrmMain::cmbEnd, false, "QX~E\r", "END=BE", "Disconnected", "Disconnect failed.",
     B({0x00, 0x00, 0x0D, 0x0A})},
    {"Command4", &FrmMain::Command4, false, nullptr, "FL=CT", "Connected.", "Connect failed.",
     test::ToBytes("FL\r")},
    {"Command7", &FrmMain::Command7, false, "FL\r", "ERASE=BE", "Erased.", "Erase failed.",
     B({'C', 'L', '~', 0x01, 0x01, 0x0D, 0x0A})},
    {"Command6",
     &FrmMain::Command6,
     true,
     nullptr,
     nullptr,
     "Write completed.",
     "Write failed.",
     {}},
    {"Command5", &FrmMain::Command5, false, "FL\r", "END=ED", "Disconnected.", "Disconnect failed.",
     B({'C', 'L', '~', 0x00, 0x00, 0x0D, 0x0A})},
    {"Command11", &FrmMain::Command11, false, nullptr, "FLASH=OK", "Connected.", "Connect failed.",
     test::ToBytes("QX~FLASH\r")},
    {"Command8", &FrmMain::Command8, false, "QX~FLASH\r", "BE=OK", "Erased.", "Erase failed.",
     B({0xFF, 0xFE, 'B', 'E'})},
    {"Command9", &FrmMain::Command9, true, "QX~FLASH\r", "PG=NG", "Write OK.", "Write failed.",
     B({0xFF, 0xFE, 'P', 'G'})},
    {"Command10", &FrmMain::Command10, false, "QX~FLASH\r", "ED=OK", "Disconnected.",
     "Disconnect failed.", B({0xFF, 0xFE, 'E', 'D'})},
};

TEST_F(ManualButtonsTest, EachButtonShowsOneBoxWithItsGuardUpWhileItIsOpen) {
    for (const ButtonCase& c : kButtons) {
        for (bool success : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (success ? ", success" : ", failure"));
            Reset(c.badReply != nullptr && !success ? QStringList{"--reply", c.badReply}
                                                    : QStringList{});
            if (c.link != nullptr) device.Exchange(std::string(c.link));
            if (c.badReply == nullptr && success) window->image.ClearMemoryImage();
            QPushButton* button = Button(c.button);

            bool checkedWhileOpen = false;
            log->whileOpen = [&](const Box&) {
                checkedWhileOpen = true;
                EXPECT_EQ(Hourglass(), c.hourglass);
                EXPECT_EQ(button->isEnabled(), c.hourglass) << "only the disable guard disables";
            };
            button->click();

            test::ExpectOneResultBox(*window, *log, success ? c.successText : c.failureText,
                                     success);
            EXPECT_TRUE(checkedWhileOpen);
            EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor) << "default pointer again";
            EXPECT_TRUE(button->isEnabled());
            EXPECT_FALSE(window->DeviceBusy());
            if (c.sent.empty()) {
                EXPECT_TRUE(port->writes.empty());
            } else {
                ASSERT_FALSE(port->writes.empty());
                EXPECT_TRUE(StartsWith(port->writes.front(), c.sent));
            }
        }
    }
}

TEST_F(ManualButtonsTest, InvokeWriteRunsTheLinkMode0Write) {
    window->image.ClearMemoryImage();
    bool hourglassWhileOpen = false;
    log->whileOpen = [&](const Box&) { hourglassWhileOpen = Hourglass(); };
    window->InvokeWrite();
    test::ExpectOneResultBox(*window, *log, "Write OK.", true);
    EXPECT_TRUE(hourglassWhileOpen);
    EXPECT_EQ(window->Text1->text(), "FEFF0");
}

// While one button's operation waits for the device, a press of any other device button
// (or of the same write button, which stays enabled) is refused and sends nothing.
TEST_F(ManualButtonsTest, PressesWhileAnOperationWaitsAreRefused) {
    struct Case {
        const char* what;
        QPushButton* FrmMain::*first;
        const char* text;
    };
    const Case cases[] = {
        {"connect of link mode 0 waiting", &FrmMain::Command1, "Connected."},
        {"flash-link write waiting", &FrmMain::Command9, "Write OK."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // One 1 KB block of data keeps the flash-link write short.
        window->image.ClearMemoryImage();
        window->image.StoreByte(0xC000, 0, 0x12);
        device.delayMs = 60; // every answer comes late: the first press is still waiting
        std::size_t writesAtOtherPresses = 0;
        bool pressed = false;
        QTimer::singleShot(10, window.get(), [&] {
            EXPECT_TRUE(window->DeviceBusy());
            writesAtOtherPresses = port->writes.size();
            for (const ButtonCase& other : kButtons)
                Button(other.button)->click();
            window->InvokeWrite();
            EXPECT_EQ(port->writes.size(), writesAtOtherPresses) << "nothing sent by them";
            EXPECT_TRUE(log->boxes.empty());
            pressed = true;
        });
        Button(c.first)->click();

        EXPECT_TRUE(pressed);
        EXPECT_GE(writesAtOtherPresses, 1u);
        test::ExpectOneResultBox(*window, *log, c.text, true);
        for (const ButtonCase& other : kButtons)
            EXPECT_TRUE(Button(other.button)->isEnabled()) << other.name;
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    }
}

// The full sequences of the service links: connect, ERASE, line writer, END. The
// built-in image cannot be written by short frames, so the sequence ends in the write
// step's failure before anything goes out; an image without data in range runs through.
TEST_F(ManualButtonsTest, FullSequencesOfLinkModes0And1) {
    struct Case {
        const char* what;
        std::int16_t index;
        bool clearImage;
        QStringList faults;
        const char* text;
        bool success;
        std::vector<Bytes> sent; // how each write begins
    };
    const Bytes connect0 = test::ToBytes("QX~E\r"), connect1 = test::ToBytes("FL\r");
    const Bytes erase0 = B({1, 1, 13, 10}), erase1 = B({'C', 'L', '~', 1, 1, 13, 10});
    const Bytes end0 = B({0, 0, 13, 10}), end1 = B({'C', 'L', '~', 0, 0, 13, 10});
    const Case cases[] = {
        {"link mode 0, built-in image", 0, false, {}, "Write failed.", false, {}},
        {"link mode 1, built-in image", 1, false, {}, "Write failed.", false, {}},
        {"link mode 0, nothing to write",
         0,
         true,
         {},
         "FLASH Memory writing completed.",
         true,
         {connect0, erase0, end0}},
        {"link mode 1, nothing to write",
         1,
         true,
         {},
         "FLASH Memory writing completed.",
         true,
         {connect1, erase1, end1}},
        {"connect answered CT", 0, true, {"--reply", "E=CT"}, "Connect failed.", false, {connect0}},
        {"ERASE answered ED",
         1,
         true,
         {"--reply", "ERASE=ED"},
         "Erase failed.",
         false,
         {connect1, erase1}},
        {"END answered BE",
         0,
         true,
         {"--reply", "END=BE"},
         "Disconnect failed.",
         false,
         {connect0, erase0, end0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(c.faults);
        if (c.clearImage) window->image.ClearMemoryImage();
        QPushButton* button = window->cmdMacro[static_cast<std::size_t>(c.index)];
        bool disabledWhileOpen = false;
        log->whileOpen = [&](const Box&) { disabledWhileOpen = !button->isEnabled(); };

        button->click();

        test::ExpectOneResultBox(*window, *log, c.text, c.success);
        EXPECT_TRUE(disabledWhileOpen);
        EXPECT_TRUE(button->isEnabled());
        ASSERT_EQ(port->writes.size(), c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_TRUE(StartsWith(port->writes[i], c.sent[i])) << "write " << i;
        if (c.success) {
            EXPECT_EQ(window->Text1->text(), "FEFF0");
        }
    }
}

} // namespace
} // namespace krv9
