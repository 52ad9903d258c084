#pragma once

// The scan engine's controller.
//
// Threading contract: every member of Core runs on the GUI thread. A scan runs
// on one BuildTreeThread at a time, whose walk spreads over helper threads it
// starts and joins itself; together they write only the tree under
// construction (scanTree) and the status text of `status`, which the GUI
// thread reads with a non-blocking try-lock. The finished tree is handed over
// by the worker's finished() signal, queued to the GUI thread, where
// slotFinished makes it current; nothing on the GUI thread reads scanTree
// before then. A rescan walks one folder into a tree of its own the same way;
// slotFinished then puts it in place of that folder's subtree in the current
// tree, on the GUI thread, which the walk never touches. Cancelling, a new
// scan and destruction all stop the worker (requestInterruption, which the
// walk checks between entries, and its helper threads with it) and wait for
// it before touching the tree or the record it uses. The helpers are plain
// threads, with no event dispatcher (and so no descriptor) of their own.
// Once a scan's tree is shown, one more thread (RecordKeeper) reads it to
// compare it with the last record of its folder and to write its own record;
// before the tree changes (a rescanned subtree put in place, a removed file
// taken out of the numbers) the GUI thread waits for that thread to end.

#include "build_status.h"
#include "buildtree_thread.h"
#include "exclude_rules.h"
#include "file_system_entry.h"
#include "folder_reach.h"
#include "record_keeper.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector>

class IStrategyScanner;

class Core : public QObject {
    Q_OBJECT
public:
    // The process-wide controller, created on first use.
    static Core* Instance();

    // Tests and tools may run a controller of their own; the default lists
    // folders with NativeScanner.
    Core();
    explicit Core(IStrategyScanner* ownedScanner);
    ~Core() override;

    bool SetMainDir(const QDir& dir);
    // Scans again the folder at `path` below the current root (names as for
    // GetEntry), with the same engine and status; when the walk is done its
    // subtree takes the old one's place in the current tree, every ancestor's
    // numbers follow, and signalSubtreeReplaced() is emitted (also when the
    // folder is now empty). CancelScan keeps the old subtree. An empty path
    // is a new scan of the root (SetMainDir). False, with nothing started,
    // when there is no such folder in the tree or on disk, the folder on disk
    // is no longer the one the scan saw (FolderReach), the tree was imported,
    // or a scan runs.
    bool RescanFolder(const QVector<QString>& path);
    // Finds the folder at `path` (names as for GetEntry; not the root) on disk
    // again for a removal: its parent opened, reached from the scanned root
    // without following links (see FolderReach). Refused for an imported
    // tree, for a folder that is no longer the one the scan saw, and while a
    // scan runs.
    FolderReach ReachForRemoval(const QVector<QString>& path);
    // The same for the folder itself, for an action that opens it.
    FolderReach ReachFolder(const QVector<QString>& path);
    // A file of the folder at `path` (names as for GetEntry; empty: the root)
    // has been removed from disk: its bytes and count leave the folder and its
    // ancestors. `allocated` is what the removal freed (nothing for one of
    // several hard links). Not while a scan runs.
    void TakeFile(const QVector<QString>& path, qint64 apparent, qint64 allocated);
    // The path of the folder the last replaced subtree belongs to.
    QVector<QString> RescannedPath() const { return rescanPath; }
    void CancelScan();
    // Makes a tree that was not scanned here (an imported one) the current
    // tree, as if a scan had just given it: stops a running scan, then emits
    // signalReloadTree(). A null tree changes nothing.
    void ShowTree(QSharedPointer<FileSystemEntry> tree);
    QSharedPointer<FileSystemEntry> GetTree();
    BuildStatus* GetStatus();
    FileSystemEntry* GetEntry(QVector<QString> path);
    // Whether the last scan that ended without a tree (signalEmptyFolder)
    // could not read the chosen folder itself, as opposed to finding it empty.
    bool EmptyScanUnreadable() const { return emptyScanUnreadable; }
    // Whether scans started from now on stay on the chosen folder's file
    // system (folders mounted from elsewhere stay empty). Off at first.
    void SetOneFileSystem(bool value) { oneFileSystem = value; }
    // What scans started from now on leave out. Nothing at first.
    void SetExcludes(const ExcludeRules& rules) { excludes = rules; }
    bool OneFileSystem() const { return oneFileSystem; }
    // What scans started from now on are recorded as made with (the measure
    // shown, the exclude patterns as given); the file-system choice is this
    // controller's own.
    void SetRecordOptions(const ScanOptions& options) { recordOptions = options; }
    // When the current tree is a remembered scan's, shown while its folder is
    // scanned again (signalRememberedShown), that scan's date; invalid otherwise.
    QDateTime RememberedDate() const { return rememberedDate; }
    // The remembered scans, and the shown tree's comparison with its baseline.
    RecordKeeper& Records() { return records; }

signals:
    void signalReloadTree();
    void signalUpdateStatus();
    void signalTerminateThread();
    void signalEmptyFolder();
    void signalSubtreeReplaced();
    // A scan has started, and the last record of its folder is the current
    // tree until the walk ends (RememberedDate()).
    void signalRememberedShown();
    // The scan could not go on (out of descriptors or threads): its tree is
    // dropped, signalTerminateThread() follows, and the current tree stays.
    void signalScanFailed(const QString& reason);

protected slots:
    void slotUpdateStatus();
    void slotFinished();

private:
    void endWorker();
    void startWorker(const QSharedPointer<FileSystemEntry>& root);
    void finishRescan();
    void failScan(const QString& reason);
    void showRemembered(const QByteArray& root);

    QDir currentDir;
    QPointer<BuildTreeThread> thread; // owned; deleted on the GUI thread after it has ended
    QSharedPointer<FileSystemEntry> currentTree;
    QTimer statusTimer;
    BuildStatus status;
    IStrategyScanner* scanner; // owned
    QDir scanDir;
    QSharedPointer<FileSystemEntry> scanTree;
    bool cancelled = false;
    bool emptyScanUnreadable = false;
    bool oneFileSystem = false;
    ExcludeRules excludes;
    ScanOptions recordOptions;
    ScanOptions scanOptions; // the scan under way's, for its record
    RecordKeeper records;
    QDateTime rememberedDate;
    bool rescanning = false; // the scan under way reads one folder again
    QVector<QString> rescanPath;
    // Tags each worker, so that a stale finish is never taken for a later scan's.
    quint64 generation = 0;
};
