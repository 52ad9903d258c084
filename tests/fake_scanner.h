#pragma once

// A listing strategy for cases a real disk cannot show (root reads everything)
// or for holding a walk at a known point. It lists through the program's own
// scanner, so a held walk is the walk users run.

#include "file_system_entry.h"
#include "file_system_scanner.h"
#include "folder_listing.h"
#ifdef VENDRIAL_NATIVE_SCAN
#include "native_scanner.h"
#endif

#include <QSemaphore>
#include <QSet>

#include <cerrno>

#ifdef VENDRIAL_NATIVE_SCAN
using RealScanner = NativeScanner;
#else
using RealScanner = AllFileScanner;
#endif

// Lists like the program's scanner, except that the named folders cannot be
// opened (as an unreadable folder), and that reaching `gatePath` blocks until
// release() or until the walk is asked to stop.
class FakeScanner : public RealScanner {
public:
    QSet<QString> unreadable;
    QString gatePath;

    void release() { gate.release(1000); }
    // Waits until the walk has reached the gate.
    bool waitUntilHeld(int ms = 5000) { return reached.tryAcquire(1, ms); }

    Listed ListFolder(FolderVisit& visit, FolderListing& out) override {
        const QString path = visit.node->GetDir().path();
        if (!gatePath.isEmpty() && path == gatePath) {
            reached.release();
            while (!gate.tryAcquire(1, 5))
                if (visit.stop(visit.context)) return Listed::Stopped;
        }
        if (unreadable.contains(path)) {
            out.Clear();
            visit.error = EACCES;
            return Listed::NotOpened;
        }
        return RealScanner::ListFolder(visit, out);
    }

private:
    QSemaphore gate;
    QSemaphore reached;
};
