#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;

// Edits what scans leave out: patterns, one a line, and whether folders
// tagged as caches go too. The caller stores the result and applies it.
class ExcludedFoldersDialog : public QDialog {
    Q_OBJECT
public:
    ExcludedFoldersDialog(const QStringList& patterns, bool caches, QWidget* parent);

    // The patterns as edited: one a line, blank lines left out, each as typed.
    QStringList Patterns() const;
    bool Caches() const;

private:
    QPlainTextEdit* edit = nullptr; // owned by this dialog (Qt parent)
    QCheckBox* cachesBox = nullptr; // owned by this dialog (Qt parent)
};
