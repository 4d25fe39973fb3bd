#pragma once
// Records the window's message boxes instead of showing them. `whileOpen` runs at the
// moment a box would be on screen, so a test can look at the window while it is open.

#include "app/MessageBoxes.h"

#include <QString>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace krv9::test {

struct Box {
    QString text;
    QString title;
    BoxIcon icon;
};

struct BoxLog {
    std::vector<Box> boxes;
    std::function<void(const Box&)> whileOpen;
};

class BoxRecorder : public MessageBoxes {
public:
    explicit BoxRecorder(std::shared_ptr<BoxLog> log) : log_(std::move(log)) {}
    void Show(const QString& text, const QString& title, BoxIcon icon) override {
        const Box box{text, title, icon};
        log_->boxes.push_back(box);
        if (log_->whileOpen) log_->whileOpen(box);
    }

private:
    std::shared_ptr<BoxLog> log_;
};

} // namespace krv9::test
