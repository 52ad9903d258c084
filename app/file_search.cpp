/*
 * Runs one search on its own thread. run either walks the disk again or rereads the export file,
 * and both feed the same LargestFiles and FileTypes collectors. Their results are copied out only
 * when no error, change or stop ended the search. Counts asked for from other threads go through
 * the atomic `running` pointer, which stays null until a disk walk exists.
 */
#include "file_search.h"

#include "export_file_walk.h"
#include "file_walk.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

FileSearch::FileSearch(Request request, QObject* parent)
    : QThread(parent), request(std::move(request)) {}

FileSearch::~FileSearch() {
    // Stops, then waits, so the thread has left run before the folder descriptor it walks from is
    // closed.
    Stop();
    wait();
    if (request.folderFd >= 0) ::close(request.folderFd);
}

quint64 FileSearch::Files() const {
    const FileWalk* w = running.load();
    return w ? w->FilesSeen() : 0;
}

quint64 FileSearch::Folders() const {
    const FileWalk* w = running.load();
    return w ? w->FoldersSeen() : 0;
}

void FileSearch::run() {
    LargestFiles found(request.limit, request.mode);
    FileTypes typed(request.mode);
    if (request.exportFile.isEmpty())
        walkDisk(found, typed);
    else
        readExport(found, typed);
    // A stopped, failed or changed search leaves `largest` and `types` empty rather than partly
    // filled.
    if (!error.isEmpty() || changed || stop.load()) return;
    largest = found.Sorted();
    types = typed.Result();
}

void FileSearch::walkDisk(LargestFiles& found, FileTypes& typed) {
    FileWalk::Options options;
    options.oneFileSystem = request.oneFileSystem;
    options.excludes = request.excludes;
    options.ownFilesOnly = request.ownFilesOnly;
    walk = std::make_unique<FileWalk>(options);
    // Published only once the walk is built, so Files and Folders on another thread never see it
    // half made.
    running.store(walk.get());
    walk->Run(request.folderFd, request.folderPath, &found, &typed, stop, error);
    // The counts stay readable after the end: the walk lives as long as this object.
}

void FileSearch::readExport(LargestFiles& found, FileTypes& typed) {
    const int fd = ::open(request.exportFile.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    QFile in;
    // The QFile takes the descriptor and closes it when it goes, on the early return below too.
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // The stamp is taken from the open descriptor, so the file checked is the very one that will
    // be read.
    if (!(FileStamp::OfOpen(fd) == request.stamp)) {
        changed = true;
        return;
    }
    ExportFileWalk reader;
    reader.Run(in, request.folderNames, request.ownFilesOnly, &found, &typed, stop, error);
}

#include "moc_file_search.cpp"
