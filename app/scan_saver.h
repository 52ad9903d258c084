#pragma once

#include "export_walk.h"
#include "file_stamp.h"

class NcduSink;

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

// Saves a scan as an ncdu export on a thread of its own, so the window stays
// live and can stop it. The file is written as the command line's --export
// writes one (ExportTarget): a new file beside the target, renamed into place
// only when it is whole, so a stop or a failure leaves the target as it was.
//
// A scan of this machine is saved by walking its folder again with the
// options it was made with (the disk as it is now); an imported scan by
// reading its export again, as it was read, provided the file is still the
// one that was read (FileStamp).
//
// Made and read on the starting thread; Stop() and the counts from any
// thread; the result once finished() has come.
class ScanSaver : public QThread {
    Q_OBJECT
public:
    static ScanSaver* FromFolder(const QByteArray& folder, const ExportWalk::Options& options,
                                 const QByteArray& target, QObject* parent);
    static ScanSaver* FromExport(const QByteArray& file, const FileStamp& stamp,
                                 const QByteArray& target, QObject* parent);
    ~ScanSaver() override;

    void Stop() { stopped.store(true); }
    quint64 Files() const { return files.load(std::memory_order_relaxed); }
    quint64 Folders() const { return folders.load(std::memory_order_relaxed); }
    // After the end: whether the file is in place; else why not (empty when stopped).
    bool Saved() const { return saved; }
    QString Error() const { return error; }
    bool WasStopped() const { return stopped.load(); }
    QByteArray Target() const { return target; }

protected:
    void run() override;

private:
    ScanSaver(const QByteArray& target, QObject* parent);
    void saveFolder(NcduSink& sink);
    void copyExport(NcduSink& sink);

    QByteArray target;
    QByteArray source; // the folder, or the export file
    bool fromExport = false;
    ExportWalk::Options options;
    FileStamp stamp;
    std::atomic<bool> stopped{false};
    std::atomic<quint64> files{0};
    std::atomic<quint64> folders{0};
    bool saved = false;
    QString error;
};
