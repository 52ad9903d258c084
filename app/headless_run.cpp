/*
 * Runs the program's windowless modes, each returning a process exit code and reporting problems
 * through Complain. Export and Convert stream an ncdu-format export through NcduWriter into an
 * ExportTarget, and both end in finish, which either commits the whole file or abandons it.
 * FileReport walks a folder or an export, feeds the optional LargestFiles and FileTypes
 * collectors, and prints their results through the buffered Output. Compare reads an old export,
 * builds the current tree from a folder scan or an --import file, and prints the size changes.
 * Each public run first calls ignoreClosedPipes, so a closed reader surfaces as a write error
 * rather than a signal.
 */
#include "headless_run.h"

#include "build_status.h"
#include "command_line.h"
#include "export_file_walk.h"
#include "export_target.h"
#include "export_walk.h"
#include "file_system_entry.h"
#include "file_types.h"
#include "file_walk.h"
#include "largest_files.h"
#include "name_codec.h"
#include "native_scanner.h"
#include "ncdu_parser.h"
#include "ncdu_tree_builder.h"
#include "ncdu_writer.h"
#include "record_from_export.h"
#include "restamped_sink.h"
#include "tree_comparison.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSharedPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace HeadlessRun {
namespace {

// Translated in the "CommandLine" context, so these messages share one catalogue with the rest of
// the command-line texts.
QString cliText(const char* text) {
    return QCoreApplication::translate("CommandLine", text);
}

QString cannotWrite(const ExportTarget& out, int error) {
    return cliText("cannot write %1: %2")
        .arg(out.Name(), QString::fromLocal8Bit(std::strerror(error)));
}

// Counts on standard error, when that is a terminal, at most ten times a second.
class Progress {
public:
    // Whether standard error is a terminal is fixed at construction, and the clock starts here, so
    // the first count appears only after 100 ms.
    Progress() : shown(isatty(STDERR_FILENO)) { clock.start(); }
    // Ends the line that the carriage returns kept overwriting, so that later messages start on a
    // line of their own.
    ~Progress() {
        if (printed) std::fputc('\n', stderr);
    }
    void Report(quint64 files, quint64 folders) {
        // Throttles output: with calls at 50 ms and 120 ms, only the second prints, and the clock
        // restarts from it.
        if (!shown || clock.elapsed() < 100) return;
        clock.restart();
        // The leading carriage return moves back to the start of the line, so each count
        // overwrites the previous one.
        std::fputs(qPrintable(QStringLiteral("\rvendrial: ") +
                              cliText("%1 files, %2 folders").arg(files).arg(folders)),
                   stderr);
        printed = true;
    }

private:
    bool shown;
    bool printed = false;
    QElapsedTimer clock;
};

// Puts a whole export in place, or reports why not; the exit code.
int finish(ExportTarget& out, NcduWriter& writer) {
    // Finish comes before the check so that errors from the last buffered bytes count too; on any
    // failure the partial output is abandoned, and Commit's nonzero result is an errno value.
    writer.Finish();
    if (writer.Failed()) {
        out.Abandon();
        Complain(cannotWrite(out, writer.Error()));
        return 1;
    }
    if (const int error = out.Commit()) {
        Complain(cannotWrite(out, error));
        return 1;
    }
    return 0;
}

// Standard output in blocks; the first write error ends the run.
class Output {
public:
    void Append(const QByteArray& bytes) {
        buffer += bytes;
        // Writes go out in blocks of at least 64 KiB rather than one per line.
        if (buffer.size() >= 64 * 1024) Flush();
    }
    bool Flush() {
        // Retries after EINTR; once an error is recorded, this and every later Flush write nothing
        // and return false, so the first error sticks.
        for (qsizetype done = 0; done < buffer.size() && error == 0;) {
            const ssize_t n =
                write(STDOUT_FILENO, buffer.constData() + done, std::size_t(buffer.size() - done));
            if (n < 0 && errno != EINTR) error = errno;
            if (n > 0) done += n;
        }
        // Cleared even after an error, so unwritten bytes do not pile up in memory.
        buffer.clear();
        return error == 0;
    }
    int Error() const { return error; }

private:
    QByteArray buffer;
    int error = 0;
};

// The category's word in --types output: the same in every language, for scripts.
const char* categoryWord(FileTypes::Category category) {
    // There is no default case: Other, and any value not listed, falls through to "other".
    switch (category) {
    case FileTypes::Category::Video:
        return "video";
    case FileTypes::Category::Audio:
        return "audio";
    case FileTypes::Category::Images:
        return "images";
    case FileTypes::Category::Archives:
        return "archives";
    case FileTypes::Category::Documents:
        return "documents";
    case FileTypes::Category::Code:
        return "code";
    case FileTypes::Category::Other:
        break;
    }
    return "other";
}

// Bytes, file count and label, separated by tabs; for example 2048 bytes in 3 files labelled
// ".txt" gives "2048\t3\t.txt\n".
QByteArray typeLine(const FileTypes::Row& row, const QByteArray& label) {
    return QByteArray::number(row.bytes) + '\t' + QByteArray::number(row.files) + '\t' + label +
           '\n';
}

void ignoreClosedPipes() {
    // A closed pipe must give a write error that ends the run, not kill the
    // process before the new file beside the output is taken away.
    std::signal(SIGPIPE, SIG_IGN);
}

// Opens an input named on the command line by its bytes; false, with a
// message, when it cannot be read.
bool openInput(const QByteArray& path, QFile& file) {
    // Opened by its raw bytes with open(), so a name that is not valid UTF-8 still reaches its
    // file; the QFile owns the descriptor only when its open succeeds, otherwise it is closed
    // here.
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        Complain(cliText("cannot read %1: %2")
                     .arg(DisplayName(path), QString::fromLocal8Bit(std::strerror(errno))));
        if (fd >= 0) close(fd);
        return false;
    }
    return true;
}

// The tree to compare: the --import file read, or the folder scanned as the
// window would scan it. Null, with a message and `code` set, when there is none.
QSharedPointer<FileSystemEntry> currentTree(const CommandLine& commandLine, NativeScanner& scanner,
                                            int& code) {
    // A missing or malformed import is bad input (2), while a folder that cannot be scanned is a
    // failed run (1); code is set before either branch can return.
    if (!commandLine.importFile.isEmpty()) {
        QFile in;
        code = 2;
        if (!openInput(commandLine.importFile, in)) return nullptr;
        NcduTreeBuilder::Result imported = NcduTreeBuilder::Read(in);
        if (!imported.tree)
            Complain(
                QStringLiteral("%1: %2").arg(DisplayName(commandLine.importFile), imported.error));
        return imported.tree;
    }
    code = 1;
    // A folder that cannot be opened is no scan of it, not an empty one.
    const int fd = open(commandLine.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Complain(cliText("cannot read %1: %2")
                     .arg(DisplayName(commandLine.folder),
                          QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    // The descriptor only proves that the folder opens; the scan itself goes by path.
    close(fd);
    // Escaped as the tree's names are, so that any bytes come back exactly.
    QSharedPointer<FileSystemEntry> tree(new FileSystemEntry(
        QDir(name_codec::Decode(commandLine.folder.constData(), commandLine.folder.size())),
        &scanner, nullptr));
    // The one-file-system and exclude rules must be set before BuildFileSystem, or the scan would
    // ignore them.
    tree->SetOneFileSystem(commandLine.oneFileSystem);
    tree->SetExcludes(ExcludeRules(commandLine.excludes, commandLine.excludeCaches));
    BuildStatus status;
    unsigned files = 0, folders = 0;
    tree->BuildFileSystem(&status, files, folders);
    // A failure on the root turns the whole run into an error rather than yielding a partial tree.
    if (!tree->ScanFailure().isEmpty()) {
        Complain(cliText("cannot read %1: %2")
                     .arg(DisplayName(commandLine.folder), tree->ScanFailure()));
        return nullptr;
    }
    return tree;
}

} // namespace

// The old export is read before any scanning, so a bad file fails fast with exit code 2.
int Compare(const CommandLine& commandLine) {
    ignoreClosedPipes();
    QFile oldFile;
    if (!openInput(commandLine.compareFile, oldFile)) return 2;
    RecordFromExport::Result old = RecordFromExport::Read(oldFile);
    if (!old.ok) {
        Complain(QStringLiteral("%1: %2").arg(DisplayName(commandLine.compareFile), old.error));
        return 2;
    }
    NativeScanner scanner; // the tree's, so it outlives it
    int code = 0;
    const QSharedPointer<FileSystemEntry> tree = currentTree(commandLine, scanner, code);
    if (!tree) return code;

    // These options describe how the current tree was built, so the comparison can weigh the old
    // record under the same size mode and rules.
    ScanOptions options;
    options.sizeMode = commandLine.diskUsage ? SizeMode::Allocated : SizeMode::Apparent;
    options.oneFileSystem = commandLine.oneFileSystem;
    options.excludes = commandLine.excludes;
    options.excludeCaches = commandLine.excludeCaches;
    const TreeComparison comparison(
        *tree, options, QSharedPointer<const ScanRecord>::create(std::move(old.record)));
    const QList<TreeComparison::Change> changes =
        comparison.Largest(*tree, options.sizeMode, std::numeric_limits<qsizetype>::max(), true);
    const QByteArray root = tree->GetNativePath();
    QByteArray line;
    for (const TreeComparison::Change& c : changes) {
        // For example, change 500, old 1000 and new 1500 under root "/data" with path "a/b" gives
        // "+500\t1000\t1500\t/data/a/b\n"; a negative change carries its own minus sign.
        line = (c.change > 0 ? "+" : "") + QByteArray::number(c.change) + '\t' +
               QByteArray::number(c.oldSize) + '\t' + QByteArray::number(c.newSize) + '\t' + root;
        if (!c.path.isEmpty()) {
            // A root of "/" already ends in a slash, so no "//" is produced.
            if (!root.endsWith('/')) line += '/';
            line += c.path;
        }
        line += '\n';
        // A short write stops printing; the error itself is reported by the ferror check below.
        if (std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout) !=
            std::size_t(line.size()))
            break;
    }
    // fflush pushes out what stdio still buffers, so errors in the last lines are caught here too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Complain(
            cliText("cannot write %1: %2")
                .arg(cliText("standard output"), QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    return 0;
}

int Export(const CommandLine& commandLine) {
    ignoreClosedPipes();
    ExportTarget out(commandLine.exportFile);
    if (!out.Open()) {
        Complain(cannotWrite(out, out.OpenError()));
        return 1;
    }
    NcduWriter writer(out.Fd());
    // The header records the program name, its version and the current time in seconds since the
    // epoch.
    writer.Begin("vendrial", QCoreApplication::applicationVersion().toUtf8(),
                 qint64(std::time(nullptr)));
    Progress progress;
    ExportWalk::Options options;
    options.oneFileSystem = commandLine.oneFileSystem;
    options.excludes = ExcludeRules(commandLine.excludes, commandLine.excludeCaches);
    options.progress = [&progress](quint64 files, quint64 folders) {
        progress.Report(files, folders);
    };
    ExportWalk walk(writer, options);
    QString error;
    // When the walk stopped because the writer failed, finish reports the write error instead; a
    // read failure abandons the output and exits 1.
    if (!walk.Run(commandLine.folder, error) && !writer.Failed()) {
        out.Abandon();
        Complain(cliText("cannot read %1: %2").arg(DisplayName(commandLine.folder), error));
        return 1;
    }
    return finish(out, writer);
}

int Convert(const CommandLine& commandLine) {
    ignoreClosedPipes();
    // "-" means standard input, which is read but never closed here (DontCloseHandle).
    const bool fromStandardInput = commandLine.importFile == "-";
    const QString inName =
        fromStandardInput ? cliText("standard input") : DisplayName(commandLine.importFile);
    const int inFd = fromStandardInput
                         ? STDIN_FILENO
                         : open(commandLine.importFile.constData(), O_RDONLY | O_CLOEXEC);
    struct stat inStat;
    // The input's stat is needed for the Overwrites check, which compares it with the output
    // before anything is written.
    if (inFd < 0 || fstat(inFd, &inStat) != 0) {
        Complain(cliText("cannot read %1: %2")
                     .arg(inName, QString::fromLocal8Bit(std::strerror(errno))));
        return 2;
    }
    QFile in;
    in.open(inFd, QIODevice::ReadOnly,
            fromStandardInput ? QFileDevice::DontCloseHandle : QFileDevice::AutoCloseHandle);
    ExportTarget out(commandLine.exportFile);
    // Checked before a byte is read or written: the output would replace the
    // input it is made from.
    if (out.Overwrites(inStat)) {
        Complain(cliText("the output would overwrite the input"));
        return 2;
    }
    if (!out.Open()) {
        Complain(cannotWrite(out, out.OpenError()));
        return 1;
    }
    NcduWriter writer(out.Fd());
    // The parser's events pass through restamped to the writer, together with this program's name
    // and version.
    RestampedSink restamped(writer, "vendrial", QCoreApplication::applicationVersion().toUtf8());
    NcduParser parser(restamped);
    parser.SetKeepUnknown(true);
    // Lets the parser stop once the output has failed, instead of reading the rest of the input
    // for nothing.
    parser.SetStopCheck([&writer] { return writer.Failed(); });
    // Malformed input exits 2; a writer failure falls through to finish, which reports it and
    // exits 1.
    if (!parser.Read(in) && !writer.Failed()) {
        out.Abandon();
        Complain(QStringLiteral("%1: %2").arg(inName, parser.Error()));
        return 2;
    }
    return finish(out, writer);
}

int FileReport(const CommandLine& commandLine) {
    ignoreClosedPipes();
    const SizeMode mode = commandLine.diskUsage ? SizeMode::Allocated : SizeMode::Apparent;
    // Each collector exists only when asked for; the walks receive null for one that was not.
    std::unique_ptr<LargestFiles> largest;
    std::unique_ptr<FileTypes> types;
    if (commandLine.largest > 0)
        largest = std::make_unique<LargestFiles>(commandLine.largest, mode);
    if (commandLine.types) types = std::make_unique<FileTypes>(mode);
    const std::atomic<bool> stop{false};
    QString error;
    QByteArray prefix; // what the files' paths below the folder are joined to
    if (!commandLine.importFile.isEmpty()) {
        const bool fromStandardInput = commandLine.importFile == "-";
        const QString inName =
            fromStandardInput ? cliText("standard input") : DisplayName(commandLine.importFile);
        QFile in;
        // Standard input is read through its FILE stream, and a named file through the QFile name
        // decoded from its bytes.
        const bool opened = fromStandardInput
                                ? in.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
                                : (in.setFileName(QFile::decodeName(commandLine.importFile)),
                                   in.open(QIODevice::ReadOnly));
        if (!opened) {
            Complain(cliText("cannot read %1: %2").arg(inName, in.errorString()));
            return 2;
        }
        ExportFileWalk walk;
        if (!walk.Run(in, {}, false, largest.get(), types.get(), stop, error)) {
            Complain(QStringLiteral("%1: %2").arg(inName, error));
            return 2;
        }
        prefix = walk.RootName();
    } else {
        const QByteArray& folder = commandLine.folder;
        const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            Complain(cliText("cannot read %1: %2")
                         .arg(DisplayName(folder), QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        FileWalk::Options options;
        options.oneFileSystem = commandLine.oneFileSystem;
        options.excludes = ExcludeRules(commandLine.excludes, commandLine.excludeCaches);
        FileWalk walk(options);
        // The counts on standard error while the walk runs, when that is a terminal.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        // The reporter wakes every 100 ms until done is set; its Progress lives in this thread, so
        // the closing newline is printed before join returns.
        std::thread reporter([&] {
            Progress progress;
            std::unique_lock lock(mutex);
            while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; }))
                progress.Report(walk.FilesSeen(), walk.FoldersSeen());
        });
        // The walk gets the resolved absolute path when realpath succeeds, otherwise the bytes as
        // given; output paths still use the folder as typed.
        QByteArray absolute = folder;
        if (char* real = realpath(folder.constData(), nullptr)) {
            absolute = real;
            std::free(real);
        }
        const bool walked = walk.Run(fd, absolute, largest.get(), types.get(), stop, error);
        {
            // done is set under the mutex and then notified, so the waiting thread cannot miss the
            // wake-up.
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
        reporter.join();
        close(fd);
        if (!walked) {
            Complain(cliText("cannot read %1: %2").arg(DisplayName(folder), error));
            return 1;
        }
        prefix = folder;
    }
    // With prefix "/data", "a.txt" becomes "/data/a.txt"; an empty prefix stays empty, so paths
    // remain relative.
    if (!prefix.isEmpty() && !prefix.endsWith('/')) prefix += '/';

    Output out;
    if (largest) {
        for (const LargestFiles::File& f : largest->Sorted())
            out.Append(QByteArray::number(mode == SizeMode::Apparent ? f.apparent : f.allocated) +
                       '\t' + prefix + f.RelativePath() + '\n');
    }
    if (types) {
        const FileTypes::Table table = types->Result();
        // Extension rows come first, with an empty extension shown as "(none)", then the "(other)"
        // remainder, a blank line, and the category rows.
        for (const FileTypes::Row& row : table.extensions)
            out.Append(typeLine(row, row.extension.isEmpty() ? QByteArray("(none)")
                                                             : '.' + row.extension));
        out.Append(typeLine(table.rest, "(other)"));
        out.Append("\n");
        for (const auto& [category, row] : table.categories)
            out.Append(typeLine(row, categoryWord(category)));
    }
    // The final flush also reports an error from any earlier block, because Output keeps the first
    // error.
    if (!out.Flush()) {
        Complain(cliText("cannot write %1: %2")
                     .arg(cliText("standard output"),
                          QString::fromLocal8Bit(std::strerror(out.Error()))));
        return 1;
    }
    return 0;
}

} // namespace HeadlessRun
