#include "export_file_walk.h"

#include "file_types.h"
#include "largest_files.h"
#include "ncdu_item.h"
#include "ncdu_parser.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Gives the files of one folder of an export, and of those below it, to the sinks.
class FileSink : public NcduSink {
public:
    FileSink(const QList<QByteArray>& target, bool ownFilesOnly, LargestFiles* largest,
             FileTypes* types)
        : target(target), ownFilesOnly(ownFilesOnly), largest(largest), types(types) {
        // Until an entry shows a dsize, the sizes may have to stand in for it
        // (an export without any), as the importer shows such a file.
        if (largest && largest->Mode() == SizeMode::Allocated)
            sizesLargest = std::make_unique<LargestFiles>(largest->Limit(), SizeMode::Allocated);
        if (types && types->Mode() == SizeMode::Allocated)
            sizesTypes = std::make_unique<FileTypes>(SizeMode::Allocated);
    }

    bool Found() const { return found; }
    const QByteArray& RootName() const { return rootName; }
    // The folder has been read, and nothing after it can change the result.
    bool Finished() const { return finished && sawDiskUsage(); }
    // Puts the sizes in place of the disk usage when the export had none.
    void Conclude() {
        if (sawDiskUsage()) return;
        if (sizesLargest) *largest = std::move(*sizesLargest);
        if (sizesTypes) *types = std::move(*sizesTypes);
    }

    void Begin(QByteArrayView, QByteArrayView, qint64) override {}

    void OpenFolder(const NcduItem& info) override {
        noteDiskUsage(info);
        Frame frame;
        if (frames.empty()) {
            rootName = info.name.toByteArray();
            frame.dev = info.dev;
            frame.state = target.isEmpty() ? State::Target : State::OnTheWay;
        } else {
            const Frame& parent = frames.back();
            frame.dev = info.hasDev ? info.dev : parent.dev;
            const bool excluded = !info.excluded.isEmpty();
            switch (parent.state) {
            case State::OnTheWay:
                if (info.name == QByteArrayView(target[parent.matched])) {
                    if (parent.matched + 1 == target.size()) {
                        found = true;
                        frame.state = excluded ? State::Off : State::Target;
                    } else {
                        frame.state = excluded ? State::Off : State::OnTheWay;
                        frame.matched = parent.matched + 1;
                    }
                }
                break;
            case State::Target:
            case State::Below:
                if (excluded || ownFilesOnly) break;
                frame.state = State::Below;
                frame.relative = parent.state == State::Target
                                     ? info.name.toByteArray()
                                     : parent.relative + '/' + info.name.toByteArray();
                break;
            case State::Off:
                break;
            }
        }
        if (frame.state == State::Target) found = true;
        frames.push_back(std::move(frame));
    }

    void Item(const NcduItem& item) override {
        noteDiskUsage(item);
        const Frame& frame = frames.back();
        // The folder itself, left as an empty folder (another or a kernel
        // file system): found, with no files.
        if (frame.state == State::OnTheWay && !item.excluded.isEmpty() &&
            frame.matched + 1 == target.size() &&
            item.name == QByteArrayView(target[frame.matched])) {
            found = finished = true;
            return;
        }
        if (frame.state != State::Target && frame.state != State::Below) return;
        if (!item.excluded.isEmpty() || item.notreg) return;
        const qint64 apparent = std::max<qint64>(0, item.asize);
        const qint64 allocated = std::max<qint64>(0, item.dsize);
        const char* name = item.name.data();
        const auto size = std::size_t(item.name.size());
        if (largest) largest->Add(frame.relative, name, size, apparent, allocated);
        if (types) {
            if (item.nlink >= 2)
                types->AddLinked(name, size, apparent, allocated,
                                 item.hasDev ? item.dev : frame.dev, item.ino);
            else
                types->Add(name, size, apparent, allocated);
        }
        if (sizesLargest) sizesLargest->Add(frame.relative, name, size, apparent, apparent);
        if (sizesTypes) sizesTypes->Add(name, size, apparent, apparent);
    }

    void CloseFolder() override {
        if (frames.back().state == State::Target) finished = true;
        frames.pop_back();
    }

private:
    enum class State {
        OnTheWay, // an ancestor of the folder (matched names so far)
        Target,   // the folder
        Below,    // below it: its files count
        Off,      // elsewhere, or left out
    };
    struct Frame {
        State state = State::Off;
        qsizetype matched = 0;
        QByteArray relative; // below the folder
        quint64 dev = 0;     // inherited where the entry names none
    };

    bool sawDiskUsage() const { return !sizesLargest && !sizesTypes; }
    void noteDiskUsage(const NcduItem& item) {
        if (item.dsize < 0 || sawDiskUsage()) return;
        sizesLargest.reset();
        sizesTypes.reset();
    }

    const QList<QByteArray>& target;
    const bool ownFilesOnly;
    LargestFiles* largest;
    FileTypes* types;
    // The sizes standing in for the disk usage, until an entry shows some.
    std::unique_ptr<LargestFiles> sizesLargest;
    std::unique_ptr<FileTypes> sizesTypes;
    std::vector<Frame> frames;
    QByteArray rootName;
    bool found = false;
    bool finished = false;
};

} // namespace

bool ExportFileWalk::Run(QIODevice& input, const QList<QByteArray>& folder, bool ownFilesOnly,
                         LargestFiles* largest, FileTypes* types, const std::atomic<bool>& stop,
                         QString& error) {
    FileSink sink(folder, ownFilesOnly, largest, types);
    NcduParser parser(sink);
    parser.SetStopCheck([&] { return stop.load(std::memory_order_relaxed) || sink.Finished(); });
    const bool read = parser.Read(input);
    rootName = sink.RootName();
    if (!read) {
        if (!parser.Cancelled()) {
            error = parser.Error();
            return false;
        }
        if (!sink.Finished()) return false; // stopped
    }
    if (!sink.Found()) {
        error =
            QCoreApplication::translate("ExportFileWalk", "the folder is not in the saved scan");
        return false;
    }
    sink.Conclude();
    return true;
}
