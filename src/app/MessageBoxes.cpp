/*
 * Builds each box on the stack with parent_ as its parent and runs it with exec, so both calls
 * block until the box is closed. Show maps the three BoxIcon values onto QMessageBox icons.
 */
#include "app/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace krv9 {

void QtMessageBoxes::Show(const QString& text, const QString& title, BoxIcon icon) {
    QMessageBox box(parent_);
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
    case BoxIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case BoxIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case BoxIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.exec();
}

Answer QtMessageBoxes::Ask(const Question& question) {
    QMessageBox box(parent_);
    box.setWindowTitle(question.title);
    box.setText(question.text);
    box.setIcon(QMessageBox::Warning);
    QPushButton* goAhead = box.addButton(question.goAhead, QMessageBox::DestructiveRole);
    QPushButton* holdBack = box.addButton(question.holdBack, QMessageBox::RejectRole);
    box.setDefaultButton(holdBack);
    box.setEscapeButton(holdBack);
    box.exec();
    // Anything but a click on goAhead, the Escape button included, counts as holding back.
    return box.clickedButton() == goAhead ? Answer::GoAhead : Answer::HoldBack;
}

} // namespace krv9
