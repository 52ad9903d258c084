#include "export_target.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The new file that a signal must take away with it; written only with the
// signals blocked, read by the handler alone.
char pendingFile[PATH_MAX + 1];

extern "C" void removePendingAndExit(int) {
    if (pendingFile[0] != 0) unlink(pendingFile);
    _exit(130);
}

// Runs `step` with SIGINT and SIGTERM held back, so that the handler never
// sees the pending file half changed, nor removes a file already renamed.
template <typename Step> void withoutStopSignals(Step step) {
    sigset_t stops, previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &previous);
    step();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = removePendingAndExit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

mode_t umaskNow() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

ExportTarget::ExportTarget(const QByteArray& argument) : argument(argument) {
    toStandardOutput = argument == "-";
    if (!toStandardOutput) resolve();
}

ExportTarget::~ExportTarget() {
    if (fd >= 0 || !temp.isEmpty()) Abandon();
}

void ExportTarget::resolve() {
    // Follows links as open() would, so that the link itself stays a link.
    target = argument;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.constData(), &st) != 0) return; // a new file, or an error for Open
        if (!S_ISLNK(st.st_mode)) {
            targetExists = true;
            targetStat = st;
            return;
        }
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = readlink(target.constData(), link.data(), std::size_t(link.size()));
        if (n <= 0) return;
        link.truncate(n);
        const qsizetype slash = target.lastIndexOf('/');
        target = link.startsWith('/') || slash < 0 ? link : target.left(slash + 1) + link;
    }
}

bool ExportTarget::Overwrites(const struct stat& input) const {
    struct stat st;
    if (toStandardOutput) {
        if (fstat(STDOUT_FILENO, &st) != 0) return false;
    } else if (!targetExists) {
        return false;
    } else {
        st = targetStat;
    }
    return st.st_dev == input.st_dev && st.st_ino == input.st_ino;
}

bool ExportTarget::Open() {
    if (toStandardOutput) {
        fd = STDOUT_FILENO;
        return true;
    }
    if (targetExists && !S_ISREG(targetStat.st_mode)) {
        fd = open(target.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) openError = errno;
        return fd >= 0;
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    // Hidden, and short enough for any name the target may have.
    QByteArray name = "." + target.mid(slash + 1).left(200) + ".XXXXXX";
    QByteArray path = folder + name;
    catchStopSignals();
    // The name goes on record before the file exists, so a signal in between
    // cannot leave it behind; mkostemp fills in the same bytes in place.
    withoutStopSignals([&] {
        fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            openError = errno;
            return;
        }
        temp = path;
        const std::size_t n = std::min<std::size_t>(std::size_t(path.size()), PATH_MAX);
        std::memcpy(pendingFile, path.constData(), n);
        pendingFile[n] = 0;
    });
    if (fd < 0) return false;
    if (targetExists) {
        // The replacement keeps the owner where this user may give it (root
        // may); elsewhere it is this user's, as any file they make.
        const bool sameOwner = fchown(fd, targetStat.st_uid, targetStat.st_gid) == 0;
        Q_UNUSED(sameOwner);
        fchmod(fd, targetStat.st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~umaskNow());
    }
    return true;
}

int ExportTarget::Commit() {
    if (toStandardOutput) {
        fd = -1;
        return 0;
    }
    int error = close(fd) == 0 ? 0 : errno;
    fd = -1;
    if (temp.isEmpty()) return error;
    if (error == 0) {
        withoutStopSignals([&] {
            if (rename(temp.constData(), target.constData()) != 0) {
                error = errno;
                return;
            }
            temp.clear();
            pendingFile[0] = 0;
        });
    }
    if (error != 0) Abandon();
    return error;
}

void ExportTarget::Abandon() {
    if (fd >= 0 && !toStandardOutput) close(fd);
    fd = -1;
    if (temp.isEmpty()) return;
    withoutStopSignals([this] {
        unlink(temp.constData());
        temp.clear();
        pendingFile[0] = 0;
    });
}

QString ExportTarget::Name() const {
    return toStandardOutput ? QCoreApplication::translate("CommandLine", "standard output")
                            : QFile::decodeName(argument);
}
