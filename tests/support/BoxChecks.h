#pragma once
// The one message box an action must show, checked in one place.

#include "BoxRecorder.h"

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

} // namespace krv9::test
