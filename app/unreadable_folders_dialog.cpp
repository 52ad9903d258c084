/*
 * Shows the folders a scan could not read in a modal-style dialog: a plain-text summary, then a
 * read-only, unwrapped list with one path per line, then Copy and Close buttons. The summary
 * counts `total`, which can be larger than the number of paths passed in. The Copy button and
 * listText both read the list widget's current text, so the clipboard gets exactly what is shown.
 */
#include "unreadable_folders_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

UnreadableFoldersDialog::UnreadableFoldersDialog(const QStringList& paths, unsigned total,
                                                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Unreadable Folders"));
    // The %n form picks the plural by `total`; e.g. total 12000 with 10000 paths gives the count
    // of 12000 plus "the first 10000 are listed."
    QString summary = tr("The scan could not read %n folders:", nullptr, int(total));
    if (qsizetype(total) > paths.size())
        summary += QLatin1Char(' ') + tr("the first %1 are listed.").arg(paths.size());
    auto* label = new QLabel(summary, this);
    // Plain text keeps the label from treating any characters in the summary as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("summary"));

    list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("list"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(paths.join(QLatin1Char('\n')));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copyButton = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
    copyButton->setObjectName(QStringLiteral("copy"));
    // Close has the reject role, so the box's rejected signal, wired to reject below, is what
    // closes the dialog.
    QPushButton* closeButton = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    closeButton->setDefault(true);
    connect(copyButton, &QPushButton::clicked, this, &UnreadableFoldersDialog::copy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    resize(640, 400);
}

QString UnreadableFoldersDialog::listText() const {
    return list->toPlainText();
}

void UnreadableFoldersDialog::copy() {
    QGuiApplication::clipboard()->setText(list->toPlainText());
}

#include "moc_unreadable_folders_dialog.cpp"
