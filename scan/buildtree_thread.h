#pragma once

#include <QSharedPointer>
#include <QThread>

class BuildStatus;
class FileSystemEntry;

// Runs one walk. Stopped through QThread::requestInterruption(), which the
// walk checks between entries.
class BuildTreeThread : public QThread {
    Q_OBJECT
public:
    BuildTreeThread(QSharedPointer<FileSystemEntry> root, BuildStatus* status);
    ~BuildTreeThread() override;

protected:
    void run() override;

private:
    QSharedPointer<FileSystemEntry> root;
    BuildStatus* status; // the controller's record; not owned
};
