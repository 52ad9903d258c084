#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// Lists the folders a scan could not read, as plain text the user can copy.
class UnreadableFoldersDialog : public QDialog {
    Q_OBJECT
public:
    // At most this many paths are listed; the total is said above them.
    static constexpr qsizetype kListLimit = 10000;

    // `paths`: the first of the unreadable folders, `total`: how many there are.
    UnreadableFoldersDialog(const QStringList& paths, unsigned total, QWidget* parent);

    QString listText() const;

private:
    void copy();

    QPlainTextEdit* list = nullptr; // owned by this dialog (Qt parent)
};
