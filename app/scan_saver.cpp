/*
 * Runs a save on the worker thread. The target is opened, an NcduWriter writes to its descriptor,
 * and a CountingSink in front of the writer counts items and carries the stop flag. The producer
 * is either a fresh walk of the folder or a parse of the imported export through RestampedSink.
 * The file is committed only when nothing failed and no stop came; otherwise it is abandoned, with
 * error holding the system or parser message.
 */
#include "scan_saver.h"

#include "export_target.h"
#include "ncdu_parser.h"
#include "ncdu_writer.h"
#include "restamped_sink.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Counts what passes for the live counts, and ends the producer at once when
// the user stops the saving, as a write error would.
class CountingSink : public NcduSink {
public:
    CountingSink(NcduSink& next, const std::atomic<bool>& stop, std::atomic<quint64>& files,
                 std::atomic<quint64>& folders)
        : next(next), stop(stop), files(files), folders(folders) {}
    void Begin(QByteArrayView name, QByteArrayView version, qint64 timestamp) override {
        next.Begin(name, version, timestamp);
    }
    void OpenFolder(const NcduItem& info) override {
        folders.fetch_add(1, std::memory_order_relaxed);
        next.OpenFolder(info);
    }
    void Item(const NcduItem& item) override {
        // An item marked notreg, or one with an exclusion reason, passes on without being counted
        // as a file.
        if (!item.notreg && item.excluded.isEmpty()) files.fetch_add(1, std::memory_order_relaxed);
        next.Item(item);
    }
    void CloseFolder() override { next.CloseFolder(); }
    bool Failed() const override { return stop.load(std::memory_order_relaxed) || next.Failed(); }

private:
    NcduSink& next;                // not owned
    const std::atomic<bool>& stop; // not owned
    std::atomic<quint64>& files;   // not owned
    std::atomic<quint64>& folders; // not owned
};

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ScanSaver::ScanSaver(const QByteArray& target, QObject* parent) : QThread(parent), target(target) {}

ScanSaver* ScanSaver::FromFolder(const QByteArray& folder, const ExportWalk::Options& options,
                                 const QByteArray& target, QObject* parent) {
    auto* saver = new ScanSaver(target, parent);
    saver->source = folder;
    saver->options = options;
    return saver;
}

ScanSaver* ScanSaver::FromExport(const QByteArray& file, const FileStamp& stamp,
                                 const QByteArray& target, QObject* parent) {
    auto* saver = new ScanSaver(target, parent);
    saver->source = file;
    saver->fromExport = true;
    saver->stamp = stamp;
    return saver;
}

// Stops the run and waits for it, so the thread never outlives the members it uses.
ScanSaver::~ScanSaver() {
    Stop();
    wait();
}

void ScanSaver::run() {
    ExportTarget out(target);
    if (!out.Open()) {
        error = systemError(out.OpenError());
        return;
    }
    NcduWriter writer(out.Fd());
    CountingSink sink(writer, stopped, files, folders);
    if (fromExport)
        copyExport(sink);
    else
        saveFolder(sink);
    // A stop abandons the file without setting error, which is how Saved() false with an empty
    // Error() reads as stopped.
    if (!error.isEmpty() || stopped.load()) {
        out.Abandon();
        return;
    }
    writer.Finish();
    if (writer.Failed()) {
        out.Abandon();
        error = systemError(writer.Error());
        return;
    }
    if (const int failure = out.Commit()) {
        error = systemError(failure);
        return;
    }
    saved = true;
}

void ScanSaver::saveFolder(NcduSink& sink) {
    sink.Begin("vendrial", QCoreApplication::applicationVersion().toUtf8(),
               qint64(std::time(nullptr)));
    ExportWalk walk(sink, options);
    QString walkError;
    // A walk that fails without text leaves error empty, so run decides by the stop flag and the
    // writer.
    if (!walk.Run(source, walkError) && !walkError.isEmpty()) error = walkError;
}

void ScanSaver::copyExport(NcduSink& sink) {
    const int fd = open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(errno);
        return;
    }
    QFile in;
    // The QFile takes over the descriptor and closes it when in goes out of scope, on every return
    // below.
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // The stamp is taken from the open descriptor, so the file checked is the very one parsed,
    // even if the path is replaced meanwhile.
    if (!(FileStamp::OfOpen(fd) == stamp)) {
        error =
            QCoreApplication::translate("ScanSaver", "the file has changed since it was opened");
        return;
    }
    RestampedSink restamped(sink, "vendrial", QCoreApplication::applicationVersion().toUtf8());
    NcduParser parser(restamped);
    parser.SetKeepUnknown(true);
    // The parser polls the sink, so a stop or a write error ends the read early.
    parser.SetStopCheck([&sink] { return sink.Failed(); });
    // A failed read caused by the sink is not a parse error; the writer or the stop flag accounts
    // for it.
    if (!parser.Read(in) && !sink.Failed()) error = parser.Error();
}

#include "moc_scan_saver.cpp"
