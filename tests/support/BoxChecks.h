#pragma once
// The one message box an action must show, checked in one place, and the window at rest
// after a device operation.

#include "BoxRecorder.h"

#include "app/FrmMain.h"

#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace krv9::test {

// Exactly one box since the log was last cleared, with this text, title and icon.
inline ::testing::AssertionResult OneBox(const BoxLog& log, const QString& text,
                                         const QString& title, BoxIcon icon) {
    if (log.boxes.size() != 1)
        return ::testing::AssertionFailure() << log.boxes.size() << " boxes instead of one";
    const Box& box = log.boxes[0];
    if (box.text != text || box.title != title || box.icon != icon)
        return ::testing::AssertionFailure()
               << "the box \"" << box.text.toStdString() << "\" titled \""
               << box.title.toStdString() << "\" with icon " << static_cast<int>(box.icon)
               << " instead of \"" << text.toStdString() << "\" titled \"" << title.toStdString()
               << "\" with icon " << static_cast<int>(icon);
    return ::testing::AssertionSuccess();
}

// The result box of a device operation: "OK" without an icon on success, "NG" with the
// exclamation mark on failure.
inline ::testing::AssertionResult OneResultBox(const BoxLog& log, const QString& text,
                                               bool success) {
    return OneBox(log, text, success ? "OK" : "NG", success ? BoxIcon::None : BoxIcon::Exclamation);
}

// A device operation of `window` has ended: its one result box, and the port it opened
// closed again.
inline void ExpectOneResultBox(FrmMain& window, const BoxLog& log, const QString& text,
                               bool success) {
    EXPECT_TRUE(OneResultBox(log, text, success));
    EXPECT_FALSE(window.MSComm1().PortOpen()) << "the port is left open";
}

// A Start run has ended, "Completed." being its one success: its result box, the port
// closed, the bar gone and Start pressable again.
inline void ExpectStartRunEnded(FrmMain& window, const BoxLog& log, const QString& text) {
    ExpectOneResultBox(window, log, text, text == "Completed.");
    EXPECT_FALSE(window.bar->isVisible()) << "the bar stays up";
    EXPECT_TRUE(window.cmdOrvek->isEnabled()) << "Start stays disabled";
}

} // namespace krv9::test
