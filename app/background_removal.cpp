/*
 * Runs one FolderRemover walk on a std::thread and reports its end on the owner's thread through a
 * queued lambda. Start, RequestStop and StopAndWait share the stop flag with the remover, and the
 * generation counter lets StopAndWait void a queued Finished() from a walk it has already joined.
 */
#include "background_removal.h"

#include <QMetaObject>

#include <unistd.h>

BackgroundRemoval::BackgroundRemoval(QObject* parent) : QObject(parent) {
    remover.SetStopFlag(&stop);
}

BackgroundRemoval::~BackgroundRemoval() {
    StopAndWait();
}

bool BackgroundRemoval::Start(int parentFd, const QByteArray& name) {
    if (running) {
        ::close(parentFd);
        return false;
    }
    joinWorker(); // a finished walk whose Finished() was given up
    stop = false;
    completed = false;
    running = true;
    // Each walk gets its own tag. For example, walk 1 gets tag 1, and StopAndWait then raises
    // generation to 2, so walk 1's queued lambda returns before touching anything.
    const quint64 tag = ++generation;
    // The previous std::thread was joined just above; assigning over a thread that is still
    // joinable would call std::terminate.
    worker = std::thread([this, parentFd, name, tag] {
        completed = remover.Remove(parentFd, name);
        ::close(parentFd);
        // Dropped, with the object, if the owner has gone meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, tag] {
                if (tag != generation) return; // StopAndWait came first
                joinWorker();
                running = false;
                emit Finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void BackgroundRemoval::RequestStop() {
    stop = true;
}

void BackgroundRemoval::StopAndWait() {
    stop = true;
    joinWorker();
    running = false;
    // Voids any Finished() already queued by the walk just joined, since running is false again.
    ++generation;
}

void BackgroundRemoval::joinWorker() {
    if (worker.joinable()) worker.join();
}

#include "moc_background_removal.cpp"
