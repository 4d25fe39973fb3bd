#include "app/FrmMain.h"

#include "device/QtSerialPort.h"

#include <QAction>
#include <QCloseEvent>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace krv9 {

namespace {

const QString kWindowTitle = QStringLiteral("KR-V9");

// Asked when the window is to close while a device operation runs.
const Question kCloseQuestion = {
    QStringLiteral("A device operation is running.\nClosing now can leave the device's "
                   "flash incomplete."),
    kWindowTitle,
    QStringLiteral("&Close anyway"),
    QStringLiteral("&Go on"),
};

} // namespace

// The port first: the link is built on it.
FrmMain::FrmMain(std::unique_ptr<SerialPort> serialPort, std::unique_ptr<MessageBoxes> boxes,
                 int replyWindowMs)
    // clang-format off
    : port_(serialPort ? std::move(serialPort) : std::make_unique<QtSerialPort>()),
      boxes_(boxes ? std::move(boxes) : std::make_unique<QtMessageBoxes>(this)),
      Timer1(replyWindowMs),
      link(*port_, *this, Timer1, frames),
      flash(link, *this, frames, image),
      service(link, *this, frames, image),
      portTest(link, *this) {
    // clang-format on
    setWindowTitle(kWindowTitle);
    BuildControls();
    BuildMenu();
    // The window is its menu bar over the client area and nothing more; without this the
    // toolkit widens a window this small to 200 pixels, leaving a strip beside the controls.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    WireEvents();
    Form_Load();
}

FrmMain::~FrmMain() = default;

void FrmMain::WireEvents() {
    connect(cmdOrvek, &QPushButton::clicked, this, &FrmMain::cmdOrvek_Click);
    for (std::int16_t i = 0; i < 3; ++i)
        connect(cmdMacro[i], &QPushButton::clicked, this, [this, i] { cmdMacro_Click(i); });
    const std::pair<QPushButton*, void (FrmMain::*)()> clicks[] = {
        {Command1, &FrmMain::Command1_Click},   {cmbErase, &FrmMain::cmbErase_Click},
        {cmbWrite, &FrmMain::cmbWrite_Click},   {cmbEnd, &FrmMain::cmbEnd_Click},
        {Command4, &FrmMain::Command4_Click},   {Command7, &FrmMain::Command7_Click},
        {Command6, &FrmMain::Command6_Click},   {Command5, &FrmMain::Command5_Click},
        {Command11, &FrmMain::Command11_Click}, {Command8, &FrmMain::Command8_Click},
        {Command9, &FrmMain::Command9_Click},   {Command10, &FrmMain::Command10_Click},
        {Command2, &FrmMain::Command2_Click},   {cmdCheckSum, &FrmMain::cmdCheckSum_Click},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
    connect(Text1, &DoubleClickLineEdit::doubleClicked, this, &FrmMain::Text1_DblClick);
    connect(txtPinNumber, &QLineEdit::textChanged, this, &FrmMain::txtPinNumber_Change);
    connect(Text3, &FileDropLineEdit::filesDropped, this, &FrmMain::Text3_OLEDragDrop);
}

void FrmMain::Form_Load() {
    mnuCom_Click(kFirstComPort);
    hiddenActivateCounter = 0;
    image.ClearMemoryImage();
    records.LoadFirmwareRecords1();
    records.LoadFirmwareRecords2();
    records.LoadFirmwareRecords3();
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(records.lngRecordLineCount, 0)),
                              records.strRecordLines.size());
    // The build refuses firmware with a broken record or data outside the image, so no
    // line can fail here. Should one, the program stops with the line rather than open with
    // part of the firmware in the image, which Start would write as if it were whole.
    for (std::size_t i = 0; i < count; ++i) {
        try {
            image.ParseMotLine(records.strRecordLines[i]);
        } catch (const ImageRangeError& error) {
            qFatal("Built-in firmware line %zu: %s", i + 1, error.what());
        }
        if (image.intParseError != ParseCode::Accepted)
            qFatal("Built-in firmware line %zu refused with error code %d", i + 1,
                   static_cast<int>(image.intParseError));
    }
}

void FrmMain::mnuCom_Click(std::int16_t Index) {
    for (int i = kFirstComPort; i <= kLastComPort; ++i)
        mnuCom[i]->setChecked(false);
    if (Index >= kFirstComPort && Index <= kLastComPort) mnuCom[Index]->setChecked(true);
}

std::int16_t FrmMain::GetCOM() const {
    for (std::int16_t i = kFirstComPort; i <= kLastComPort; ++i)
        if (mnuCom[i]->isChecked()) return i;
    return kNoComPort;
}

void FrmMain::Timer1_Timer() {
    Timer1.Timer1_Timer();
}

bool FrmMain::OptBpsSelected(int index) const {
    return index >= kBaud9600Button && index <= kBaud57600Button && optBPS[index]->isChecked();
}

bool FrmMain::PortOptionSelected(int index) const {
    return index >= 0 && index < 4 && port[index]->isChecked();
}

std::string FrmMain::PinNumberText() const {
    return txtPinNumber->text().toStdString();
}

void FrmMain::SetStatusText(const std::string& text) {
    Text1->setText(QString::fromStdString(text));
}

void FrmMain::SetBarValue(std::int32_t value) {
    bar->setValue(value);
}

void FrmMain::ShowBox(const QString& text, const QString& title, BoxIcon icon) {
    if (closeRequested_) return; // the window is going; nobody is there to read it
    boxes_->Show(text, title, icon);
}

void FrmMain::ShowResult(bool success, const QString& text) {
    if (success)
        ShowBox(text, QStringLiteral("OK"), BoxIcon::None);
    else
        ShowBox(text, QStringLiteral("NG"), BoxIcon::Exclamation);
}

void FrmMain::closeEvent(QCloseEvent* event) {
    if (!busy_) {
        event->accept();
        return;
    }
    // The window stays while the operation runs. A request made while the question is
    // open, or after closing was chosen, adds nothing.
    event->ignore();
    if (askingToClose_ || closeRequested_) return;
    askingToClose_ = true;
    // The reply window stands still while the user reads the question: a window that ran
    // out meanwhile would cost a try, and the reply arriving late would then be read as
    // the answer to the next frame.
    Timer1.Hold();
    const Answer answer = boxes_->Ask(kCloseQuestion);
    Timer1.Resume();
    askingToClose_ = false;
    // Closing anyway lets the operation end through its error path, which closes the
    // port; the window closes as soon as it has returned (RunExclusive). Going on leaves
    // it running: its wait goes on with the time it had left.
    if (answer == Answer::GoAhead) closeRequested_ = true;
}

} // namespace krv9
