#pragma once

#include "scan_record.h"
#include "tree_comparison.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <thread>

class FileSystemEntry;

// What the controller remembers of finished scans and compares the shown tree
// with. When a scan of this machine ends, a thread of its own finds the
// latest record of the same folder (the baseline), compares the tree with it,
// and then writes the tree's own record (RecordStore), so the chart never
// waits for either. A baseline the user chooses instead (an export) is
// compared at once.
//
// Threads: every member runs on the controller's (the GUI) thread. The
// background thread reads the finished tree, which must not change until
// Wait() has returned: the controller waits before it puts a rescanned
// subtree in place or takes a removed file out of the numbers. Its results
// come back queued, and a result of an earlier tree is dropped.
class RecordKeeper : public QObject {
    Q_OBJECT
public:
    explicit RecordKeeper(QObject* parent = nullptr);
    ~RecordKeeper() override; // waits for the background thread

    // Where records are kept (RecordStore::DefaultFolder() unless set).
    void SetFolder(const QString& folder) { storeFolder = folder; }
    QString Folder() const;
    // Whether finished scans are written down; their comparison is made either way.
    void SetRemember(bool on) { remember = on; }
    bool Remembers() const { return remember; }

    // A scan of `tree` (made with `options`) has ended and is shown.
    void Finished(const QSharedPointer<FileSystemEntry>& tree, const ScanOptions& options);
    // A tree from elsewhere is shown: no baseline, nothing remembered.
    void Clear();
    // Compares the shown `tree` with `baseline` from now on, instead of the remembered one.
    void CompareWith(const QSharedPointer<FileSystemEntry>& tree,
                     QSharedPointer<const ScanRecord> baseline);
    // A subtree of the shown `tree` has been put in place: the same baseline
    // is compared again (the comparison points into the tree).
    void TreeChanged(const QSharedPointer<FileSystemEntry>& tree);
    // The folder at `rootPath` as its latest record made with options that
    // count as `options` do has it, and that record's date; null when there
    // is none (or records are not kept).
    QSharedPointer<FileSystemEntry>
    RememberedTree(const QByteArray& rootPath, const ScanOptions& options, QDateTime& date) const;
    // Until the background thread has ended.
    void Wait();

    // The shown tree against its baseline; null when there is none.
    QSharedPointer<const TreeComparison> Comparison() const { return comparison; }

signals:
    void ComparisonChanged();

private:
    void show(QSharedPointer<const TreeComparison> made);

    QString storeFolder;
    bool remember = false; // the window turns it on, from its setting
    std::thread job;
    quint64 generation = 0; // tags the background result, so that a stale one is dropped
    ScanOptions shownOptions;
    QSharedPointer<const TreeComparison> comparison;
};
