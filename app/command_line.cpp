#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

void Complain(const QString& message) {
    std::fputs(qPrintable(QStringLiteral("vendrial: ") + message + QLatin1Char('\n')), stderr);
}

bool CommandLine::RunsWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) break;
        if (std::strcmp(a, "--import") == 0) { // its value may be any name
            ++i;
            continue;
        }
        if (std::strcmp(a, "--export") == 0 || std::strncmp(a, "--export=", 9) == 0 ||
            std::strcmp(a, "--help") == 0 || std::strcmp(a, "--help-all") == 0 ||
            std::strcmp(a, "--version") == 0)
            return true;
        // Short options may come together, as in -hv.
        if (a[0] == '-' && a[1] != '-' && a[1] != 0 && std::strpbrk(a + 1, "h?v")) return true;
    }
    return false;
}

bool CommandLine::Parse(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows which folders take up the disk space below a folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QStringLiteral("Scan FOLDER without a window and write the result in ncdu's JSON "
                       "export format to FILE (- for standard output)."),
        QStringLiteral("FILE"));
    const QCommandLineOption importOption(
        QStringLiteral("import"),
        QStringLiteral("Show a scan saved in ncdu's JSON export format (by ncdu -o, gdu -o or "
                       "--export); with --export, convert it without a window."),
        QStringLiteral("FILE"));
    const QCommandLineOption diskUsageOption(
        QStringLiteral("disk-usage"),
        QStringLiteral(
            "Show the space allocated on disk, as du does, instead of the files' sizes."));
    const QCommandLineOption oneFileSystemOption(
        {QStringLiteral("x"), QStringLiteral("one-file-system")},
        QStringLiteral("Do not enter folders on other file systems."));
    parser.addOption(exportOption);
    parser.addOption(importOption);
    parser.addOption(diskUsageOption);
    parser.addOption(oneFileSystemOption);
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("Folder to scan at once on start-up."),
                                 QStringLiteral("[FOLDER]"));
    parser.process(app);

    exportFile = parser.value(exportOption);
    oneFileSystem = parser.isSet(oneFileSystemOption);
    diskUsage = parser.isSet(diskUsageOption);
    importFile = parser.value(importOption);
    if (parser.isSet(exportOption) && exportFile.isEmpty()) {
        Complain(QStringLiteral("--export needs a file name"));
        return false;
    }
    if (parser.isSet(importOption) && importFile.isEmpty()) {
        Complain(QStringLiteral("--import needs a file name"));
        return false;
    }
    const QStringList folders = parser.positionalArguments();
    if (folders.isEmpty()) {
        if (!exportFile.isEmpty() && importFile.isEmpty())
            folder = QFileInfo(QStringLiteral(".")).absoluteFilePath();
        return true;
    }
    if (folders.size() > 1) {
        Complain(QStringLiteral("give at most one folder"));
        return false;
    }
    if (!importFile.isEmpty()) {
        Complain(QStringLiteral("give a folder or --import, not both"));
        return false;
    }
    const QFileInfo named(folders.first());
    if (!named.isDir()) {
        Complain((named.exists() ? QStringLiteral("not a folder: ")
                                 : QStringLiteral("no such folder: ")) +
                 folders.first());
        return false;
    }
    folder = named.absoluteFilePath();
    return true;
}
