#pragma once
// One modal message box with a single OK button: text, title and icon. The window
// shows every outcome through this, so tests can record the boxes instead.

#include <QString>

class QWidget;

namespace krv9 {

enum class BoxIcon { None, Exclamation, Critical };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns once the user has closed the box.
    virtual void Show(const QString& text, const QString& title, BoxIcon icon) = 0;
};

// The real boxes, on QMessageBox.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
    void Show(const QString& text, const QString& title, BoxIcon icon) override;

private:
    QWidget* parent_;
};

} // namespace krv9
