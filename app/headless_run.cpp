#include "headless_run.h"

#include "command_line.h"
#include "export_target.h"
#include "export_walk.h"
#include "ncdu_parser.h"
#include "ncdu_writer.h"
#include "restamped_sink.h"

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
    Progress() : shown(isatty(STDERR_FILENO)) { clock.start(); }
    ~Progress() {
        if (printed) std::fputc('\n', stderr);
    }
    void Report(quint64 files, quint64 folders) {
        if (!shown || clock.elapsed() < 100) return;
        clock.restart();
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

void ignoreClosedPipes() {
    // A closed pipe must give a write error that ends the run, not kill the
    // process before the new file beside the output is taken away.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int Export(const CommandLine& commandLine) {
    ignoreClosedPipes();
    ExportTarget out(commandLine.exportFile);
    if (!out.Open()) {
        Complain(cannotWrite(out, out.OpenError()));
        return 1;
    }
    NcduWriter writer(out.Fd());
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
    if (!walk.Run(commandLine.folder, error) && !writer.Failed()) {
        out.Abandon();
        Complain(cliText("cannot read %1: %2").arg(DisplayName(commandLine.folder), error));
        return 1;
    }
    return finish(out, writer);
}

int Convert(const CommandLine& commandLine) {
    ignoreClosedPipes();
    const bool fromStandardInput = commandLine.importFile == "-";
    const QString inName =
        fromStandardInput ? cliText("standard input") : DisplayName(commandLine.importFile);
    const int inFd = fromStandardInput
                         ? STDIN_FILENO
                         : open(commandLine.importFile.constData(), O_RDONLY | O_CLOEXEC);
    struct stat inStat;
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
    RestampedSink restamped(writer, "vendrial", QCoreApplication::applicationVersion().toUtf8());
    NcduParser parser(restamped);
    parser.SetKeepUnknown(true);
    parser.SetStopCheck([&writer] { return writer.Failed(); });
    if (!parser.Read(in) && !writer.Failed()) {
        out.Abandon();
        Complain(QStringLiteral("%1: %2").arg(inName, parser.Error()));
        return 2;
    }
    return finish(out, writer);
}

} // namespace HeadlessRun
