#pragma once
// Records the window's message boxes and questions instead of showing them. `whileOpen`
// and `whileAsking` run at the moment a box or a question would be on screen, so a test
// can look at (or act on) the window while it is open. Questions get the scripted
// `answer`: by default the one that goes ahead.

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

    std::vector<Question> questions;
    Answer answer = Answer::GoAhead;
    std::function<void(const Question&)> whileAsking;
};

class BoxRecorder : public MessageBoxes {
public:
    explicit BoxRecorder(std::shared_ptr<BoxLog> log) : log_(std::move(log)) {}
    void Show(const QString& text, const QString& title, BoxIcon icon) override {
        const Box box{text, title, icon};
        log_->boxes.push_back(box);
        if (log_->whileOpen) log_->whileOpen(box);
    }
    Answer Ask(const Question& question) override {
        log_->questions.push_back(question);
        if (log_->whileAsking) log_->whileAsking(question);
        return log_->answer;
    }

private:
    std::shared_ptr<BoxLog> log_;
};

} // namespace krv9::test
