#include "folder_dialog.h"

#include "name_codec.h"
#include "shell_quote.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

bool isFolder(const QByteArray& path) {
#ifdef Q_OS_WIN
    return QFileInfo(QString::fromUtf8(path)).isDir();
#else
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

} // namespace

FolderDialog::FolderDialog(QWidget* parent, const QString& caption, const QString& startFolder)
    : QFileDialog(parent, caption, startFolder) {
    setFileMode(QFileDialog::Directory);
    // Qt's own dialog everywhere: a desktop's dialog would not take the
    // $'...' form.
    setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
               QFileDialog::DontUseNativeDialog);
    // The dialog turns its accept button off for a name it cannot find in its
    // list; a typed $'...' path that names a folder turns it on again.
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (edit && buttons)
        connect(edit, &QLineEdit::textChanged, this, [this, buttons](const QString& text) {
            QPushButton* choose = buttons->button(QDialogButtonBox::Open);
            if (choose && !typedFolder(text).isEmpty()) choose->setEnabled(true);
        });
}

QByteArray FolderDialog::typedFolder(const QString& text) const {
    const std::optional<QByteArray> typed = ShellUnquoted(text.trimmed());
    if (!typed || typed->isEmpty()) return QByteArray();
    QByteArray path = *typed;
    if (!path.startsWith('/')) path = name_codec::Encode(directory().absolutePath()) + '/' + path;
    return isFolder(path) ? path : QByteArray();
}

void FolderDialog::accept() {
    exactPath.clear();
    // The dialog's own name field; Qt gives it this object name.
    if (const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        exactPath = typedFolder(edit->text());
        if (!exactPath.isEmpty()) {
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

QString FolderDialog::ChosenFolder() const {
    if (result() != QDialog::Accepted) return QString();
    if (!exactPath.isEmpty()) return name_codec::Decode(exactPath.constData(), exactPath.size());
    return selectedFiles().value(0);
}
