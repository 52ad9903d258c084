#include "headless_run.h"

#include "command_line.h"
#include "export_walk.h"
#include "ncdu_parser.h"
#include "ncdu_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HeadlessRun {
namespace {

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The export's destination: standard output for "-", else the file, made anew.
class Output {
public:
    explicit Output(const QString& argument)
        : name(argument == QLatin1String("-") ? QStringLiteral("standard output") : argument) {
        // A closed pipe must give a write error to report, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        if (argument == QLatin1String("-")) {
            fd = STDOUT_FILENO;
            return;
        }
        fd = open(QFile::encodeName(argument).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0666);
        if (fd < 0) {
            openError = errno;
            return;
        }
        // Only a plain file is removed after a failure: never a device such as
        // /dev/full, a pipe or anything else that was there before.
        struct stat st;
        removable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    ~Output() {
        if (fd > STDOUT_FILENO) close(fd);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    int Fd() const { return fd; }
    bool Opened() const { return fd >= 0; }
    QString OpenError() const { return cannotWrite(openError); }

    // Closes the file; on `failed` (or a failing close) removes it, so that no
    // partial export is left to be taken for a whole one. Gives the exit code.
    int Finish(bool failed, int writeError) {
        if (fd == STDOUT_FILENO) {
            if (writeError != 0) Complain(cannotWrite(writeError));
            return writeError != 0 ? 1 : 0;
        }
        int closeError = 0;
        if (close(fd) != 0) closeError = errno;
        fd = -1;
        const int error = writeError != 0 ? writeError : closeError;
        if (error != 0) Complain(cannotWrite(error));
        if ((error != 0 || failed) && removable) unlink(QFile::encodeName(name).constData());
        return error != 0 ? 1 : 0;
    }

private:
    QString cannotWrite(int code) const {
        return QStringLiteral("cannot write %1: %2").arg(name, systemError(code));
    }

    QString name;
    int fd = -1;
    int openError = 0;
    bool removable = false;
};

// Counts on standard error, when that is a terminal, at most ten times a second.
class Progress {
public:
    Progress() : shown(isatty(STDERR_FILENO)) { clock.start(); }
    ~Progress() {
        if (printed) std::fputc('\n', stderr);
    }
    void Report(quint64 files, quint64 folders) {
        if (!shown || clock.elapsed() < 100) return;
        clock.restart();
        std::fprintf(stderr, "\rvendrial: %llu files, %llu folders", (unsigned long long)files,
                     (unsigned long long)folders);
        printed = true;
    }

private:
    bool shown;
    bool printed = false;
    QElapsedTimer clock;
};

QByteArray version() {
    return QCoreApplication::applicationVersion().toUtf8();
}

} // namespace

int Export(const CommandLine& commandLine) {
    Output out(commandLine.exportFile);
    if (!out.Opened()) {
        Complain(out.OpenError());
        return 1;
    }
    NcduWriter writer(out.Fd());
    writer.Begin("vendrial", version(), qint64(std::time(nullptr)));
    Progress progress;
    ExportWalk::Options options;
    options.oneFileSystem = commandLine.oneFileSystem;
    options.progress = [&progress](quint64 files, quint64 folders) {
        progress.Report(files, folders);
    };
    ExportWalk walk(writer, options);
    QString error;
    if (!walk.Run(QFile::encodeName(commandLine.folder), error)) {
        Complain(QStringLiteral("cannot read %1: %2").arg(commandLine.folder, error));
        out.Finish(true, 0);
        return 1;
    }
    writer.Finish();
    return out.Finish(false, writer.Error());
}

int Convert(const CommandLine& commandLine) {
    QFile in(commandLine.importFile);
    if (!in.open(QIODevice::ReadOnly)) {
        Complain(
            QStringLiteral("cannot read %1: %2").arg(commandLine.importFile, in.errorString()));
        return 2;
    }
    Output out(commandLine.exportFile);
    if (!out.Opened()) {
        Complain(out.OpenError());
        return 1;
    }
    NcduWriter writer(out.Fd());
    NcduParser parser(writer);
    if (!parser.Read(in)) {
        Complain(QStringLiteral("%1: %2").arg(commandLine.importFile, parser.Error()));
        out.Finish(true, 0);
        return 2;
    }
    writer.Finish();
    return out.Finish(false, writer.Error());
}

} // namespace HeadlessRun
