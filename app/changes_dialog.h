#pragma once

#include "size_mode.h"

#include <QDialog>
#include <QVector>

class FileSystemEntry;
class QTreeWidget;
class TreeComparison;

// View → Changes: the folders below the shown one whose size changed most
// since the earlier scan (grown and shrunk, by the size of the change), with
// the change, both sizes and the path. Double-click or Enter on a row goes
// there in the chart: the folder, or for a gone one the nearest folder above
// it that is still there. Made from the comparison at hand; the window closes
// it when the tree or the comparison changes.
class ChangesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 100;
    // The row's folder to show, as names from the scanned root.
    static constexpr int PathRole = Qt::UserRole + 1;

    ChangesDialog(const TreeComparison& comparison, const FileSystemEntry& folder, SizeMode mode,
                  const QString& since, QWidget* parent);

    QTreeWidget* List() const { return list; }

signals:
    void GoTo(const QVector<QString>& path);

private:
    QTreeWidget* list = nullptr; // owned by this dialog (Qt parent)
};
