#pragma once

#include <QMutex>
#include <QString>

#include <atomic>

// The folder the running walk is in. The worker writes it, the GUI thread
// polls it; both sides only try the lock, so neither ever waits for the other.
// Beside it, the walk's running counts, which the workers add to and the GUI
// thread reads through atomics, with no lock at all.
class BuildStatus {
public:
    BuildStatus() = default;

    struct Counts {
        quint64 files = 0;
        quint64 folders = 0;
        qint64 bytes = 0;
    };
    // Any thread; the counts only grow until the next reset.
    void AddCounts(quint64 files, quint64 folders, qint64 bytes);
    Counts GetCounts() const;
    // Before a walk starts.
    void ResetCounts();

    // Dropped if the reader holds the lock at this moment.
    void SetStatusText(QString text);
    // Empty if the writer holds the lock at this moment.
    QString GetStatusText();

private:
    friend struct BuildStatusProbe; // tests hold the lock to show the try-lock rules
    QMutex mutex;
    QString statusText;
    std::atomic<quint64> files{0};
    std::atomic<quint64> folders{0};
    std::atomic<qint64> bytes{0};
};
