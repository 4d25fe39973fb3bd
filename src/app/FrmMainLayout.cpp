// The window's controls as one table (name, kind, container, text, place in twips,
// visibility, font), and its menu. Each control ends up in the member of the same name.

#include "app/FrmMain.h"

#include <QAction>
#include <QFont>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <type_traits>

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

enum class Face { Default, Gothic, Courier };

struct Typeface {
    Face face = Face::Default; // Default: the window's own font
    qreal points = 0;
};

enum class AtStart { Shown, Hidden };

// A control's kind is the class of the member that keeps it: Keep<&FrmMain::bar> makes a
// QProgressBar inside the container and stores it in `bar`; KeepAt does so for one
// element of a control array. The container owns the control, as Qt parents do.
using Maker = QWidget* (*)(FrmMain& window, QWidget* container);

template <auto member> QWidget* Keep(FrmMain& window, QWidget* container) {
    auto& slot = window.*member;
    slot = new std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>(container);
    return slot;
}

template <auto member, std::size_t index> QWidget* KeepAt(FrmMain& window, QWidget* container) {
    auto& slot = (window.*member)[index];
    slot = new std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>(container);
    return slot;
}

struct ControlRow {
    const char* name;
    Maker kind;
    const char* container; // a frame built earlier in the table; nullptr: the client area
    const char* text;      // caption or text, UTF-8
    int left, top, width, height;
    AtStart atStart; // a control in a hidden frame is not hidden itself
    Typeface font;
};

constexpr auto kShown = AtStart::Shown;
constexpr auto kHidden = AtStart::Hidden;
constexpr const char* kClient = nullptr;
constexpr Typeface Gothic(qreal points) {
    return {Face::Gothic, points};
}
constexpr Typeface Courier(qreal points) {
    return {Face::Courier, points};
}

// In the window's order, which is also the order of the keyboard focus. Each row: name,
// kind, container, text, left, top, width, height (twips), at start, font ({}: the
// window's own font).
const ControlRow kControls[] = {
    // clang-format off
    {"bar",          Keep<&FrmMain::bar>,           kClient,  "",              120, 1320, 2175,  255, kHidden, {}},
    {"Text3",        Keep<&FrmMain::Text3>,         kClient,  "",              840,  960, 6615,  375, kHidden, {}},
    {"cmdOrvek",     Keep<&FrmMain::cmdOrvek>,      kClient,  "Start",         480,  720, 1455,  495, kShown,  Gothic(21.75)},
    {"Frame2",       Keep<&FrmMain::Frame2>,        kClient,  "ポートの制御", 3600,  960, 2535, 1335, kHidden, {}},
    {"port(3)",      KeepAt<&FrmMain::port, 3>,     "Frame2", "読む",          240,  960,  855,  255, kShown,  {}},
    {"txtPinNumber", Keep<&FrmMain::txtPinNumber>,  "Frame2", "",             1200,  240, 1095,  375, kShown,  {}},
    {"port(2)",      KeepAt<&FrmMain::port, 2>,     "Frame2", "入力",          240,  720,  855,  255, kShown,  {}},
    {"port(1)",      KeepAt<&FrmMain::port, 1>,     "Frame2", "H出力",         240,  480,  855,  255, kShown,  {}},
    {"port(0)",      KeepAt<&FrmMain::port, 0>,     "Frame2", "L出力",         240,  240,  855,  255, kShown,  {}},
    {"Command2",     Keep<&FrmMain::Command2>,      "Frame2", "GO",           1200,  720, 1095,  495, kShown,  {}},
    {"Frame1",       Keep<&FrmMain::Frame1>,        kClient,  "baud rate",    1920, 1560, 1455, 1095, kHidden, {}},
    {"optBPS(2)",    KeepAt<&FrmMain::optBPS, 2>,   "Frame1", "57600",         360,  720,  855,  255, kShown,  {}},
    {"optBPS(1)",    KeepAt<&FrmMain::optBPS, 1>,   "Frame1", "38400",         360,  480,  855,  255, kShown,  {}},
    {"optBPS(0)",    KeepAt<&FrmMain::optBPS, 0>,   "Frame1", "9600",          360,  240,  855,  255, kShown,  {}},
    {"txtCFG1",      Keep<&FrmMain::txtCFG1>,       kClient,  "Text3",        1200,  720, 1095,  495, kHidden, {}},
    {"txtCFG0",      Keep<&FrmMain::txtCFG0>,       kClient,  "Text3",        1200,  600, 1095,  495, kHidden, {}},
    {"Command11",    Keep<&FrmMain::Command11>,     kClient,  "Connect",       240, 1440, 1095,  375, kHidden, {}},
    {"Command10",    Keep<&FrmMain::Command10>,     kClient,  "Disconnect",    240, 2520, 1095,  375, kHidden, {}},
    {"Command9",     Keep<&FrmMain::Command9>,      kClient,  "Write",         240, 2160, 1095,  375, kHidden, {}},
    {"Command8",     Keep<&FrmMain::Command8>,      kClient,  "Erase",         240, 1800, 1095,  375, kHidden, {}},
    {"cmdMacro(2)",  KeepAt<&FrmMain::cmdMacro, 2>, kClient,  "マ",            120, 3240,  615,  615, kHidden, {}},
    {"cmdMacro(1)",  KeepAt<&FrmMain::cmdMacro, 1>, kClient,  "マ",           7800, 1680,  615, 1455, kHidden, {}},
    {"cmdMacro(0)",  KeepAt<&FrmMain::cmdMacro, 0>, kClient,  "マ",           7800,  120,  615, 1455, kHidden, {}},
    {"Command7",     Keep<&FrmMain::Command7>,      kClient,  "消去",         6720, 2040,  975,  375, kHidden, {}},
    {"Command6",     Keep<&FrmMain::Command6>,      kClient,  "書き込み",     6720, 2400,  975,  375, kHidden, {}},
    {"Command5",     Keep<&FrmMain::Command5>,      kClient,  "切断",         6720, 2760,  975,  375, kHidden, {}},
    {"Command4",     Keep<&FrmMain::Command4>,      kClient,  "接続",         6720, 1680,  975,  375, kHidden, {}},
    {"txtCsStp",     Keep<&FrmMain::txtCsStp>,      kClient,  "FFFFF",        4920,  120,  615,  495, kHidden, {}},
    {"txtCsStt",     Keep<&FrmMain::txtCsStt>,      kClient,  "E0000",        4200,  120,  615,  495, kHidden, {}},
    {"cmdCheckSum",  Keep<&FrmMain::cmdCheckSum>,   kClient,  "CS",           3600,  120,  495,  495, kHidden, {}},
    {"Text2",        Keep<&FrmMain::Text2>,         kClient,  "Text2",        2640, 2640, 2775,  270, kHidden, {}},
    {"Command1",     Keep<&FrmMain::Command1>,      kClient,  "接続",         6720,  120,  975,  375, kHidden, {}},
    {"Text1",        Keep<&FrmMain::Text1>,         kClient,  "",             1560, 2640, 1095,  270, kHidden, {}},
    {"txtMemory",    Keep<&FrmMain::txtMemory>,     kClient,  "",              840, 3240, 6855, 4575, kHidden, Courier(9.75)},
    {"cmbEnd",       Keep<&FrmMain::cmbEnd>,        kClient,  "切断",         6720, 1200,  975,  375, kHidden, {}},
    {"cmbWrite",     Keep<&FrmMain::cmbWrite>,      kClient,  "書き込み",     6720,  840,  975,  375, kHidden, {}},
    {"cmbErase",     Keep<&FrmMain::cmbErase>,      kClient,  "消去",         6720,  480,  975,  375, kHidden, {}},
    {"Label1",       Keep<&FrmMain::Label1>,        kClient,  "Ver E5.100",    600,  240, 1455,  375, kShown,  Gothic(14.25)},
    // The rule from (120, 0) to (2280, 0) across the top of the client area, a pixel high.
    {"Line1",        Keep<&FrmMain::Line1>,         kClient,  "",              120,    0, 2160,   15, kShown,  {}},
    {"Label4",       Keep<&FrmMain::Label4>,        kClient,  "38400 / 1KB",   360, 2700, 1095,  255, kHidden, {}},
    // clang-format on
};

void SetCaption(QWidget* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* frame = qobject_cast<QGroupBox*>(control))
        frame->setTitle(text);
    else if (auto* memo = qobject_cast<QTextEdit*>(control))
        memo->setPlainText(text);
}

void SetFont(QWidget* control, const Typeface& typeface) {
    if (typeface.face == Face::Gothic) control->setFont(GothicFont(typeface.points));
    if (typeface.face == Face::Courier) control->setFont(CourierFont(typeface.points));
}

// A label clips its caption at its right edge. Where the face that stands in for the
// designed one runs a little wider (IPA P Gothic needs 99 px for "Ver E5.100" where the
// label gives 97), the letters move closer by just enough for the caption to be drawn
// whole, with a pixel to spare for the smoothed edge of the last glyph; family, size and
// the label's place stay as designed.
void FitCaptionWidth(QLabel* label) {
    constexpr qreal kSparePixels = 1;
    const QString text = label->text();
    const qreal room = label->contentsRect().width() - kSparePixels;
    const qreal overflow = QFontMetricsF(label->font(), label).boundingRect(text).right() - room;
    if (overflow <= 0 || text.size() < 2) return;
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -overflow / (text.size() - 1));
    label->setFont(font);
}

} // namespace

int FrmMain::TwipsToPixels(int twips) const {
    return qRound(twips * logicalDpiX() / double(kTwipsPerInch));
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

    for (const ControlRow& row : kControls) {
        QWidget* container = client;
        if (row.container)
            container = client->findChild<QWidget*>(QString::fromLatin1(row.container),
                                                    Qt::FindDirectChildrenOnly);
        QWidget* control = row.kind(*this, container);
        control->setObjectName(QString::fromLatin1(row.name));
        SetCaption(control, QString::fromUtf8(row.text));
        SetFont(control, row.font);
        Place(control, row.left, row.top, row.width, row.height);
        if (row.atStart == kHidden) control->hide();
        if (auto* label = qobject_cast<QLabel*>(control)) FitCaptionWidth(label);
    }

    // What a place and a caption cannot say.
    bar->setRange(kFirstLine, kLastLine); // the bar shows the image line being written
    bar->setTextVisible(false);
    port[3]->setChecked(true);
    optBPS[kBaud57600Button]->setChecked(true);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Plain);
}

void FrmMain::BuildMenu() {
    mnuSetting = menuBar()->addMenu(QStringLiteral("COM"));
    mnuSetting->setObjectName(QStringLiteral("mnuSetting"));
    mnuPort = mnuSetting->addMenu(QStringLiteral("COM port"));
    mnuPort->setObjectName(QStringLiteral("mnuPort"));
    for (std::int16_t i = kFirstComPort; i <= kLastComPort; ++i) {
        QAction* item = mnuPort->addAction(QStringLiteral("COM%1").arg(i));
        item->setObjectName(QStringLiteral("mnuCom(%1)").arg(i));
        item->setCheckable(true);
        item->setChecked(i == 1 || i == 3); // as the window is designed; start-up keeps COM1
        connect(item, &QAction::triggered, this, [this, i] { mnuCom_Click(i); });
        mnuCom[i] = item;
    }
}

} // namespace krv9
