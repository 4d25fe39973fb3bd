// The manual buttons of the service panel: one device operation each, for each of the
// three link modes, reported in one result box. A button disables itself while it runs;
// the three write buttons show the hourglass instead. Only one device operation runs at
// a time: a press while another waits for the device is ignored.

#include "app/FrmMain.h"

#include "device/Replies.h"

#include <QPushButton>

namespace krv9 {

namespace {

constexpr bool kDisable = false;
constexpr bool kHourglass = true;

} // namespace

template <typename Operation>
void FrmMain::RunManualButton(QPushButton* button, bool hourglass, std::int16_t successCode,
                              const char* successText, const char* failureText,
                              Operation&& operation) {
    RunExclusive([&] {
        if (hourglass)
            setCursor(Qt::WaitCursor);
        else
            button->setEnabled(false);
        // Only the one code counts, also where the operation itself accepts others.
        const bool success = operation() == successCode;
        ShowResult(success, QString::fromUtf8(success ? successText : failureText));
        // The guard stays up until the box has been closed.
        if (hourglass)
            unsetCursor();
        else
            button->setEnabled(true);
    });
}

// Link mode 0.
void FrmMain::Command1_Click() {
    RunManualButton(Command1, kDisable, kReplyOK, "Connected.", "Connect failed.",
                    [this] { return flash.ConnectDevice(kLinkMode0); });
}
void FrmMain::cmbErase_Click() {
    RunManualButton(cmbErase, kDisable, kReplyOK, "Erased.", "Erase failed.",
                    [this] { return service.SendCommandWord(kEraseWordName, kLinkMode0, 0); });
}
void FrmMain::cmbWrite_Click() {
    RunManualButton(cmbWrite, kHourglass, kReplyOK, "Write OK.", "Write failed.",
                    [this] { return service.WriteFlashImage(kLinkMode0); });
}
void FrmMain::cmbEnd_Click() {
    RunManualButton(cmbEnd, kDisable, kReplyOK, "Disconnected", "Disconnect failed.",
                    [this] { return service.SendCommandWord(kEndWordName, kLinkMode0, 0); });
}

// Link mode 1.
void FrmMain::Command4_Click() {
    RunManualButton(Command4, kDisable, kReplyOK, "Connected.", "Connect failed.",
                    [this] { return flash.ConnectDevice(kLinkMode1); });
}
void FrmMain::Command7_Click() {
    RunManualButton(Command7, kDisable, kReplyOK, "Erased.", "Erase failed.",
                    [this] { return service.SendCommandWord(kEraseWordName, kLinkMode1, 0); });
}
void FrmMain::Command6_Click() {
    RunManualButton(Command6, kHourglass, kReplyOK, "Write completed.", "Write failed.",
                    [this] { return service.WriteFlashImage(kLinkMode1); });
}
void FrmMain::Command5_Click() {
    RunManualButton(Command5, kDisable, kReplyOK, "Disconnected.", "Disconnect failed.",
                    [this] { return service.SendCommandWord(kEndWordName, kLinkMode1, 0); });
}

// Link mode 2, the flash link.
void FrmMain::Command11_Click() {
    RunManualButton(Command11, kDisable, kReplyCT, "Connected.", "Connect failed.",
                    [this] { return flash.ConnectDevice(kLinkMode2); });
}
void FrmMain::Command8_Click() {
    RunManualButton(Command8, kDisable, kReplyBE, "Erased.", "Erase failed.",
                    [this] { return flash.EraseFlashBlocks(); });
}
void FrmMain::Command9_Click() {
    RunManualButton(Command9, kHourglass, kReplyOK, "Write OK.", "Write failed.",
                    [this] { return flash.WriteFlashBlocks(); });
}
void FrmMain::Command10_Click() {
    RunManualButton(Command10, kDisable, kReplyED, "Disconnected.", "Disconnect failed.",
                    [this] { return flash.EndFlashSession(); });
}

// Runs the link-mode-0 write as if its button had been pressed.
void FrmMain::InvokeWrite() {
    cmbWrite_Click();
}

} // namespace krv9
