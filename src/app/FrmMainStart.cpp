// The Start road: model and region check, then the flash-link sequence, with the
// progress bar shown and the button disabled from the press until the result box closes.
// Also the full sequences of the service links 0 and 1.

#include "app/FrmMain.h"

#include <QProgressBar>
#include <QPushButton>

namespace krv9 {

namespace {

// What each step of a sequence must return to count as success.
constexpr std::int16_t kModelOk = 0;
constexpr std::int16_t kModelRegionError = 13;
constexpr std::int16_t kConnectedFlashLink = 3; // "CT"
constexpr std::int16_t kConnectedServiceLink = 0; // "OK"
constexpr std::int16_t kErased = 4;               // "BE"
constexpr std::int16_t kEnded = 2;                // "ED"

} // namespace

void FrmMain::cmdOrvek_Click() {
    RunExclusive([this] {
        cmdOrvek->setEnabled(false);
        bar->setValue(bar->minimum());
        bar->setVisible(true);

        const std::int16_t r = flash.CheckDeviceModel();
        if (r == kModelOk)
            RunMacroSequence(2);
        else if (r == kModelRegionError)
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

void FrmMain::RunMacroSequence(std::int16_t Index) {
    if (Index < 0 || Index > 2) return;
    cmdMacro[Index]->setEnabled(false);
    if (Index == kLinkMode2) {
        if (flash.ConnectDevice(kLinkMode2) != kConnectedFlashLink)
            ShowResult(false, QStringLiteral("Connect failed."));
        else if (flash.EraseFlashBlocks() != kErased)
            ShowResult(false, QStringLiteral("Erase failed."));
        else if (flash.WriteFlashBlocks() != 0)
            ShowResult(false, QStringLiteral("Write failed."));
        else if (flash.EndFlashSession() != kEnded)
            ShowResult(false, QStringLiteral("Disconnect failed."));
        else {
            ShowResult(true, QStringLiteral("Completed."));
            Text1->setText(QStringLiteral("Completed."));
        }
    } else {
        if (flash.ConnectDevice(Index) != kConnectedServiceLink)
            ShowResult(false, QStringLiteral("Connect failed."));
        else if (service.SendCommandWord("ERASE", Index, 0) != 0)
            ShowResult(false, QStringLiteral("Erase failed."));
        else if (service.WriteFlashImage(Index) != 0)
            ShowResult(false, QStringLiteral("Write failed."));
        else if (service.SendCommandWord("END", Index, 0) != 0)
            ShowResult(false, QStringLiteral("Disconnect failed."));
        else
            ShowResult(true, QStringLiteral("FLASH Memory writing completed."));
    }
    cmdMacro[Index]->setEnabled(true);
}

} // namespace krv9
