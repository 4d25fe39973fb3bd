// The service panel's own handlers: the port test, the checksum, file loading (drop and
// open dialog) and the two hidden ways in, the double-click reveal and the caption rule.

#include "app/FrmMain.h"

#include "device/HiddenModeWord.h"
#include "files/FileLoading.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include <array>
#include <limits>

namespace krv9 {

namespace {

// The open-file dialog is created once, as a child of the window, and keeps the name it
// has always had; the chosen file's name is kept on it as "FileName".
const QString kOpenDialogName = QStringLiteral("CommonDialog1");
const char* const kFileNameProperty = "FileName";

constexpr std::int16_t kRevealAfter = 5;

} // namespace

void FrmMain::Command2_Click() {
    RunExclusive([this] {
        Command2->setEnabled(false);
        const std::int16_t result = portTest.SendPortCommand();
        Text2->setText(QString::fromStdString(PortTest::ResultText(result)));
        Command2->setEnabled(true);
    });
}

void FrmMain::cmdCheckSum_Click() {
    // Reads the image only, without letting events run, so a device run cannot change it.
    const ChecksumOutcome outcome =
        SumAddressRange(image, txtCsStt->text().toStdString(), txtCsStp->text().toStdString());
    // Only a sum comes up under "CHECK SUM"; a range that gives none says why in an
    // error box, as the file loader's refusals do.
    if (outcome.HasSum())
        ShowBox(QString::fromStdString(outcome.Text()), QStringLiteral("CHECK SUM"), BoxIcon::None);
    else
        ShowBox(QString::fromStdString(outcome.Text()), QStringLiteral("Error"),
                BoxIcon::Exclamation);
}

void FrmMain::Text3_OLEDragDrop(const QStringList& files) {
    if (files.isEmpty()) return; // a drop of text or other data carries no file to load
    // While a device operation sends the image it must not change: the drop is refused.
    if (DeviceBusy()) return;
    Text3->setText(files.first());
    LoadFile(Text3->text());
}

void FrmMain::OpenFileByDialog() {
    if (DeviceBusy()) return; // the dialog would hold up the running operation
    ShowOpenDialog();
    const auto* dialog = findChild<QFileDialog*>(kOpenDialogName);
    Text3->setText(dialog ? dialog->property(kFileNameProperty).toString() : QString());
    LoadFile(Text3->text());
}

void FrmMain::ShowOpenDialog() {
    auto* dialog = findChild<QFileDialog*>(kOpenDialogName);
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(kOpenDialogName);
    }
    // An existing file only; the working directory is left alone. Qt's own dialog, so it
    // looks and behaves the same on every desktop.
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setNameFilters({QStringLiteral("MOT & HEX (*.mot *.hex)"),
                            QStringLiteral("Mot Files (*.mot)"),
                            QStringLiteral("Hex Files (*.hex)"), QStringLiteral("All Files (*)")});
    // A cancel keeps the name last chosen (none before the first choice).
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        dialog->setProperty(kFileNameProperty, dialog->selectedFiles().first());
}

std::uint8_t FrmMain::LoadFile(const QString& strPath) {
    std::uint8_t result = 0;
    // Refused, like a second device operation, while a device operation runs.
    RunExclusive([&] {
        setCursor(Qt::WaitCursor);
        const LoadOutcome outcome = krv9::LoadFile(image, QFile::encodeName(strPath).toStdString());
        result = outcome.Result();
        const QString text = QString::fromStdString(outcome.Text());
        if (outcome.kind == LoadOutcome::Kind::BadLine)
            ShowBox(text, QStringLiteral("Error"), BoxIcon::Exclamation);
        else if (outcome.kind == LoadOutcome::Kind::FileOpenError)
            ShowBox(text, QStringLiteral("ERROR"), BoxIcon::Critical);
        unsetCursor(); // the hourglass stays until the box has been closed
    });
    return result;
}

void FrmMain::Text1_DblClick() {
    // The count stops at the top of its 16-bit range instead of wrapping round.
    if (hiddenActivateCounter < std::numeric_limits<std::int16_t>::max()) ++hiddenActivateCounter;
    if (hiddenActivateCounter < kRevealAfter) return;
    const std::array<QWidget*, 7> reveal = {Command11,   Command8, Command9, Command10,
                                            cmdCheckSum, txtCsStt, txtCsStp};
    for (QWidget* control : reveal)
        control->setVisible(true);
}

void FrmMain::txtPinNumber_Change() {
    cmdOrvek->setText(IsHiddenModeWord(PinNumberText()) ? QStringLiteral("乙π")
                                                        : QStringLiteral("Orvek"));
}

} // namespace krv9
