#pragma once
// Two text boxes with events the plain line edit lacks: the status box that counts
// double-clicks, and the file box that takes dropped files.

#include <QLineEdit>
#include <QStringList>

namespace krv9 {

class DoubleClickLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class FileDropLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FileDropLineEdit(QWidget* parent = nullptr);
signals:
    // The local file paths of a drop, in the order given; empty when the drop held no file.
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace krv9
