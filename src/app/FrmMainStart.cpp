// The Start road: model and region check, then the flash-link sequence, with the
// progress bar shown and the button disabled from the press until the result box closes.
// Also the full sequences of the service links 0 and 1, which refuse up front an image
// they could not write.

#include "app/FrmMain.h"

#include "device/Replies.h"

#include <QProgressBar>
#include <QPushButton>

namespace krv9 {

void FrmMain::cmdOrvek_Click() {
    RunExclusive([this] {
        cmdOrvek->setEnabled(false);
        bar->setValue(bar->minimum());
        bar->setVisible(true);

        const std::int16_t r = flash.CheckDeviceModel();
        if (r == kReplyOK)
            RunMacroSequence(kLinkMode2);
        else if (r == kFramedRE)
            ShowResult(false, QStringLiteral("Region error"));
        else
            ShowResult(false, QStringLiteral("Error"));

        bar->setVisible(false);
        cmdOrvek->setEnabled(true);
    });
}

void FrmMain::cmdMacro_Click(std::int16_t Index) {
    RunExclusive([this, Index] { RunMacroSequence(Index); });
}

// Each step needs its one reply code; any other result is a failure, also one that the
// operation itself accepts (an "OK" to the flash-link entry, say).
void FrmMain::RunMacroSequence(std::int16_t Index) {
    if (Index < kLinkMode0 || Index > kLinkMode2) return;
    cmdMacro[Index]->setEnabled(false);
    if (Index == kLinkMode2) {
        if (flash.ConnectDevice(kLinkMode2) != kReplyCT)
            ShowResult(false, QStringLiteral("Connect failed."));
        else if (flash.EraseFlashBlocks() != kReplyBE)
            ShowResult(false, QStringLiteral("Erase failed."));
        else if (flash.WriteFlashBlocks() != 0)
            ShowResult(false, QStringLiteral("Write failed."));
        else if (flash.EndFlashSession() != kReplyED)
            ShowResult(false, QStringLiteral("Disconnect failed."));
        else {
            ShowResult(true, QStringLiteral("Completed."));
            Text1->setText(QStringLiteral("Completed."));
        }
    } else {
        // An image the line writer cannot send would fail only after ERASE had emptied
        // the device: such a run ends in the write step's failure before anything is sent.
        if (!service.CanFrameImage())
            ShowResult(false, QStringLiteral("Write failed."));
        else if (flash.ConnectDevice(Index) != kReplyOK)
            ShowResult(false, QStringLiteral("Connect failed."));
        else if (service.SendCommandWord(kEraseWordName, Index, 0) != 0)
            ShowResult(false, QStringLiteral("Erase failed."));
        else if (service.WriteFlashImage(Index) != 0)
            ShowResult(false, QStringLiteral("Write failed."));
        else if (service.SendCommandWord(kEndWordName, Index, 0) != 0)
            ShowResult(false, QStringLiteral("Disconnect failed."));
        else
            ShowResult(true, QStringLiteral("FLASH Memory writing completed."));
    }
    cmdMacro[Index]->setEnabled(true);
}

} // namespace krv9
