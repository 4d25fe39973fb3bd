// Every caption the window shows as it opens is drawn whole, with the fonts installed
// here: the labels, the buttons and the menu bar's title. Each text is drawn the way its
// control's style draws it, into the same rectangle but without clipping, and the
// pixels it colours must all lie inside the control.
#include "ScriptedPort.h"
#include "ScriptedWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

static void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace krv9 {
namespace {

constexpr double kInchesPerMeter = 1 / 0.0254;

// The pixels that `control`'s style colours when it draws `text` into `textRect` with
// `flags`, in the control's coordinates; empty when it colours none.
QRect DrawnInk(const QWidget& control, const QRect& textRect, int flags, const QString& text) {
    constexpr int kRoom = 64; // around the control, for ink that the control would cut
    QImage canvas(control.size() + QSize(2 * kRoom, 2 * kRoom), QImage::Format_ARGB32);
    canvas.setDotsPerMeterX(qRound(control.logicalDpiX() * kInchesPerMeter));
    canvas.setDotsPerMeterY(qRound(control.logicalDpiY() * kInchesPerMeter));
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(control.font());
        painter.translate(kRoom, kRoom);
        // Drawn within a rectangle, text is clipped to it unless told otherwise.
        control.style()->drawItemText(&painter, textRect, flags | Qt::TextDontClip,
                                      control.palette(), true, text, control.foregroundRole());
    }
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) > 0) ink |= QRect(x - kRoom, y - kRoom, 1, 1);
    return ink;
}

// Where a label and a push button draw their caption, as their paint code does.
bool CaptionPlace(const QWidget& control, QRect& textRect, int& flags, QString& text) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        const int margin = label->margin();
        textRect = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        if (label->indent() > 0) textRect.setLeft(textRect.left() + label->indent());
        flags = int(label->alignment());
        text = label->text();
        return true;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        textRect = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        text = button->text();
        return true;
    }
    return false;
}

TEST(CaptionTest, EveryVisibleCaptionIsDrawnWhole) {
    const std::unique_ptr<FrmMain> window =
        test::OpenWindow(std::make_unique<test::ScriptedPort>(), std::make_shared<test::BoxLog>());
    QCoreApplication::processEvents();

    std::vector<std::string> drawn;
    for (QWidget* control : window->centralWidget()->findChildren<QWidget*>()) {
        QRect textRect;
        int flags = 0;
        QString text;
        if (!control->isVisible() || !CaptionPlace(*control, textRect, flags, text)) continue;
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect ink = DrawnInk(*control, textRect, flags, text);
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(control->rect().contains(ink))
            << ::testing::PrintToString(ink) << " in " << ::testing::PrintToString(control->rect());
        drawn.push_back(control->objectName().toStdString());
    }
    // The menu bar's titles, each in its item.
    QMenuBar* menuBar = window->menuBar();
    for (QAction* action : menuBar->actions()) {
        SCOPED_TRACE(action->text().toStdString());
        const QRect item = menuBar->actionGeometry(action);
        const QRect ink =
            DrawnInk(*menuBar, item, Qt::AlignCenter | Qt::TextShowMnemonic, action->text());
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(item.contains(ink))
            << ::testing::PrintToString(ink) << " in " << ::testing::PrintToString(item);
        drawn.push_back(action->text().toStdString());
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"cmdOrvek", "Label1", "COM"}));
}

} // namespace
} // namespace krv9
