#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class QWidget;

// What the Largest Files list does to a file on disk: Move to Trash, Delete
// (after a question) and Copy Path. A file is named by its folder's path of
// names from the scanned root (Core::GetEntry) and its own name's bytes; the
// folder is reached through Core::ReachFolder, never by a path string, and
// only a regular file is ever removed. A removed file leaves the tree's
// numbers at once (Core::TakeFile).
class FileActions : public QObject {
    Q_OBJECT
public:
    struct File {
        QVector<QString> folder; // names from the scanned root; empty: the root
        QByteArray name;         // the file's name as the file system spells it
        qint64 apparent = 0;     // what the scan counted it for
        qint64 allocated = 0;
    };

    // `window` (not owned) is the parent of every box.
    explicit FileActions(QWidget* window, QObject* parent = nullptr);

    // Each returns whether the file has gone from disk.
    bool MoveToTrash(const File& file);
    bool Delete(const File& file);
    void CopyPath(const File& file);

signals:
    // A file has been taken out of the tree's numbers: the chart redraws.
    void FileRemoved();

private:
    void taken(const File& file, quint64 links);
    void showError(const QString& title, const QString& text);

    QWidget* window; // not owned
};
