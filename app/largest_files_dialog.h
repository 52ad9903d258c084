#pragma once

#include "file_actions.h"
#include "file_search_dialog.h"

#include <QVector>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// View → Largest Files: the largest files below the shown folder (or only
// its own files, from the "[[Files]]" row), largest first, with what the
// chart's rows offer a folder: open its folder, Move to Trash, Delete, Copy
// Path, from a row menu and keys. For an imported scan nothing that needs
// the disk is on.
class LargestFilesDialog : public FileSearchDialog {
    Q_OBJECT
public:
    // What a row holds beside its text.
    enum Role {
        FileIndexRole = Qt::UserRole + 1, // the row's index in the search's result
        RemovedRole,                      // true once the file has gone from disk
    };

    // `folderPath`: the names from the scanned root to the searched folder;
    // `folder`: its full path for display and Copy Path; `onDisk`: whether
    // the scan was made on this machine in this run.
    LargestFilesDialog(FileSearch::Request request, const QVector<QString>& folderPath,
                       const QString& folder, bool onDisk, QWidget* parent);

    QTreeWidget* List() const { return list; }

signals:
    // Open Containing Folder: the folder, by its names from the scanned root.
    void OpenFolder(const QVector<QString>& path);
    // A file has gone from disk and out of the tree's numbers.
    void FileRemoved();

protected:
    void ShowResult(const FileSearch& search) override;
    void Retranslate() override;

private slots:
    void slotMenu(const QPoint& at);

private:
    enum class Act { Open, Trash, Delete, Copy };
    QAction* makeAction(Act act, const QKeySequence& key);
    void act(Act act);
    void updateActions();
    FileActions::File fileOf(const QTreeWidgetItem* item) const;

    const QVector<QString> folderPath;
    const bool onDisk;
    QTreeWidget* list = nullptr; // owned by this dialog (Qt parent), as the actions
    FileActions* fileActions = nullptr;
    QAction* openAction = nullptr;
    QAction* trashAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* copyAction = nullptr;
    std::vector<LargestFiles::File> files; // the search's rows, in their order
    QString folderText;                    // the searched folder's full path
};
