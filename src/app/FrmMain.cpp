#include "app/FrmMain.h"

#include "device/QtSerialPort.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <algorithm>

namespace krv9 {

namespace {

// "ＭＳ Ｐゴシック" where it exists, otherwise an installed Japanese gothic face.
QFont GothicFont(qreal points) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

QFont CourierFont(qreal points) {
    QFont font;
    font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Courier New"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(points);
    return font;
}

template <typename Control>
Control* Make(QWidget* container, const char* name, const QString& text = {}) {
    auto* control = new Control(container);
    control->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<QLineEdit, Control> ||
                  std::is_base_of_v<QAbstractButton, Control> || std::is_base_of_v<QLabel, Control>)
        control->setText(text);
    return control;
}

} // namespace

FrmMain::FrmMain(std::unique_ptr<SerialPort> serialPort, std::unique_ptr<MessageBoxes> boxes,
                 int replyWindowMs)
    : Timer1(replyWindowMs),
      link(serialPort ? *serialPort : *(serialPort = std::make_unique<QtSerialPort>()), *this,
           Timer1),
      flash(link, *this, image), service(link, *this, image), portTest(link, *this),
      port_(std::move(serialPort)),
      boxes_(boxes ? std::move(boxes) : std::make_unique<QtMessageBoxes>(this)) {
    setWindowTitle(QStringLiteral("KR-V9"));
    BuildControls();
    BuildMenu();
    // The window is its menu bar over the client area and nothing more; without this the
    // toolkit widens a window this small to 200 pixels, leaving a strip beside the controls.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    WireEvents();
    Form_Load();
}

FrmMain::~FrmMain() = default;

int FrmMain::TwipsToPixels(int twips) const {
    return qRound(twips * logicalDpiX() / 1440.0);
}

void FrmMain::Place(QWidget* control, int left, int top, int width, int height) {
    control->setProperty("twips", QRect(left, top, width, height));
    control->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                         TwipsToPixels(height));
}

void FrmMain::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    setCentralWidget(client);

    // In the window's order; hidden controls stay hidden until something shows them.
    bar = Make<QProgressBar>(client, "bar");
    bar->setRange(0xC000, 0xFFFF); // the image's line numbers
    bar->setTextVisible(false);
    Place(bar, 120, 1320, 2175, 255);
    bar->hide();

    Text3 = Make<FileDropLineEdit>(client, "Text3");
    Place(Text3, 840, 960, 6615, 375);
    Text3->hide();

    cmdOrvek = Make<QPushButton>(client, "cmdOrvek", QStringLiteral("Start"));
    cmdOrvek->setFont(GothicFont(21.75));
    Place(cmdOrvek, 480, 720, 1455, 495);

    Frame2 = Make<QGroupBox>(client, "Frame2");
    Frame2->setTitle(QStringLiteral("ポートの制御"));
    Place(Frame2, 3600, 960, 2535, 1335);
    Frame2->hide();
    port[3] = Make<QRadioButton>(Frame2, "port(3)", QStringLiteral("読む"));
    Place(port[3], 240, 960, 855, 255);
    txtPinNumber = Make<QLineEdit>(Frame2, "txtPinNumber");
    Place(txtPinNumber, 1200, 240, 1095, 375);
    port[2] = Make<QRadioButton>(Frame2, "port(2)", QStringLiteral("入力"));
    Place(port[2], 240, 720, 855, 255);
    port[1] = Make<QRadioButton>(Frame2, "port(1)", QStringLiteral("H出力"));
    Place(port[1], 240, 480, 855, 255);
    port[0] = Make<QRadioButton>(Frame2, "port(0)", QStringLiteral("L出力"));
    Place(port[0], 240, 240, 855, 255);
    port[3]->setChecked(true);
    Command2 = Make<QPushButton>(Frame2, "Command2", QStringLiteral("GO"));
    Place(Command2, 1200, 720, 1095, 495);

    Frame1 = Make<QGroupBox>(client, "Frame1");
    Frame1->setTitle(QStringLiteral("baud rate"));
    Place(Frame1, 1920, 1560, 1455, 1095);
    Frame1->hide();
    optBPS[2] = Make<QRadioButton>(Frame1, "optBPS(2)", QStringLiteral("57600"));
    Place(optBPS[2], 360, 720, 855, 255);
    optBPS[1] = Make<QRadioButton>(Frame1, "optBPS(1)", QStringLiteral("38400"));
    Place(optBPS[1], 360, 480, 855, 255);
    optBPS[0] = Make<QRadioButton>(Frame1, "optBPS(0)", QStringLiteral("9600"));
    Place(optBPS[0], 360, 240, 855, 255);
    optBPS[2]->setChecked(true);

    struct Hidden {
        QWidget* control;
        int left, top, width, height;
    };
    txtCFG1 = Make<QLineEdit>(client, "txtCFG1", QStringLiteral("Text3"));
    txtCFG0 = Make<QLineEdit>(client, "txtCFG0", QStringLiteral("Text3"));
    Command11 = Make<QPushButton>(client, "Command11", QStringLiteral("Connect"));
    Command10 = Make<QPushButton>(client, "Command10", QStringLiteral("Disconnect"));
    Command9 = Make<QPushButton>(client, "Command9", QStringLiteral("Write"));
    Command8 = Make<QPushButton>(client, "Command8", QStringLiteral("Erase"));
    cmdMacro[2] = Make<QPushButton>(client, "cmdMacro(2)", QStringLiteral("マ"));
    cmdMacro[1] = Make<QPushButton>(client, "cmdMacro(1)", QStringLiteral("マ"));
    cmdMacro[0] = Make<QPushButton>(client, "cmdMacro(0)", QStringLiteral("マ"));
    Command7 = Make<QPushButton>(client, "Command7", QStringLiteral("消去"));
    Command6 = Make<QPushButton>(client, "Command6", QStringLiteral("書き込み"));
    Command5 = Make<QPushButton>(client, "Command5", QStringLiteral("切断"));
    Command4 = Make<QPushButton>(client, "Command4", QStringLiteral("接続"));
    txtCsStp = Make<QLineEdit>(client, "txtCsStp", QStringLiteral("FFFFF"));
    txtCsStt = Make<QLineEdit>(client, "txtCsStt", QStringLiteral("E0000"));
    cmdCheckSum = Make<QPushButton>(client, "cmdCheckSum", QStringLiteral("CS"));
    Text2 = Make<QLineEdit>(client, "Text2", QStringLiteral("Text2"));
    Command1 = Make<QPushButton>(client, "Command1", QStringLiteral("接続"));
    Text1 = Make<DoubleClickLineEdit>(client, "Text1");
    txtMemory = Make<QTextEdit>(client, "txtMemory");
    txtMemory->setFont(CourierFont(9.75));
    cmbEnd = Make<QPushButton>(client, "cmbEnd", QStringLiteral("切断"));
    cmbWrite = Make<QPushButton>(client, "cmbWrite", QStringLiteral("書き込み"));
    cmbErase = Make<QPushButton>(client, "cmbErase", QStringLiteral("消去"));
    const Hidden hidden[] = {
        {txtCFG1, 1200, 720, 1095, 495},     {txtCFG0, 1200, 600, 1095, 495},
        {Command11, 240, 1440, 1095, 375},   {Command10, 240, 2520, 1095, 375},
        {Command9, 240, 2160, 1095, 375},    {Command8, 240, 1800, 1095, 375},
        {cmdMacro[2], 120, 3240, 615, 615},  {cmdMacro[1], 7800, 1680, 615, 1455},
        {cmdMacro[0], 7800, 120, 615, 1455}, {Command7, 6720, 2040, 975, 375},
        {Command6, 6720, 2400, 975, 375},    {Command5, 6720, 2760, 975, 375},
        {Command4, 6720, 1680, 975, 375},    {txtCsStp, 4920, 120, 615, 495},
        {txtCsStt, 4200, 120, 615, 495},     {cmdCheckSum, 3600, 120, 495, 495},
        {Text2, 2640, 2640, 2775, 270},      {Command1, 6720, 120, 975, 375},
        {Text1, 1560, 2640, 1095, 270},      {txtMemory, 840, 3240, 6855, 4575},
        {cmbEnd, 6720, 1200, 975, 375},      {cmbWrite, 6720, 840, 975, 375},
        {cmbErase, 6720, 480, 975, 375},
    };
    for (const Hidden& h : hidden) {
        Place(h.control, h.left, h.top, h.width, h.height);
        h.control->hide();
    }

    Label1 = Make<QLabel>(client, "Label1", QStringLiteral("Ver E5.100"));
    Label1->setFont(GothicFont(14.25));
    Place(Label1, 600, 240, 1455, 375);

    // A rule from (120, 0) to (2280, 0) across the top of the client area.
    Line1 = Make<QFrame>(client, "Line1");
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Plain);
    Place(Line1, 120, 0, 2160, 15);

    Label4 = Make<QLabel>(client, "Label4", QStringLiteral("38400 / 1KB"));
    Place(Label4, 360, 2700, 1095, 255);
    Label4->hide();
}

void FrmMain::BuildMenu() {
    mnuSetting = menuBar()->addMenu(QStringLiteral("COM"));
    mnuSetting->setObjectName(QStringLiteral("mnuSetting"));
    mnuPort = mnuSetting->addMenu(QStringLiteral("COM port"));
    mnuPort->setObjectName(QStringLiteral("mnuPort"));
    for (std::int16_t i = 1; i <= 16; ++i) {
        QAction* item = mnuPort->addAction(QStringLiteral("COM%1").arg(i));
        item->setObjectName(QStringLiteral("mnuCom(%1)").arg(i));
        item->setCheckable(true);
        item->setChecked(i == 1 || i == 3); // as the window is designed; start-up keeps COM1
        connect(item, &QAction::triggered, this, [this, i] { mnuCom_Click(i); });
        mnuCom[i] = item;
    }
}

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
    mnuCom_Click(1);
    hiddenActivateCounter = 0;
    image.ClearMemoryImage();
    records.LoadFirmwareRecords1();
    records.LoadFirmwareRecords2();
    records.LoadFirmwareRecords3();
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(records.lngRecordLineCount, 0)),
                              records.strRecordLines.size());
    for (std::size_t i = 0; i < count; ++i) {
        try {
            image.ParseMotLine(records.strRecordLines[i]);
        } catch (const ImageRangeError&) {
            // The build refuses firmware with data outside the image, so this cannot
            // happen; should it, the line's remaining bytes are simply not loaded.
        }
    }
}

void FrmMain::mnuCom_Click(std::int16_t Index) {
    for (int i = 1; i <= 16; ++i)
        mnuCom[i]->setChecked(false);
    if (Index >= 1 && Index <= 16) mnuCom[Index]->setChecked(true);
}

std::int16_t FrmMain::GetCOM() const {
    for (std::int16_t i = 1; i <= 16; ++i)
        if (mnuCom[i]->isChecked()) return i;
    return 17;
}

void FrmMain::Timer1_Timer() {
    Timer1.Timer1_Timer();
}

bool FrmMain::OptBpsSelected(int index) const {
    return index >= 0 && index < 3 && optBPS[index]->isChecked();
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
    if (busy_) {
        // Let the running operation end through its error path (which closes the port);
        // the window closes as soon as it has returned.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace krv9
