#pragma once

#include "folder_info.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QString>

class BuildStatus;
class IStrategyScanner;

// One folder of a scanned tree. Filled once by BuildFileSystem on the worker
// thread, read-only afterwards (but for the valid flag) on the GUI thread.
class FileSystemEntry {
public:
    FileSystemEntry(const QDir& dir, IStrategyScanner* scanner, const FileSystemEntry* parent);
    ~FileSystemEntry();
    FileSystemEntry(const FileSystemEntry&) = delete;
    FileSystemEntry& operator=(const FileSystemEntry&) = delete;

    // Walks the subtree; returns totalSize, leaves totalFiles/totalDirs in files/dirs.
    // Stops early, leaving a destructible partial tree, when the running
    // QThread has been asked to stop.
    qint64 BuildFileSystem(BuildStatus* status, unsigned& files, unsigned& dirs);

    qint64 GetTotalSize() { return totalSize; }
    unsigned GetTotalFiles() const { return totalFiles; }
    unsigned GetTotalDirs() const { return totalDirs; }
    QList<FolderInfo> GetEntrysList() const;
    FileSystemEntry* GetSubFolder(QString name);
    QDir GetDir() { return dir; }
    const FileSystemEntry* GetParent() const { return parent; }
    bool isValid() { return valid; }
    void setValid(bool value) { valid = value; }

private:
    qint64 filesSize = 0;
    qint64 totalSize = 0;
    unsigned totalFiles = 0;
    unsigned totalDirs = 0;
    QMap<QString, FileSystemEntry*> children; // owned
    const FileSystemEntry* parent;            // not owned; null for the root
    QDir dir;
    IStrategyScanner* scanner; // not owned; shared by the whole tree
    bool valid = true;
};
