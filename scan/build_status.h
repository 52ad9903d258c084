#pragma once

#include <QMutex>
#include <QString>

// The folder the running walk is in. The worker writes it, the GUI thread
// polls it; both sides only try the lock, so neither ever waits for the other.
class BuildStatus {
public:
    BuildStatus() = default;

    // Dropped if the reader holds the lock at this moment.
    void SetStatusText(QString text);
    // Empty if the writer holds the lock at this moment.
    QString GetStatusText();

private:
    friend struct BuildStatusProbe; // tests hold the lock to show the try-lock rules
    QMutex mutex;
    QString statusText;
};
