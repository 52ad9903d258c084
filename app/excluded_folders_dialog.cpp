/*
 * Builds an editor filled with the current patterns joined by newlines, plus a check box for the
 * cache setting, with OK and Cancel wired to accept and reject. After the dialog closes, Patterns
 * splits the editor's text back into lines and Caches reads the box. Nothing here stores or
 * applies them.
 */
#include "excluded_folders_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ExcludedFoldersDialog::ExcludedFoldersDialog(const QStringList& patterns, bool caches,
                                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Excluded Folders"));
    auto* label = new QLabel(tr("Leave out of scans what matches these patterns, one a line: a "
                                "name such as node_modules or *.tmp, or a path below the chosen "
                                "folder such as build/cache."),
                             this);
    label->setWordWrap(true);
    // Plain text, so nothing in the translated sentence is taken as markup.
    label->setTextFormat(Qt::PlainText);

    edit = new QPlainTextEdit(this);
    edit->setObjectName(QStringLiteral("patterns"));
    // No wrapping, so each line seen is one pattern, just as Patterns splits on newlines.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setPlainText(patterns.join(QLatin1Char('\n')));
    label->setBuddy(edit);

    cachesBox = new QCheckBox(tr("Leave out &cache folders (marked by a CACHEDIR.TAG file)"), this);
    cachesBox->setObjectName(QStringLiteral("caches"));
    cachesBox->setChecked(caches);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(cachesBox);
    layout->addWidget(buttons);
    resize(520, 360);
}

QStringList ExcludedFoldersDialog::Patterns() const {
    QStringList patterns;
    // An empty editor splits into one empty string, which is dropped, so the result is then an
    // empty list.
    for (const QString& line : edit->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) patterns.append(line);
    return patterns;
}

bool ExcludedFoldersDialog::Caches() const {
    return cachesBox->isChecked();
}

#include "moc_excluded_folders_dialog.cpp"
