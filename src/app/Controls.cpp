/*
 * Line edits that turn a mouse double-click into a doubleClicked signal, and a drop of URLs into a
 * filesDropped signal listing only the local file paths.
 */
#include "app/Controls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace krv9 {

void DoubleClickLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, so the usual selection happens before the signal.
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

FileDropLineEdit::FileDropLineEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(true);
}

void FileDropLineEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FileDropLineEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FileDropLineEdit::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // Accepted even when no URL was a local file; the signal then carries an empty list.
    event->acceptProposedAction();
    emit filesDropped(paths);
}

} // namespace krv9
