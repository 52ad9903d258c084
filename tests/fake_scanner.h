#pragma once

// Listing strategies for cases a real disk cannot show (root reads everything)
// or for holding a walk at a known point.

#include "file_system_scanner.h"

#include <QSemaphore>
#include <QSet>
#include <QThread>

// Lists like AllFileScanner, except that the named folders read as empty
// (as an unreadable folder does), and that entering `gatePath` blocks until
// release() or until the walk is asked to stop.
class FakeScanner : public IStrategyScanner {
public:
    QSet<QString> unreadable;
    QString gatePath;

    void release() { gate.release(1000); }
    // Waits until the walk has reached the gate.
    bool waitUntilHeld(int ms = 5000) { return reached.tryAcquire(1, ms); }

    QList<QFileInfo> GetFiles(const QDir& dir, const QString& text) override {
        if (!gatePath.isEmpty() && dir.path() == gatePath) {
            reached.release();
            while (!gate.tryAcquire(1, 5))
                if (QThread::currentThread()->isInterruptionRequested()) break;
        }
        if (unreadable.contains(dir.path())) return {};
        return real.GetFiles(dir, text);
    }
    QStringList GetDirs(const QDir& dir, const QString& text) override {
        if (unreadable.contains(dir.path())) return {};
        return real.GetDirs(dir, text);
    }

private:
    AllFileScanner real;
    QSemaphore gate;
    QSemaphore reached;
};
