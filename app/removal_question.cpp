/*
 * Shows a plain-text warning with Yes and Cancel, where Cancel is both the default and the Escape
 * answer. It returns true only when the button clicked is Yes.
 */
#include "removal_question.h"

#include <QMessageBox>
#include <QPushButton>

bool AskBeforeDelete(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox confirm(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    confirm.setTextFormat(Qt::PlainText); // names are data, never markup
    QPushButton* yes = confirm.addButton(QMessageBox::Yes);
    yes->setAutoDefault(false);
    QPushButton* cancel = confirm.addButton(QMessageBox::Cancel);
    confirm.setDefaultButton(cancel);
    confirm.setEscapeButton(cancel);
    confirm.exec();
    return confirm.standardButton(confirm.clickedButton()) == QMessageBox::Yes;
}
