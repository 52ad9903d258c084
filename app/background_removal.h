#pragma once

// Runs one folder removal (FolderRemover) on a thread of its own, so that the
// window keeps handling events while a large tree goes. One at a time.
//
// Threading: every member runs on the thread that owns the object. The worker
// thread touches only the remover; the owner reads its progress through the
// remover's atomic counter and learns of the end from Finished(), queued to
// the owner's thread after the walk has returned. The destructor stops the
// walk between two entries and waits for the thread.

#include "folder_remover.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

class BackgroundRemoval : public QObject {
    Q_OBJECT
public:
    explicit BackgroundRemoval(QObject* parent = nullptr);
    ~BackgroundRemoval() override;

    // Starts removing the folder `name` of the open folder `parentFd` (see
    // FolderRemover::Remove), whose descriptor it takes over and closes at
    // the end; false, with nothing started (and the descriptor closed), while
    // a removal runs.
    bool Start(int parentFd, const QByteArray& name);
    bool IsRunning() const { return running; }
    // Asks the walk to stop before its next entry; Finished() follows.
    void RequestStop();
    // Stops the walk and waits for its thread; Finished() is not emitted.
    void StopAndWait();

    // Files and other non-folder entries removed so far.
    quint64 Removed() const { return remover.Removed(); }
    // After Finished(): how it ended (see FolderRemover): whether all went,
    // whether it stopped on request, and what could not be removed and why.
    bool Completed() const { return completed; }
    bool Stopped() const { return remover.Stopped(); }
    QByteArray FailedPath() const { return remover.FailedPath(); }
    QString Reason() const { return remover.Reason(); }

signals:
    void Finished();

private:
    void joinWorker();

    FolderRemover remover; // the worker's while it runs
    std::atomic<bool> stop{false};
    std::thread worker;
    bool running = false;
    bool completed = false; // written by the worker, read after it has been joined
    quint64 generation = 0; // tags each walk's Finished(), so a given-up one is dropped
};
