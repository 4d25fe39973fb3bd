// The window as it opens: caption, size, every control's text, place and visibility, the
// fonts, the port menu, the reply timer, and a start-up that touches no port.

#include "ImageFigures.h"
#include "ScriptedPort.h"
#include "ScriptedWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

// Readable sizes and rectangles in failure messages.
static void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << "x" << size.height();
}
// Prints a rectangle as left,top then width x height; a rectangle at (8, 88) of 145 by 17 pixels
// shows as "8,88 145x17".
static void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace krv9 {
namespace {

// Returns what each kind of control displays: the caption for push and option buttons, the title
// for a frame, the plain text for a memo. Any other widget, such as the progress bar or the rule,
// gives an empty string, which is why those rows expect "".
QString ControlText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(control)) return frame->title();
    if (auto* memo = qobject_cast<const QTextEdit*>(control)) return memo->toPlainText();
    return {};
}

// Builds a window around a scripted port and a box log, so the tests can read what was written to
// the port and which result boxes appeared. The reply window defaults to ReplyTimer's own value;
// ShortWindowStartupTest passes 30 ms instead.
class StartupTest : public ::testing::Test {
protected:
    explicit StartupTest(int replyWindowMs = ReplyTimer::kReplyWindowMs)
        : log(std::make_shared<test::BoxLog>()) {
        // The raw pointer is taken before the unique_ptr is moved into MakeWindow, because
        // scripted is empty after the move.
        auto scripted = std::make_unique<test::ScriptedPort>();
        port = scripted.get();
        window = test::MakeWindow(std::move(scripted), log, replyWindowMs);
    }

    // Converts twips to pixels at the window's logical DPI, with 1440 twips to the inch. At 96
    // dpi, 2400 twips gives 2400 × 96 / 1440 = 160 px and 1665 twips gives 111 px; qRound takes
    // the nearest whole pixel.
    int Px(int twips) const { return qRound(twips * window->logicalDpiX() / 1440.0); }
    // Each of left, top, width and height is rounded on its own, so a width never picks up
    // rounding from the left edge. At 96 dpi, {120, 1320, 2175, 255} becomes {8, 88, 145, 17}.
    QRect PxRect(const QRect& twips) const {
        return {Px(twips.left()), Px(twips.top()), Px(twips.width()), Px(twips.height())};
    }
    // Collects the indices of the checked port items in ascending order; the scan reads mnuCom[1]
    // to mnuCom[16] and never touches index 0.
    std::vector<std::int16_t> CheckedPorts() const {
        std::vector<std::int16_t> checked;
        for (std::int16_t i = 1; i <= 16; ++i)
            if (window->mnuCom[i]->isChecked()) checked.push_back(i);
        return checked;
    }

    // Does not own the port: the object was handed to MakeWindow.
    test::ScriptedPort* port = nullptr;
    std::shared_ptr<test::BoxLog> log;
    std::unique_ptr<FrmMain> window;
};

// Right after construction, the window must hold the built-in records and image, with no port
// opened, nothing written, no box shown and the reply timer off.
TEST_F(StartupTest, StartUpLoadsTheFirmwareAndTouchesNothingOutside) {
    EXPECT_EQ(window->records.lngRecordLineCount, test::BuiltInRecords()->lngRecordLineCount);
    EXPECT_TRUE(test::SameImage(window->image, test::BuiltInImage()));
    EXPECT_EQ(window->hiddenActivateCounter, 0);
    EXPECT_EQ(port->opens, 0);
    EXPECT_FALSE(port->PortOpen());
    EXPECT_TRUE(port->writes.empty());
    EXPECT_TRUE(log->boxes.empty());
    EXPECT_FALSE(window->Timer1.Enabled());
    EXPECT_EQ(window->Timer1.Interval(), 5000);
    EXPECT_FALSE(window->DeviceBusy());
}

TEST_F(StartupTest, WindowShowsCaptionRuleLabelStartButtonAndMenu) {
    // Widgets report themselves visible only after the window is shown, and the layout settles
    // only once events are processed, so geometry is read after both steps.
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowTitle(), "KR-V9");

    QWidget* client = window->centralWidget();
    ASSERT_NE(client, nullptr);
    // At 96 dpi the client area is 160 × 111 px.
    EXPECT_EQ(client->size(), QSize(Px(2400), Px(1665)));
    // The whole window below the menu bar is the client area, with no strip beside it.
    const int menuHeight = window->menuBar()->height();
    // The client area starts right under the menu bar, at x 0, so its height plus the bar's height
    // is the whole window.
    EXPECT_EQ(client->geometry(), QRect(0, menuHeight, Px(2400), Px(1665)));
    EXPECT_EQ(window->size(), QSize(Px(2400), menuHeight + Px(1665)));

    for (QWidget* shown :
         {static_cast<QWidget*>(window->Line1), static_cast<QWidget*>(window->Label1),
          static_cast<QWidget*>(window->cmdOrvek), static_cast<QWidget*>(window->menuBar())}) {
        // Names the failing widget in the test output.
        SCOPED_TRACE(shown->objectName().toStdString());
        EXPECT_TRUE(shown->isVisible());
    }
    // The menu bar sits above the client area and covers none of it.
    const QRect labelInWindow(window->Label1->mapTo(window.get(), QPoint(0, 0)),
                              window->Label1->size());
    // Label1's geometry is relative to its parent, so it is first mapped into window coordinates,
    // where the menu bar's geometry lives.
    EXPECT_FALSE(window->menuBar()->geometry().intersects(labelInWindow));
    // Both geometries are parent-relative and the parent is the client area (the rows test checks
    // the "client" container), so they are compared with client->rect(), whose origin is (0, 0).
    EXPECT_TRUE(client->rect().contains(window->Label1->geometry()));
    EXPECT_TRUE(client->rect().contains(window->cmdOrvek->geometry()));

    // The rule across the top of the client area, from (120, 0) to (2280, 0).
    EXPECT_EQ(window->Line1->geometry().left(), Px(120));
    // The rule sits on the client area's top edge, so its top is 0 at any DPI.
    EXPECT_EQ(window->Line1->geometry().top(), 0);
    // 2280 − 120 = 2160 twips of length.
    EXPECT_EQ(window->Line1->geometry().width(), Px(2160));
    // The rule's thickness is not designed, so only a height above zero is required.
    EXPECT_GT(window->Line1->height(), 0);

    // One menu: "COM" > "COM port" > "COM1".."COM16".
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar[0]->text(), "COM");
    EXPECT_EQ(bar[0]->menu(), window->mnuSetting);
    const QList<QAction*> setting = window->mnuSetting->actions();
    ASSERT_EQ(setting.size(), 1);
    EXPECT_EQ(setting[0]->text(), "COM port");
    EXPECT_EQ(setting[0]->menu(), window->mnuPort);
    const QList<QAction*> ports = window->mnuPort->actions();
    // mnuPort holds exactly the sixteen mnuCom items, in order and checkable.
    ASSERT_EQ(ports.size(), 16);
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(ports[i - 1], window->mnuCom[i]);
        EXPECT_EQ(ports[i - 1]->text(), QStringLiteral("COM%1").arg(i));
        EXPECT_TRUE(ports[i - 1]->isCheckable());
    }
}

// Three states at start. A control inside a frame is not hidden itself, yet it is not visible
// either, because its frame is hidden.
enum class Seen { Shown, Hidden, InHiddenFrame };
constexpr Seen kShown = Seen::Shown;
constexpr Seen kHidden = Seen::Hidden;
constexpr Seen kInFrame = Seen::InHiddenFrame; // not hidden itself, inside a hidden frame

// One designed control per row: its object name, the parent's object name, its text, its designed
// rectangle in twips and its state at start.
struct ControlRow {
    QWidget* control;
    const char* name;
    const char* container; // "client" for the window itself
    QString text;
    // Must match both the "twips" property and, converted through PxRect, the actual geometry.
    QRect twips;
    Seen atStart;
    qreal points; // the designed font's size; 0: the window's own font
};

TEST_F(StartupTest, EveryControlHasItsTextPlaceAndVisibility) {
    window->show();
    QCoreApplication::processEvents();
    FrmMain& w = *window;
    // Controls inside Frame1 and Frame2 have rectangles relative to their frame, not to the client
    // area.
    const ControlRow rows[] = {
        {w.bar, "bar", "client", "", {120, 1320, 2175, 255}, kHidden, 0},
        {w.Text3, "Text3", "client", "", {840, 960, 6615, 375}, kHidden, 0},
        {w.cmdOrvek, "cmdOrvek", "client", "Start", {480, 720, 1455, 495}, kShown, 21.75},
        {w.Frame2, "Frame2", "client", "ポートの制御", {3600, 960, 2535, 1335}, kHidden, 0},
        {w.port[3], "port(3)", "Frame2", "読む", {240, 960, 855, 255}, kInFrame, 0},
        {w.txtPinNumber, "txtPinNumber", "Frame2", "", {1200, 240, 1095, 375}, kInFrame, 0},
        {w.port[2], "port(2)", "Frame2", "入力", {240, 720, 855, 255}, kInFrame, 0},
        {w.port[1], "port(1)", "Frame2", "H出力", {240, 480, 855, 255}, kInFrame, 0},
        {w.port[0], "port(0)", "Frame2", "L出力", {240, 240, 855, 255}, kInFrame, 0},
        {w.Command2, "Command2", "Frame2", "GO", {1200, 720, 1095, 495}, kInFrame, 0},
        {w.Frame1, "Frame1", "client", "baud rate", {1920, 1560, 1455, 1095}, kHidden, 0},
        {w.optBPS[2], "optBPS(2)", "Frame1", "57600", {360, 720, 855, 255}, kInFrame, 0},
        {w.optBPS[1], "optBPS(1)", "Frame1", "38400", {360, 480, 855, 255}, kInFrame, 0},
        {w.optBPS[0], "optBPS(0)", "Frame1", "9600", {360, 240, 855, 255}, kInFrame, 0},
        {w.txtCFG1, "txtCFG1", "client", "Text3", {1200, 720, 1095, 495}, kHidden, 0},
        {w.txtCFG0, "txtCFG0", "client", "Text3", {1200, 600, 1095, 495}, kHidden, 0},
        {w.Command11, "Command11", "client", "Connect", {240, 1440, 1095, 375}, kHidden, 0},
        {w.Command10, "Command10", "client", "Disconnect", {240, 2520, 1095, 375}, kHidden, 0},
        {w.Command9, "Command9", "client", "Write", {240, 2160, 1095, 375}, kHidden, 0},
        {w.Command8, "Command8", "client", "Erase", {240, 1800, 1095, 375}, kHidden, 0},
        {w.cmdMacro[2], "cmdMacro(2)", "client", "マ", {120, 3240, 615, 615}, kHidden, 0},
        {w.cmdMacro[1], "cmdMacro(1)", "client", "マ", {7800, 1680, 615, 1455}, kHidden, 0},
        {w.cmdMacro[0], "cmdMacro(0)", "client", "マ", {7800, 120, 615, 1455}, kHidden, 0},
        {w.Command7, "Command7", "client", "消去", {6720, 2040, 975, 375}, kHidden, 0},
        {w.Command6, "Command6", "client", "書き込み", {6720, 2400, 975, 375}, kHidden, 0},
        {w.Command5, "Command5", "client", "切断", {6720, 2760, 975, 375}, kHidden, 0},
        {w.Command4, "Command4", "client", "接続", {6720, 1680, 975, 375}, kHidden, 0},
        {w.txtCsStp, "txtCsStp", "client", "FFFFF", {4920, 120, 615, 495}, kHidden, 0},
        {w.txtCsStt, "txtCsStt", "client", "E0000", {4200, 120, 615, 495}, kHidden, 0},
        {w.cmdCheckSum, "cmdCheckSum", "client", "CS", {3600, 120, 495, 495}, kHidden, 0},
        {w.Text2, "Text2", "client", "Text2", {2640, 2640, 2775, 270}, kHidden, 0},
        {w.Command1, "Command1", "client", "接続", {6720, 120, 975, 375}, kHidden, 0},
        {w.Text1, "Text1", "client", "", {1560, 2640, 1095, 270}, kHidden, 0},
        {w.txtMemory, "txtMemory", "client", "", {840, 3240, 6855, 4575}, kHidden, 9.75},
        {w.cmbEnd, "cmbEnd", "client", "切断", {6720, 1200, 975, 375}, kHidden, 0},
        {w.cmbWrite, "cmbWrite", "client", "書き込み", {6720, 840, 975, 375}, kHidden, 0},
        {w.cmbErase, "cmbErase", "client", "消去", {6720, 480, 975, 375}, kHidden, 0},
        {w.Label1, "Label1", "client", "Ver E5.100", {600, 240, 1455, 375}, kShown, 14.25},
        {w.Label4, "Label4", "client", "38400 / 1KB", {360, 2700, 1095, 255}, kHidden, 0},
    };
    // The window's resolved font, against which every row without a designed size is compared.
    const QFontInfo windowFont(w.font());
    // Line1 has no row but is a child of the client area, so it is seeded here. The closing loop
    // reports any direct child of the client area or of either frame that is missing from this
    // set.
    std::set<QWidget*> listed = {w.Line1};
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.control, nullptr);
        listed.insert(row.control);
        EXPECT_EQ(row.control->objectName(), row.name);
        // The central widget is named "client", so rows that sit on it name "client" as their
        // container.
        EXPECT_EQ(row.control->parentWidget()->objectName(), row.container);
        EXPECT_EQ(ControlText(row.control), row.text);
        EXPECT_EQ(row.control->property("twips").toRect(), row.twips);
        EXPECT_EQ(row.control->geometry(), PxRect(row.twips));
        switch (row.atStart) {
        case Seen::Shown:
            EXPECT_TRUE(row.control->isVisible());
            break;
        case Seen::Hidden:
            EXPECT_TRUE(row.control->isHidden());
            break;
        case Seen::InHiddenFrame:
            // Shown in its own right but hidden through its frame: isHidden is false while
            // isVisible is false.
            EXPECT_FALSE(row.control->isHidden());
            EXPECT_FALSE(row.control->isVisible());
            EXPECT_TRUE(row.control->parentWidget()->isHidden());
            break;
        }
        // A designed size is compared exactly. Otherwise QFontInfo, which reports the font
        // actually resolved, must give the window's family and size.
        if (row.points > 0) {
            EXPECT_DOUBLE_EQ(row.control->font().pointSizeF(), row.points);
        } else {
            EXPECT_EQ(QFontInfo(row.control->font()).family(), windowFont.family());
            EXPECT_EQ(QFontInfo(row.control->font()).pointSizeF(), windowFont.pointSizeF());
        }
    }
    // Nothing else sits in the client area or in the frames.
    for (QWidget* container :
         {w.centralWidget(), static_cast<QWidget*>(w.Frame1), static_cast<QWidget*>(w.Frame2)})
        for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(listed.count(child))
                << "unexpected control " << child->objectName().toStdString();
}

TEST_F(StartupTest, ChoicesAndRangesAsTheWindowOpens) {
    // The 57600 option starts selected, and port option 3 as well; OptBpsSelected and
    // PortOptionSelected must agree with the buttons.
    EXPECT_TRUE(window->optBPS[2]->isChecked());
    EXPECT_FALSE(window->optBPS[0]->isChecked());
    EXPECT_FALSE(window->optBPS[1]->isChecked());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window->OptBpsSelected(i), i == 2);
    EXPECT_TRUE(window->port[3]->isChecked());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window->PortOptionSelected(i), i == 3);
    // The bar counts 16-byte lines: 49152 × 16 = 0xC0000, the flash's first address, and 65535 is
    // the line at 0xFFFF0.
    EXPECT_EQ(window->bar->minimum(), 49152);
    EXPECT_EQ(window->bar->maximum(), 65535);
    // Each group of option buttons is one choice: selecting another clears the first.
    window->optBPS[0]->setChecked(true);
    EXPECT_FALSE(window->optBPS[2]->isChecked());
    window->port[1]->setChecked(true);
    EXPECT_FALSE(window->port[3]->isChecked());
}

// The result depends on the fonts installed: the face that actually resolves must be one of the
// listed Gothic families, at normal weight and not bold, and the memo must resolve to a
// fixed-pitch face.
TEST_F(StartupTest, FontsResolveToAJapaneseGothicFace) {
    const QStringList gothic = {"ＭＳ Ｐゴシック", "MS PGothic",       "IPAPGothic",
                                "IPAGothic",       "Noto Sans CJK JP", "VL PGothic"};
    struct FontRow {
        QWidget* control;
        qreal points;
    };
    for (const FontRow& row : {FontRow{window->cmdOrvek, 21.75}, FontRow{window->Label1, 14.25}}) {
        SCOPED_TRACE(row.control->objectName().toStdString());
        EXPECT_DOUBLE_EQ(row.control->font().pointSizeF(), row.points);
        EXPECT_EQ(row.control->font().weight(), QFont::Normal);
        const QFontInfo resolved(row.control->font());
        EXPECT_TRUE(gothic.contains(resolved.family())) << resolved.family().toStdString();
        EXPECT_FALSE(resolved.bold());
    }
    EXPECT_DOUBLE_EQ(window->txtMemory->font().pointSizeF(), 9.75);
    EXPECT_TRUE(QFontInfo(window->txtMemory->font()).fixedPitch());
}

TEST_F(StartupTest, PortMenuKeepsExactlyOneChoice) {
    // Built with COM1 and COM3 checked; start-up leaves COM1 alone.
    EXPECT_EQ(CheckedPorts(), std::vector<std::int16_t>{1});
    // GetCOM reads the port from the menu's check marks.
    EXPECT_EQ(window->GetCOM(), 1);

    // Through the menu item itself, as a click delivers it, every port in turn.
    for (std::int16_t i = 16; i >= 1; --i) {
        SCOPED_TRACE(i);
        window->mnuCom[i]->trigger();
        EXPECT_EQ(CheckedPorts(), std::vector<std::int16_t>{i});
        EXPECT_EQ(window->GetCOM(), i);
    }
    window->mnuCom_Click(16);
    EXPECT_EQ(CheckedPorts(), std::vector<std::int16_t>{16});
    EXPECT_EQ(window->GetCOM(), 16);

    // Choosing the checked item again leaves it the only one checked.
    window->mnuCom[16]->trigger();
    EXPECT_EQ(CheckedPorts(), std::vector<std::int16_t>{16});
    window->mnuCom_Click(16);
    EXPECT_EQ(CheckedPorts(), std::vector<std::int16_t>{16});

    // Changed from outside the handlers: the first checked item counts, none gives 17.
    window->mnuCom[9]->setChecked(true);
    window->mnuCom[5]->setChecked(true);
    EXPECT_EQ(window->GetCOM(), 5);
    for (std::int16_t i = 1; i <= 16; ++i)
        window->mnuCom[i]->setChecked(false);
    // With nothing checked, GetCOM returns 17, one past the last port.
    EXPECT_EQ(window->GetCOM(), 17);

    EXPECT_EQ(port->opens, 0); // choosing a port opens nothing
}

// Everything a tick could disturb.
struct WindowState {
    // Keyed by object name, holding text, hidden, enabled and checked; children that share a name
    // share one entry.
    std::map<QString, std::tuple<QString, bool, bool, bool>>
        controls; // text, hidden, enabled, checked
    std::vector<bool> menu;
    std::int16_t counter;
    int barValue;

    // The defaulted comparison compares every field, so any change to a control, the menu, the
    // counter or the bar fails the test.
    bool operator==(const WindowState&) const = default;
};

WindowState Snapshot(FrmMain& w) {
    WindowState state;
    // findChildren searches recursively here, so controls inside the frames are recorded too.
    for (QWidget* control : w.centralWidget()->findChildren<QWidget*>()) {
        // A null cast result for controls that are not buttons records checked as false.
        auto* button = qobject_cast<QAbstractButton*>(control);
        state.controls[control->objectName()] = {ControlText(control), control->isHidden(),
                                                 control->isEnabled(),
                                                 button && button->isChecked()};
    }
    for (int i = 1; i <= 16; ++i)
        state.menu.push_back(w.mnuCom[i]->isChecked());
    state.counter = w.hiddenActivateCounter;
    state.barValue = w.bar->value();
    return state;
}

// A tick when nothing waits for a reply must do nothing but switch the timer off; the window, the
// image, the port and the box log stay as they were.
TEST_F(StartupTest, TimerTickWithNothingWaitingOnlyDisablesTheTimer) {
    window->show();
    QCoreApplication::processEvents();
    const WindowState before = Snapshot(*window);
    const MemoryImage imageBefore = window->image;

    window->Timer1_Timer();
    EXPECT_FALSE(window->Timer1.Enabled());
    // Re-enabled, so the second tick shows that it switches off a timer that is running, not only
    // one that is already off.
    window->Timer1.SetEnabled(true);
    window->Timer1_Timer();
    EXPECT_FALSE(window->Timer1.Enabled());

    EXPECT_TRUE(Snapshot(*window) == before);
    EXPECT_TRUE(test::SameImage(window->image, imageBefore));
    EXPECT_EQ(window->Timer1.Interval(), 5000);
    EXPECT_EQ(port->opens, 0);
    EXPECT_TRUE(log->boxes.empty());
}

class ShortWindowStartupTest : public StartupTest {
protected:
    // A 30 ms reply window keeps the real-time test short.
    ShortWindowStartupTest() : StartupTest(30) {}
};

TEST_F(ShortWindowStartupTest, EnabledTimerTicksOnceAndDisablesItself) {
    EXPECT_FALSE(window->Timer1.Enabled());
    QElapsedTimer clock;
    clock.start();
    window->Timer1.SetEnabled(true);
    // Events are pumped in slices of up to 10 ms until the tick switches the timer off. The 2000
    // ms cap ends the loop if no tick ever arrives, and the Enabled check that follows then fails.
    while (window->Timer1.Enabled() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(window->Timer1.Enabled());
    // The tick may not come sooner than the 30 ms window given to the fixture.
    EXPECT_GE(clock.elapsed(), 30);
    EXPECT_TRUE(log->boxes.empty());
}

} // namespace
} // namespace krv9
