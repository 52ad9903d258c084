#pragma once

#include "size_mode.h"

#include <QByteArray>
#include <QDialog>
#include <QVector>

#include <vector>

class FileSystemEntry;
class QLabel;
class QPushButton;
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

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        qint64 change;
        qint64 oldSize;
        qint64 newSize;
        bool isNew;
        bool gone;
        QByteArray relative;   // below the shown folder
        QVector<QString> goTo; // names from the scanned root
    };
    // Texts and numbers follow the interface language: a change of it fills anew.
    void retranslate();

    const QString since;
    std::vector<Row> rows;
    QLabel* heading = nullptr; // owned by this dialog (Qt parent), as the widgets below
    QTreeWidget* list = nullptr;
    QPushButton* closeButton = nullptr;
};
