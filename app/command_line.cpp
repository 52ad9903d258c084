/*
 * Parses argv into the CommandLine fields, checks option combinations and the named paths, and
 * turns the first problem found into a message; HelpText builds the translated help. Parse reads
 * the arguments in one pass. It skips Qt's window options, reads long options with =VALUE or a
 * separate value, reads bundled short flags, and treats everything else as a folder. Afterwards it
 * checks combinations and paths with stat. RunsWithoutWindow and ProblemText read only what Parse
 * left in the fields.
 */
#include "command_line.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Qt's own window options, which the application object takes out of the
// arguments itself; with one dash or two, and "=VALUE" or a separate value.
const char* const qtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "title",         "name"};
// These take no value; a form with "=" is not counted as one.
const char* const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// How many arguments a Qt window option at argv[i] takes up, or 0 when it is none.
int qtOptionLength(const char* arg, bool valueFollows) {
    // "--style=fusion" takes 1 argument and "-style fusion" takes 2. A "-style" that is the last
    // argument gives 0, and Parse then rejects it as the unknown short option -s.
    if (arg[0] != '-') return 0;
    const char* name = arg + (arg[1] == '-' ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    const std::size_t length = equals ? std::size_t(equals - name) : std::strlen(name);
    for (const char* known : qtOptionsWithValue)
        if (std::strlen(known) == length && std::strncmp(name, known, length) == 0)
            return equals ? 1 : (valueFollows ? 2 : 0);
    for (const char* known : qtFlags)
        if (!equals && std::strcmp(name, known) == 0) return 1;
    return 0;
}

// One entry of the help: the name in a column of its own, the text wrapped
// beside it to fit 80 columns.
QString helpEntry(const QString& name, const QString& text) {
    // The name is padded to 25 characters plus a space, and words go on until the next one would
    // pass column 79; a new line is then indented 26 spaces. A longer name is not cut, and the
    // first line is still counted as if it started at column 26.
    constexpr int column = 26, width = 79;
    QString out = name.leftJustified(column - 1) + QLatin1Char(' ');
    int lineLength = column;
    bool lineEmpty = true;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lineEmpty && lineLength + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
            lineLength = column;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += QLatin1Char(' ');
            ++lineLength;
        }
        out += word;
        lineLength += int(word.size());
        lineEmpty = false;
    }
    return out + QLatin1Char('\n');
}

// `exists` is true whenever stat succeeds, which lets the caller tell a missing path from one that
// is not a folder. stat follows symbolic links, so a link to a folder counts as a folder.
bool isFolder(const QByteArray& path, bool& exists) {
    struct stat st;
    exists = stat(path.constData(), &st) == 0;
    return exists && S_ISDIR(st.st_mode);
}

// One pattern a line; blank lines and lines starting with '#' are passed over.
bool readExcludeFile(const QByteArray& path, QList<QByteArray>& patterns) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Splitting on '\n' also keeps a last line that has no newline, and chopping '\r' accepts CRLF
    // files. Other whitespace stays part of the pattern.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#')) patterns.append(line);
    }
    return true;
}

} // namespace

void Complain(const QString& message) {
    std::fputs(qPrintable(QStringLiteral("vendrial: ") + message + QLatin1Char('\n')), stderr);
}

// QFile::decodeName turns the bytes into text with the locale's file name encoding.
QString DisplayName(const QByteArray& path) {
    return QFile::decodeName(path);
}

bool CommandLine::Parse(int argc, char** argv) {
    QList<QByteArray> folders;
    // Only the first problem and its culprit are kept. fail always returns false, so `return
    // fail(...)` ends Parse.
    auto fail = [this](Problem p, const QByteArray& what) {
        if (problem == Problem::None) {
            problem = p;
            culprit = what;
        }
        return false;
    };
    bool exportSeen = false, importSeen = false, largestSeen = false, compareSeen = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // A lone "-" counts as a folder argument, and after "--" every argument does.
        if (optionsEnd || arg == "-" || !arg.startsWith('-')) {
            folders.append(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Qt's options are matched before this program's own, so "--style" never reaches the
        // checks below. The loop's own ++i covers one of the taken arguments.
        if (const int taken = qtOptionLength(argv[i], i + 1 < argc)) {
            i += taken - 1;
            continue;
        }
        if (arg.startsWith("--")) {
            const qsizetype equals = arg.indexOf('=');
            const QByteArray name = equals < 0 ? arg : arg.left(equals);
            if (name == "--export" || name == "--import" || name == "--compare") {
                bool& seen = name == "--export"   ? exportSeen
                             : name == "--import" ? importSeen
                                                  : compareSeen;
                QByteArray& value = name == "--export"   ? exportFile
                                    : name == "--import" ? importFile
                                                         : compareFile;
                // Each of these options may be given only once. "--export=" or a trailing
                // "--export" leaves the value empty and fails as a missing value. A separate value
                // is taken even when it starts with '-', so "--export --types" names a file
                // "--types".
                if (seen) return fail(Problem::RepeatedOption, name);
                seen = true;
                if (equals >= 0) {
                    value = arg.mid(equals + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                }
                if (value.isEmpty()) return fail(Problem::MissingValue, name);
                continue;
            }
            if (name == "--largest") {
                if (largestSeen) return fail(Problem::RepeatedOption, name);
                largestSeen = true;
                QByteArray value;
                if (equals >= 0)
                    value = arg.mid(equals + 1);
                else if (i + 1 < argc)
                    value = argv[++i];
                bool ok = false;
                const int count = value.toInt(&ok);
                // toInt accepts a leading '+', so "+5" is refused separately. A missing value
                // fails with an empty culprit.
                if (!ok || count < 1 || value.startsWith('+'))
                    return fail(Problem::BadCount, value);
                largest = count;
                continue;
            }
            if (name == "--exclude" || name == "--exclude-from") {
                QByteArray value;
                if (equals >= 0)
                    value = arg.mid(equals + 1);
                else if (i + 1 < argc)
                    value = argv[++i];
                if (value.isEmpty()) return fail(Problem::MissingValue, name);
                // Any exclusion option, including --exclude-caches below, sets excludesGiven.
                // Patterns from both sources gather in one list in the order given.
                excludesGiven = true;
                if (name == "--exclude") {
                    excludes.append(value);
                } else if (!readExcludeFile(value, excludes)) {
                    return fail(Problem::NoSuchFile, value);
                }
                continue;
            }
            bool* flag = nullptr;
            // --help-all sets the same flag as --help.
            if (name == "--help" || name == "--help-all")
                flag = &help;
            else if (name == "--version")
                flag = &version;
            else if (name == "--disk-usage")
                flag = &diskUsage;
            else if (name == "--one-file-system")
                flag = &oneFileSystem;
            else if (name == "--exclude-caches")
                flag = &excludeCaches;
            else if (name == "--types")
                flag = &types;
            if (flag == nullptr) return fail(Problem::UnknownOption, name);
            if (equals >= 0) return fail(Problem::UnexpectedValue, name);
            // Only --types is refused when repeated; the other flags may be given again.
            if (flag == &types && types) return fail(Problem::RepeatedOption, name);
            *flag = true;
            if (flag == &excludeCaches) excludesGiven = true;
            continue;
        }
        // Short options may come together, as in -xv.
        for (qsizetype k = 1; k < arg.size(); ++k) {
            switch (arg[k]) {
            case 'h':
            case '?':
                help = true;
                break;
            case 'v':
                version = true;
                break;
            case 'x':
                oneFileSystem = true;
                break;
            default:
                return fail(Problem::UnknownOption, QByteArray("-") + arg[k]);
            }
        }
    }
    // Help and version skip every later check, even a folder that does not exist.
    if (help || version) return true;
    const bool report = largest > 0 || types;
    // Compare with export gets its own message before the general one-report check.
    if (!compareFile.isEmpty() && !exportFile.isEmpty())
        return fail(Problem::CompareWithExport, "--compare");
    if (int(largest > 0) + int(types) + int(!exportFile.isEmpty()) + int(!compareFile.isEmpty()) >
        1)
        return fail(Problem::OneReport, QByteArray());
    // The second folder is named as the culprit.
    if (folders.size() > 1) return fail(Problem::TooManyFolders, folders[1]);
    if (!folders.isEmpty()) {
        if (!importFile.isEmpty()) return fail(Problem::ImportWithFolder, folders[0]);
        folder = folders[0];
        bool exists = false;
        if (!isFolder(folder, exists))
            return fail(exists ? Problem::NotAFolder : Problem::NoSuchFolder, folder);
    } else if ((!exportFile.isEmpty() || report || !compareFile.isEmpty()) &&
               importFile.isEmpty()) {
        // A windowless run with neither a folder nor --import scans the working folder. A window
        // run without a folder leaves `folder` empty.
        folder = ".";
    }
    // A report reads the import as a stream, so a pipe or any other non-folder passes, and "-" is
    // not checked. The window run needs a regular file. With --export, the import file is not
    // checked here.
    if (report && !importFile.isEmpty() && importFile != "-") {
        // Read as a stream: a pipe serves as well as a file.
        struct stat st;
        if (stat(importFile.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            return fail(Problem::NoSuchFile, importFile);
    } else if (exportFile.isEmpty() && !importFile.isEmpty() && !report) {
        struct stat st;
        if (stat(importFile.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return fail(Problem::NoSuchFile, importFile);
    }
    // Any existing non-folder passes, as for a report's import.
    if (!compareFile.isEmpty()) {
        struct stat st;
        if (stat(compareFile.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            return fail(Problem::NoSuchFile, compareFile);
    }
    return true;
}

// A parse problem also counts as a run without a window.
bool CommandLine::RunsWithoutWindow() const {
    return problem != Problem::None || help || version || !exportFile.isEmpty() || largest > 0 ||
           types || !compareFile.isEmpty();
}

QString CommandLine::ProblemText() const {
    const QString what = DisplayName(culprit);
    switch (problem) {
    // No problem gives an empty text.
    case Problem::None:
        break;
    case Problem::UnknownOption:
        return QCoreApplication::translate("CommandLine", "unknown option %1").arg(what);
    case Problem::MissingValue:
        return QCoreApplication::translate("CommandLine", "%1 needs a file name").arg(what);
    case Problem::UnexpectedValue:
        return QCoreApplication::translate("CommandLine", "%1 takes no value").arg(what);
    case Problem::RepeatedOption:
        return QCoreApplication::translate("CommandLine", "%1 is given twice").arg(what);
    case Problem::TooManyFolders:
        return QCoreApplication::translate("CommandLine", "give at most one folder");
    case Problem::ImportWithFolder:
        return QCoreApplication::translate("CommandLine", "give a folder or --import, not both");
    case Problem::CompareWithExport:
        return QCoreApplication::translate("CommandLine", "give --compare or --export, not both");
    case Problem::NoSuchFolder:
        return QCoreApplication::translate("CommandLine", "no such folder: %1").arg(what);
    case Problem::NotAFolder:
        return QCoreApplication::translate("CommandLine", "not a folder: %1").arg(what);
    case Problem::NoSuchFile:
        return QCoreApplication::translate("CommandLine", "no such file: %1").arg(what);
    case Problem::BadCount:
        return QCoreApplication::translate("CommandLine",
                                           "--largest needs a positive whole number");
    case Problem::OneReport:
        return QCoreApplication::translate(
            "CommandLine", "give only one of --largest, --types, --compare and --export");
    }
    return QString();
}

QString CommandLine::HelpText() {
    // QT_TRANSLATE_NOOP only marks the texts below for extraction; each is translated when the
    // loop passes it to this lambda.
    auto tr = [](const char* text) { return QCoreApplication::translate("CommandLine", text); };
    QString text;
    text += tr("Usage: vendrial [options] [FOLDER]") + QLatin1Char('\n');
    text +=
        tr("Shows which folders take up the disk space below a folder.") + QStringLiteral("\n\n");
    text += tr("Options:") + QLatin1Char('\n');
    const struct {
        const char* option;
        const char* text;
    } options[] = {
        {"  -h, --help", QT_TRANSLATE_NOOP("CommandLine", "Shows this help.")},
        {"  -v, --version", QT_TRANSLATE_NOOP("CommandLine", "Shows the version.")},
        {"  --export <FILE>",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Scans FOLDER (the working folder when none is given) without a "
                           "window and writes the result in ncdu's JSON export format to FILE "
                           "(- for standard output).")},
        {"  --import <FILE>",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Shows a scan saved in ncdu's JSON export format (by ncdu -o, gdu -o "
                           "or --export; - for standard input); with --export, converts it "
                           "without a window.")},
        {"  --largest <N>",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Prints the N largest files below FOLDER (the working folder when none "
                           "is given, or the scan of --import) without a window: the size in "
                           "bytes, a tab and the path, one a line, largest first.")},
        {"  --types",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Prints the bytes and files below FOLDER by extension (the 30 largest, "
                           "then the rest) and by category, without a window.")},
        {"  --compare <FILE>",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Scans FOLDER (or reads the --import file) without a window and "
                           "prints the folders whose size changed since the scan saved in FILE "
                           "(an ncdu export), largest change first: the change, the old and the "
                           "new bytes and the path, separated by tabs.")},
        {"  --disk-usage",
         QT_TRANSLATE_NOOP("CommandLine", "Shows the space allocated on disk, as du does, "
                                          "instead of the files' sizes.")},
        {"  -x, --one-file-system",
         QT_TRANSLATE_NOOP("CommandLine", "Does not enter folders on other file systems.")},
        {"  --exclude <PATTERN>",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Leaves out files and folders whose name matches PATTERN (a shell "
                           "pattern; with a /, matched against the path below FOLDER). May be "
                           "given more than once.")},
        {"  --exclude-from <FILE>",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Leaves out what the patterns in FILE match, one a line (# starts a "
                           "comment).")},
        {"  --exclude-caches",
         QT_TRANSLATE_NOOP("CommandLine",
                           "Leaves out folders holding a CACHEDIR.TAG with the standard "
                           "signature.")},
    };
    for (const auto& o : options)
        text += helpEntry(QString::fromLatin1(o.option), tr(o.text));
    text += QLatin1Char('\n') + tr("Arguments:") + QLatin1Char('\n');
    text += helpEntry(QStringLiteral("  [FOLDER]"), tr("Folder to scan at once on start-up.")) +
            QLatin1Char('\n');
    // These are listed for the reader only; nothing here sets an exit code.
    text += tr("Exit codes:") + QLatin1Char('\n');
    text += helpEntry(QStringLiteral("  0"), tr("done"));
    text += helpEntry(QStringLiteral("  1"),
                      tr("the run failed (a write error, a folder that could not be scanned)"));
    text += helpEntry(
        QStringLiteral("  2"),
        tr("bad usage or bad input (an unknown option, a missing folder, a malformed file)"));
    return text;
}
