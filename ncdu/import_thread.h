#pragma once

#include "build_status.h"
#include "file_stamp.h"
#include "ncdu_tree_builder.h"

#include <QString>
#include <QThread>

#include <atomic>

// Reads an ncdu export into a tree on a thread of its own, so the window stays
// live and can stop it (requestInterruption, checked between blocks of input).
// The result is read on the starting thread once finished() has come.
class ImportThread : public QThread {
    Q_OBJECT
public:
    explicit ImportThread(QString path, QObject* parent = nullptr);
    ~ImportThread() override;

    QString Path() const { return path; }
    // Bytes read so far; any thread may ask.
    qint64 BytesRead() const { return bytesRead.load(std::memory_order_relaxed); }
    // Files, folders and bytes read so far; any thread.
    BuildStatus::Counts Counts() const { return counts.GetCounts(); }
    // What the reading gave; only after the thread has finished.
    const NcduTreeBuilder::Result& Result() const { return result; }
    // The file as it was when it was opened; only after the thread has finished.
    FileStamp Stamp() const { return stamp; }

protected:
    void run() override;

private:
    const QString path;
    std::atomic<qint64> bytesRead{0};
    BuildStatus counts; // the reader adds, the GUI thread reads
    NcduTreeBuilder::Result result;
    FileStamp stamp;
};
