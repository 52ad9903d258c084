#pragma once

#include <QSharedPointer>
#include <QThread>

#include <atomic>

class BuildStatus;
class FileSystemEntry;

// Runs one walk. Stopped through QThread::requestInterruption(), which the
// walk checks between entries.
class BuildTreeThread : public QThread {
    Q_OBJECT
public:
    BuildTreeThread(QSharedPointer<FileSystemEntry> root, BuildStatus* status);
    ~BuildTreeThread() override;

    // Waits until the thread has ended; afterwards everything the walk (and
    // Qt's finished() emission on that thread) wrote is visible to the caller.
    // Qt's wait() and queued finished() order this too, but inside Qt's
    // library, where thread checkers cannot see it; the flag below states it
    // in plain C++.
    void WaitForWalk();
    // Starts the thread at the starting thread's priority; false if the
    // system could not start it (the walk then never runs).
    bool StartWalk();

protected:
    void run() override;

private:
    QSharedPointer<FileSystemEntry> root;
    BuildStatus* status;               // the controller's record; not owned
    std::atomic<bool> walkEnded{true}; // no walk runs until StartWalk()
};
