#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the program's command line asks for, read from the raw arguments
// before any application object exists: unknown options and bad values are
// found without a display, and paths keep the exact bytes the file system
// holds (Qt would decode them as text).
struct CommandLine {
    enum class Problem {
        None,
        UnknownOption,     // culprit: the option
        MissingValue,      // culprit: the option
        UnexpectedValue,   // culprit: the option, given with "=VALUE"
        RepeatedOption,    // culprit: the option
        TooManyFolders,    // culprit: the second folder
        NoSuchFolder,      // culprit: the folder
        NotAFolder,        // culprit: the folder
        NoSuchFile,        // culprit: the --import or --exclude-from file
        ImportWithFolder,  // a folder and --import
        BadCount,          // --largest without a positive whole number (culprit: the value)
        OneReport,         // two of --largest, --types, --compare and --export
        CompareWithExport, // --compare and --export
    };

    QByteArray folder;      // as given; empty when none was named
    QByteArray exportFile;  // --export FILE ("-": standard output); empty when not asked
    QByteArray importFile;  // --import FILE ("-": standard input); empty when not asked
    QByteArray compareFile; // --compare FILE: the export to compare with; empty when not asked
    int largest = 0;        // --largest N: print the N largest files; 0 when not asked
    bool types = false;     // --types: print bytes and files by extension and category
    bool help = false;
    bool version = false;
    bool oneFileSystem = false; // --one-file-system, -x: folders mounted from elsewhere stay empty
    bool diskUsage = false;     // --disk-usage: allocated bytes in the window, for this run
    // --exclude PATTERN (repeatable), --exclude-from FILE and --exclude-caches:
    // what the scan leaves out, over the settings for this run.
    QList<QByteArray> excludes;
    bool excludeCaches = false;
    bool excludesGiven = false; // any of the three was given
    Problem problem = Problem::None;
    QByteArray culprit; // the argument the problem is about

    // Reads argv; false when the arguments cannot be acted on (`problem`).
    // Qt's own window options (-platform NAME, -style NAME, ...) are passed
    // over and left for the application object.
    bool Parse(int argc, char** argv);

    // Whether the run needs no window: --help, --version, --export,
    // --largest, --types, --compare, or a command line that cannot be acted on.
    bool RunsWithoutWindow() const;

    // The problem as one line for the user, in the installed language.
    QString ProblemText() const;
    // The --help text, in the installed language.
    static QString HelpText();
};

// Prints "vendrial: MESSAGE" on standard error.
void Complain(const QString& message);

// A path from the command line, for a message.
QString DisplayName(const QByteArray& path);
