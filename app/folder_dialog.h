#pragma once

#include <QByteArray>
#include <QFileDialog>
#include <QString>

// The folder chooser: Qt's own folder dialog, which also takes a path typed
// or pasted in bash's $'...' form (as Copy Path writes it), the one way to
// name a folder whose name is not UTF-8: the dialog's list cannot show one.
class FolderDialog : public QFileDialog {
    Q_OBJECT
public:
    FolderDialog(QWidget* parent, const QString& caption, const QString& startFolder);

    // The folder accepted, its bytes escaped as the scanned tree's names are
    // (name_codec); empty before the dialog was accepted.
    QString ChosenFolder() const;

public slots:
    void accept() override;

private:
    // The bytes of the folder that `text` names in the $'...' form, relative
    // to the dialog's folder unless absolute; empty when it names none.
    QByteArray typedFolder(const QString& text) const;

    QByteArray exactPath; // the typed folder's bytes, when it was typed so
};
