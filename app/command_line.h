#pragma once

#include <QString>

class QCoreApplication;

// What the program's command line asks for.
struct CommandLine {
    QString folder;             // absolute; empty when none was named
    QString exportFile;         // --export FILE ("-": standard output); empty when not asked
    QString importFile;         // --import FILE; empty when not asked
    bool oneFileSystem = false; // --one-file-system, -x: folders mounted from elsewhere stay empty
    bool diskUsage = false;     // --disk-usage: allocated bytes in the window, for this run

    // Whether the arguments ask for a run without a window (--help, --version,
    // --export, with or without --import). Decided from the raw arguments
    // before any application object exists, since those runs must work where
    // no display is.
    static bool RunsWithoutWindow(int argc, char** argv);

    // Reads the application's arguments; --help and --version print and exit
    // here. False, having said why on standard error, when they cannot be acted on.
    bool Parse(const QCoreApplication& app);
};

// Prints "vendrial: MESSAGE" on standard error.
void Complain(const QString& message);
