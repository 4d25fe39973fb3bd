#pragma once
// The window's modal boxes: one box with text, title, icon and a single OK button, and
// one question with two answers. The window shows every outcome and asks every question
// through this, so tests can record the boxes and script the answers instead.

#include <QString>

class QWidget;

namespace krv9 {

enum class BoxIcon { None, Exclamation, Critical };

// A question with two answers: go ahead with what was asked for, or hold back. The
// texts are the two buttons' captions.
struct Question {
    QString text;
    QString title;
    QString goAhead;
    QString holdBack;
};

enum class Answer { GoAhead, HoldBack };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns once the user has closed the box.
    virtual void Show(const QString& text, const QString& title, BoxIcon icon) = 0;
    // Returns the user's answer. Holding back is the default button and the Escape
    // answer, so a stray Return or Escape never takes the risk.
    virtual Answer Ask(const Question& question) = 0;
};

// The real boxes, on QMessageBox.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
    void Show(const QString& text, const QString& title, BoxIcon icon) override;
    Answer Ask(const Question& question) override;

private:
    QWidget* parent_;
};

} // namespace krv9
