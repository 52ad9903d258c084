// The real program's command line: --version, --help, and the folder argument
// that does not name a folder, which must end the program before any window
// opens; the export and the conversion, which need no display at all.

#include "file_system_entry.h"
#include "fixture_tree.h"
#include "ncdu_tree_builder.h"

#include "vendrial_version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An export with ncdu's extended fields and a field no one knows.
const QByteArray kGood =
    "[1,2,{\"progname\":\"ncdu\",\"progver\":\"2.3\",\"timestamp\":1700000000},\n"
    "[{\"name\":\"/data\",\"asize\":4096,\"dsize\":4096,\"dev\":2049,\"uid\":1000,"
    "\"gid\":1000,\"mode\":16877,\"mtime\":1699999999},\n"
    "{\"name\":\"a\",\"asize\":10,\"dsize\":4096,\"uid\":1000,\"gid\":100,\"mode\":33188,"
    "\"mtime\":1699999000,\"x_tag\": {\"k\":[1,\"two\"]}},\n"
    "[{\"name\":\"sub\",\"asize\":4096,\"dsize\":4096,\"read_error\":true,\"mode\":16877}]]]\n";
// The same converted: this program's name and version, the scan's time, every field kept.
const QByteArray kConverted =
    "[1,2,{\"progname\":\"vendrial\",\"progver\":\"" VENDRIAL_VERSION
    "\",\"timestamp\":1700000000},\n"
    "[{\"name\":\"/data\",\"asize\":4096,\"dsize\":4096,\"dev\":2049,\"uid\":1000,"
    "\"gid\":1000,\"mode\":16877,\"mtime\":1699999999},\n"
    "{\"name\":\"a\",\"asize\":10,\"dsize\":4096,\"uid\":1000,\"gid\":100,\"mode\":33188,"
    "\"mtime\":1699999000,\"x_tag\": {\"k\":[1,\"two\"]}},\n"
    "[{\"name\":\"sub\",\"asize\":4096,\"dsize\":4096,\"read_error\":true,\"mode\":16877}]]]\n";

// Every entry below `dir` by its path: a file as "MODE:BYTES", a link as
// "-> TARGET", a folder as "MODE/". Names are raw bytes.
void snapshot(const QByteArray& dir, const QByteArray& prefix, QMap<QByteArray, QByteArray>& out) {
    // Walks the tree by raw bytes. A folder that cannot be opened adds nothing below it, so under
    // root the mode-0 closed/ folder is listed but empty.
    DIR* d = opendir(dir.constData());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray path = dir + '/' + name;
        struct stat st;
        // lstat records a link as itself rather than its target; an entry that cannot be stat'ed
        // is left out of the snapshot.
        if (lstat(path.constData(), &st) != 0) continue;
        // Only the permission bits are kept, written in octal, so a file made with 0640 records as
        // "640".
        const QByteArray mode = QByteArray::number(st.st_mode & 07777, 8);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink does not add a terminating NUL, so only its returned length is used, and a
            // failure (-1) gives an empty target.
            const ssize_t n = readlink(path.constData(), target, sizeof target);
            out[prefix + name] = "-> " + QByteArray(target, n > 0 ? int(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[prefix + name] = mode + '/';
            // The prefix grows with each level, so keys are paths relative to the top, such as
            // "ro/out.json".
            snapshot(path, prefix + name + '/', out);
        } else {
            QFile file(QFile::decodeName(path));
            // The file is opened by its raw byte path and handed to QFile, which closes the
            // descriptor; if it cannot be read, its content records as empty.
            const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
            QByteArray bytes;
            if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                bytes = file.readAll();
            out[prefix + name] = mode + ':' + bytes;
        }
    }
    closedir(d);
}

using Changes = QList<QPair<QByteArray, QByteArray>>; // path, new entry (empty: removed)

} // namespace

// Each test starts the built program as a child process; home is shared by all of them as the
// settings folder and the runtime folder.
class TestCommandLine : public QObject {
    Q_OBJECT

    QTemporaryDir home; // settings and the runtime folder of the started program

    // A code of -1 stands for a run that timed out or did not exit normally, so any comparison
    // against a real exit code fails.
    struct Run {
        int code = -1;
        QString out;
        QString err;
        QByteArray bytes; // standard output as it came
    };

    // Reads an export back through the same reader the program uses; a file that cannot be opened
    // gives a default Result.
    static NcduTreeBuilder::Result importOf(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return NcduTreeBuilder::Read(file);
    }

    // With `display` false, the program finds no display of any kind.
    Run run(const QStringList& arguments, bool display = true,
            const QString& workingDir = QString()) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display) {
            // The offscreen platform lets a window open without any real display.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // With all three variables removed, any attempt to open a window has no platform to
            // use.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
        }
        if (!workingDir.isEmpty()) program.setWorkingDirectory(workingDir);
        // Settings go to a folder under home, so no run reads or changes the user's own
        // configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"), arguments);
        Run result;
        // A program that opened its window would still be running here.
        if (!program.waitForFinished(15000)) {
            program.kill();
            program.waitForFinished();
            return result;
        }
        // A crash counts as -1 rather than the code Qt reports for it.
        result.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        // The raw bytes are kept because names that are not UTF-8 must be compared exactly, which
        // the decoded text cannot do.
        result.bytes = program.readAllStandardOutput();
        result.out = QString::fromLocal8Bit(result.bytes);
        result.err = QString::fromLocal8Bit(program.readAllStandardError());
        return result;
    }

private slots:
    void initTestCase() { QVERIFY(home.isValid()); }

    void versionAndHelp() {
        const Run version = run({QStringLiteral("--version")});
        QCOMPARE(version.code, 0);
        QCOMPARE(version.out, QStringLiteral("Vendrial " VENDRIAL_VERSION "\n"));

        const Run help = run({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY2(help.out.contains(QStringLiteral("[FOLDER]")), qPrintable(help.out));
        for (const char* option : {"--version", "--disk-usage", "-x, --one-file-system"})
            QVERIFY2(help.out.contains(QLatin1String(option)), option);
    }

    // The named path must appear in the message; the two-folder row names none, and an empty
    // string is contained in any message.
    void unusableFolderEndsWithOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        const QString missing = home.filePath(QStringLiteral("no such folder"));
        const QString file = home.filePath(QStringLiteral("a file"));
        QTest::newRow("missing") << QStringList{missing} << missing;
        QTest::newRow("a file, not a folder") << QStringList{file} << file;
        QTest::newRow("missing, relative")
            << QStringList{QStringLiteral("nowhere/at all")} << QStringLiteral("nowhere/at all");
        QTest::newRow("two folders") << QStringList{home.path(), home.path()} << QString();
    }
    void unusableFolderEndsWithOneLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        // Each data row recreates the regular file, so the "a file, not a folder" row always
        // points at a file.
        QFile file(home.filePath(QStringLiteral("a file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const Run result = run(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY(result.out.isEmpty());
        // Exactly one newline, and at the end: the error is a single line.
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        QVERIFY(result.err.endsWith(QLatin1Char('\n')));
        QVERIFY2(result.err.contains(named), qPrintable(result.err));
    }

    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::newRow("--version") << QStringList{"--version"} << "Vendrial 1.1.0.34\n";
        QTest::newRow("-v") << QStringList{"-v"} << "Vendrial 1.1.0.34\n";
        QTest::newRow("--help") << QStringList{"--help"} << "--import <FILE>";
        // --help is still recognised when it follows an option that takes a value.
        QTest::newRow("--help after --import's value")
            << QStringList{"--import", "x.json", "--help"} << "--export <FILE>";
    }
    void withoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        const Run result = run(arguments, false);
        QCOMPARE(result.code, 0);
        QVERIFY2(result.out.contains(out), qPrintable(result.out + result.err));
    }

    // Each row: the arguments (shell words, run in a folder of tiny fixtures),
    // the exit code, a piece of its message, and every entry that changed.
    void filesAfterEachCommandLine_data() {
        // Arguments are shell words, so redirections and $'...' quoting take effect before the
        // program sees them.
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("unprivileged"); // as a user who cannot write ro/ nor read closed/
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Changes>("changes");
        // A newly created file is expected as mode 644, the result of the umask 022 that the shell
        // sets before it starts the program.
        const QByteArray converted = "644:" + kConverted;
        const QString overwrite = QStringLiteral("the output would overwrite the input");
        // The rows that would overwrite the input reach it by its own name, through a symbolic
        // link, through a hard link and by appending standard output to it; each leaves every file
        // unchanged.
        QTest::newRow("1 output is the input")
            << "--import good.json --export good.json" << false << 2 << overwrite << Changes{};
        QTest::newRow("1 output is the input through a link")
            << "--import good.json --export self.json" << false << 2 << overwrite << Changes{};
        QTest::newRow("1 output is the input through a hard link")
            << "--import hard.json --export good.json" << false << 2 << overwrite << Changes{};
        QTest::newRow("1 standard output appends to the input")
            << "--import good.json --export - >>good.json" << false << 2 << overwrite << Changes{};
        // trunc.json holds the first 150 bytes of a good export, so reading it fails partway and
        // out.json must keep "OLD".
        QTest::newRow("2 failed conversion keeps the old output")
            << "--import trunc.json --export out.json" << false << 2 << "the file ends too early"
            << Changes{};
        QTest::newRow("2 missing input keeps the old output")
            << "--import none.json --export out.json" << false << 2 << "cannot read none.json"
            << Changes{};
        // Write failures end with 1, as does a scan folder that cannot be read; bad arguments and
        // unreadable inputs end with 2.
        QTest::newRow("2 full disk") << "--import good.json --export /dev/full" << false << 1
                                     << "cannot write /dev/full" << Changes{};
        // Unprivileged rows run as user 65534 only when the test runs as root; for any other user
        // the 0555 and 0 modes already keep the owner out.
        QTest::newRow("2 read-only folder") << "--import good.json --export ro/out.json" << true
                                            << 1 << "cannot write ro/out.json" << Changes{};
        QTest::newRow("2 unreadable folder keeps the old output")
            << "--export out.json closed" << true << 1 << "cannot read closed" << Changes{};
        QTest::newRow("3 failed conversion through a link")
            << "--import trunc.json --export link.json" << false << 2 << "the file ends too early"
            << Changes{};
        // link.json points at important.txt: the target's content is replaced, its mode 640 kept,
        // and the link itself is unchanged because no change is listed for it.
        QTest::newRow("3 conversion through a link replaces its target, the link stays")
            << "--import good.json --export link.json" << false << 0 << ""
            << Changes{{"important.txt", "640:" + kConverted}};
        QTest::newRow("conversion replaces the old output with its mode")
            << "--import good.json --export out.json" << false << 0 << ""
            << Changes{{"out.json", "640:" + kConverted}};
        QTest::newRow("conversion to a new file") << "--import good.json --export new.json" << false
                                                  << 0 << "" << Changes{{"new.json", converted}};
        QTest::newRow("conversion from standard input")
            << "--import - --export new.json <good.json" << false << 0 << ""
            << Changes{{"new.json", converted}};
        QTest::newRow("conversion to standard output")
            << "--import good.json --export - >new.json" << false << 0 << ""
            << Changes{{"new.json", converted}};
        // Bash's $'...' quoting turns \xe9 into a single raw byte, so the program gets a name that
        // is not UTF-8.
        QTest::newRow("7 import name in raw bytes")
            << "--import $'in_\\xe9.json' --export new.json" << false << 0 << ""
            << Changes{{"new.json", converted}};
        QTest::newRow("7 export name in raw bytes")
            << "--import good.json --export $'out_\\xff.json'" << false << 0 << ""
            << Changes{{"out_\xff.json", converted}};
        // T, N and $DIR are placeholders: $DIR is filled in when the expected map is built, and T
        // and N are matched after the run.
        QTest::newRow("7 folder in raw bytes")
            << "--export - $'dir_\\xff' >new.json" << false << 0 << ""
            << Changes{{"new.json",
                        "644:[1,2,{\"progname\":\"vendrial\",\"progver\":\"" VENDRIAL_VERSION
                        "\",\"timestamp\":T},\n[{\"name\":\"$DIR/dir_\xff\",\"asize\":N,"
                        "\"dsize\":N,\"dev\":N},\n{\"name\":\"f\",\"asize\":N,\"dsize\":N}]]\n"}};
        // An excluded entry keeps its name and gains an "excluded" field in place of its sizes.
        QTest::newRow("an excluded file, written as ncdu writes it")
            << "--exclude f --export - $'dir_\\xff' >new.json" << false << 0 << ""
            << Changes{{"new.json",
                        "644:[1,2,{\"progname\":\"vendrial\",\"progver\":\"" VENDRIAL_VERSION
                        "\",\"timestamp\":T},\n[{\"name\":\"$DIR/dir_\xff\",\"asize\":N,"
                        "\"dsize\":N,\"dev\":N},\n{\"name\":\"f\",\"excluded\":\"pattern\"}]]\n"}};
        QTest::newRow("--exclude-from a missing file")
            << "--exclude-from nowhere.txt --export - ." << false << 2
            << "no such file: nowhere.txt" << Changes{};
        QTest::newRow("repeated --export")
            << "--import good.json --export new.json --export out.json" << false << 2
            << "--export is given twice" << Changes{};
        QTest::newRow("repeated --import")
            << "--import good.json --import trunc.json --export new.json" << false << 2
            << "--import is given twice" << Changes{};
        QTest::newRow("8 unknown option")
            << "--bogus" << false << 2 << "unknown option --bogus" << Changes{};
        QTest::newRow("8 value for a flag")
            << "--disk-usage=yes" << false << 2 << "--disk-usage takes no value" << Changes{};
        QTest::newRow("8 unknown short option")
            << "-xq" << false << 2 << "unknown option -q" << Changes{};
        QTest::newRow("missing value") << "--import good.json --export" << false << 2
                                       << "--export needs a file name" << Changes{};
    }
    void filesAfterEachCommandLine() {
        QFETCH(QString, arguments);
        QFETCH(bool, unprivileged);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(Changes, changes);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // POSIX calls below need the byte form of the path.
        const QByteArray d = QFile::encodeName(dir.path());
        // QTemporaryDir cannot take away names that are not UTF-8, nor enter closed/.
        const auto removeAll = qScopeGuard([&dir] {
            QProcess::execute(QStringLiteral("chmod"), {"-R", "u+rwx", dir.path()});
            QProcess::execute(QStringLiteral("rm"), {"-rf", dir.path()});
        });
        // The folder is opened to everyone so that user 65534 can create the new files that the
        // successful rows expect.
        QCOMPARE(chmod(d.constData(), 0777), 0); // the unprivileged user writes here too
        auto write = [&d](const QByteArray& name, const QByteArray& bytes, mode_t mode) {
            // O_EXCL makes a second write of the same name fail the test; chmod afterwards sets
            // the exact mode whatever the umask took away.
            const int fd = open((d + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), std::size_t(bytes.size())), bytes.size());
            close(fd);
            QCOMPARE(chmod((d + '/' + name).constData(), mode), 0);
        };
        write("good.json", kGood, 0644);
        write("trunc.json", kGood.left(150), 0644);
        write("out.json", "OLD\n", 0640);
        write("important.txt", "IMPORTANT\n", 0640);
        QCOMPARE(mkdir((d + "/dir_\xff").constData(), 0755), 0);
        write("dir_\xff/f", "abc", 0644);
        write("in_\xe9.json", kGood, 0644);
        QCOMPARE(mkdir((d + "/ro").constData(), 0755), 0);
        write("ro/out.json", "OLD\n", 0644);
        // ro/ is made read-only only after its own out.json has been written inside it.
        QCOMPARE(chmod((d + "/ro").constData(), 0555), 0);
        // Mode 0 from the start, so only root can list closed/.
        QCOMPARE(mkdir((d + "/closed").constData(), 0), 0);
        // Link targets are relative, so they resolve inside the temporary folder wherever it is.
        QCOMPARE(symlink("important.txt", (d + "/link.json").constData()), 0);
        QCOMPARE(symlink("good.json", (d + "/self.json").constData()), 0);
        // hard.json shares its inode with good.json, so it is the input under another name.
        QCOMPARE(link((d + "/good.json").constData(), (d + "/hard.json").constData()), 0);

        // The expected state is the snapshot before the run with each row's changes applied; an
        // empty entry means the path should be gone.
        QMap<QByteArray, QByteArray> expected;
        snapshot(d, QByteArray(), expected);
        for (const auto& [path, entry] : changes) {
            if (entry.isEmpty())
                expected.remove(path);
            else
                expected[path] = QByteArray(entry).replace("$DIR", d);
        }

        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // A fixed locale, so the messages come out in the English the rows match against.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("V"), QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"));
        env.insert(QStringLiteral("AS_USER"),
                   unprivileged && geteuid() == 0
                       ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups")
                       : QString());
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(dir.path());
        // exec makes the program's exit code the shell's own; $AS_USER is left unquoted so that it
        // splits into the setpriv command and its options, or into nothing when empty.
        shell.start(QStringLiteral("bash"), {"-c", "umask 022; exec $AS_USER \"$V\" " + arguments});
        QVERIFY(shell.waitForFinished(15000));
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QVERIFY2(shell.exitCode() == code, qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));

        QMap<QByteArray, QByteArray> after;
        snapshot(d, QByteArray(), after);
        // Only what changes from run to run is left out of an export.
        static const QRegularExpression varying(
            QStringLiteral("\"(timestamp|asize|dsize|dev)\":\\d+"));
        for (auto it = after.begin(); it != after.end(); ++it) {
            const auto want = expected.value(it.key());
            if (!want.contains("\"timestamp\":T")) continue;
            QString text = QString::fromLatin1(it.value());
            // Every varying number becomes N, and the timestamp's N then becomes T, matching the
            // placeholders in the rows.
            text.replace(varying, QStringLiteral("\"\\1\":N"));
            it.value() = text.toLatin1().replace("\"timestamp\":N", "\"timestamp\":T");
        }
        // Each expected entry is compared on its own so that a failure names its path; the key
        // comparison afterwards catches any extra entry.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(QString::fromLatin1(it.key() + ": " + after.value(it.key()))));
        QCOMPARE(after.keys(), expected.keys()); // and nothing more, such as a new file left behind
    }

    // A stop signal in the middle of a conversion (its input a pipe that
    // stays open) takes the new file away and leaves the old output as it was.
    void stopSignalRemovesTheNewFile_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void stopSignalRemovesTheNewFile() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QByteArray d = QFile::encodeName(dir.path());
        // A FIFO as the input: the program's reads wait for data the test writes and never see an
        // end while the writing side stays open.
        QCOMPARE(mkfifo((d + "/in.json").constData(), 0600), 0);
        QFile old(dir.filePath(QStringLiteral("out.json")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("OLD\n");
        old.close();

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"),
                      {"--import", "in.json", "--export", "out.json"});
        QVERIFY(program.waitForStarted());
        const int input = open((d + "/in.json").constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(input >= 0);
        // An unfinished document, so the conversion has begun and must wait for more input.
        const QByteArray start = "[1,2,{},[{\"name\":\"/r\"},\n{\"name\":\"a\",\"asize\":1}";
        QCOMPARE(::write(input, start.constData(), std::size_t(start.size())), start.size());
        // Waits up to 10 seconds until the new output file exists beside in.json and out.json
        // before the signal is sent.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3,
            10000); // in.json, out.json and the new file
        kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(10000));
        close(input);
        // Both SIGINT and SIGTERM are expected to end the program with code 130.
        QCOMPARE(program.exitCode(), 130);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"in.json", "out.json"}));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("OLD\n"));
    }

    // A tree deeper than any number of descriptors held: the export under a
    // low limit is the same, and below what the walk needs it fails whole.
    void exportUnderDescriptorLimits_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("code");
        QTest::newRow("64") << 64 << 0;
        QTest::newRow("18") << 18 << 0;
        QTest::newRow("12: too few") << 12 << 1;
    }
    void exportUnderDescriptorLimits() {
        QFETCH(int, limit);
        QFETCH(int, code);
        QTemporaryDir tree;
        QByteArray path = QFile::encodeName(tree.path());
        // Two hundred levels of d, each with an empty side folder, so the walk runs far deeper
        // than a few descriptors could hold open at once.
        for (int depth = 0; depth < 200; ++depth) {
            QCOMPARE(mkdir((path + "/side").constData(), 0755), 0);
            path += "/d";
            QCOMPARE(mkdir(path.constData(), 0755), 0);
        }
        const QString deep = tree.path();
        // The run without a limit is the reference, and it must contain no read errors.
        const Run whole = run({"--export", "-", deep}, false);
        QCOMPARE(whole.code, 0);
        QVERIFY(!whole.bytes.contains("read_error"));

        // Descriptors the test harness left open would count against the limit.
        QProcess shell;
        // The script closes every inherited descriptor above 2, sets the limit from $0 and
        // replaces itself with the program; $1 and $2 are the program and the tree.
        shell.start(QStringLiteral("bash"),
                    {"-c",
                     "for fd in $(ls /proc/$$/fd); do [ $fd -gt 2 ] && eval \"exec $fd>&-\"; done; "
                     "ulimit -n $0 && exec \"$1\" --export - \"$2\"",
                     QString::number(limit), QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"), deep});
        QVERIFY(shell.waitForFinished(30000));
        const QByteArray limited = shell.readAllStandardOutput();
        const QString err = QString::fromLocal8Bit(shell.readAllStandardError());
        QVERIFY2(shell.exitCode() == code, qPrintable(err));
        // Under too low a limit the export fails as a whole, with a single "cannot read" message.
        if (code != 0) {
            QVERIFY2(err.startsWith(QStringLiteral("vendrial: cannot read ")), qPrintable(err));
            return;
        }
        QVERIFY(err.isEmpty());
        // The same but for the timestamp, on the first line.
        QCOMPARE(limited.mid(limited.indexOf('\n')), whole.bytes.mid(whole.bytes.indexOf('\n')));
    }

    // Messages and help follow the language picked in the window, else the system's.
    void messagesFollowTheLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("message");
        QTest::newRow("picked Russian") << "ru"
                                        << "C.UTF-8"
                                        << "неизвестный параметр --bogus";
        QTest::newRow("system Russian") << ""
                                        << "ru_RU.UTF-8"
                                        << "неизвестный параметр --bogus";
        QTest::newRow("picked English on a Russian system") << "eng"
                                                            << "ru_RU.UTF-8"
                                                            << "unknown option --bogus";
    }
    void messagesFollowTheLanguage() {
        QFETCH(QString, stored);
        QFETCH(QString, system);
        QFETCH(QString, message);
        QTemporaryDir config;
        // Writes the settings file that the program reads under XDG_CONFIG_HOME, with the language
        // stored there; an empty value leaves the choice to the system locale.
        QDir().mkpath(config.filePath(QStringLiteral("Morvane-Software")));
        QFile settings(config.filePath(QStringLiteral("Morvane-Software/Vendrial.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nlanguage=" + stored.toUtf8() + "\n");
        settings.close();
        QProcess program;
        // An empty environment, so only these variables reach the program; LC_ALL overrides any
        // other locale variable.
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("LANG"), system);
        env.insert(QStringLiteral("LC_ALL"), system);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QStringLiteral(VENDRIAL_BUILD_DIR)); // the catalogues
        program.start(QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"), {"--bogus"});
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
                 QStringLiteral("vendrial: ") + message + QLatin1Char('\n'));
    }

    void exportWithoutDisplay() {
        QTemporaryDir tree;
        // Files of 10, 20 and 5 bytes total 35; the link l adds neither size nor a file, and sub
        // and sub/deeper are the two folders.
        fixture::make(tree.path(), {"a=10", "sub/b=20", "sub/deeper/c=5", "l->a"});
        const QString file = home.filePath(QStringLiteral("scan.json"));
        const Run toFile = run({"--export", file, tree.path()}, false);
        QCOMPARE(toFile.code, 0);
        QVERIFY2(toFile.err.isEmpty(), qPrintable(toFile.err)); // no progress unless on a terminal
        const auto imported = importOf(file);
        QVERIFY2(imported.tree, qPrintable(imported.error));
        QCOMPARE(imported.tree->GetTotalSize(), 35);
        QCOMPARE(imported.tree->GetTotalFiles(), 3u);
        QCOMPARE(imported.tree->GetTotalDirs(), 2u);
        // The export records the root by its canonical path.
        QCOMPARE(imported.tree->GetDir().path(), QFileInfo(tree.path()).canonicalFilePath());

        // "-" is standard output; no folder is the working folder.
        const Run toOut = run({"--export", "-"}, false, tree.path());
        QCOMPARE(toOut.code, 0);
        QVERIFY(toOut.bytes.startsWith("[1,2,{\"progname\":\"vendrial\",\"progver\":\"1.1.0.34\""));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray fromFile = written.readAll();
        // The same but for the timestamp, on the first line.
        QCOMPARE(toOut.bytes.mid(toOut.bytes.indexOf('\n')), fromFile.mid(fromFile.indexOf('\n')));

        // Converted without a window: the same entries again.
        const QString converted = home.filePath(QStringLiteral("converted.json"));
        // A conversion keeps the scan's timestamp, so even the first line matches the file it came
        // from.
        const Run convert = run({"--import", file, "--export", converted}, false);
        QCOMPARE(convert.code, 0);
        QFile again(converted);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), fromFile);
    }

    void writeErrorsEndWithCodeOne() {
        QTemporaryDir tree;
        // Six thousand one-byte files make an export far larger than a pipe buffer, so the writes
        // cannot all succeed before the failure is noticed.
        for (int i = 0; i < 6000; ++i) // far more than a pipe holds
            fixture::make(tree.path(), {QStringLiteral("f%1=1").arg(i).toUtf8().constData()});
        const Run full = run({"--export", "/dev/full", tree.path()}, false);
        QCOMPARE(full.code, 1);
        QCOMPARE(full.err,
                 QStringLiteral("vendrial: cannot write /dev/full: No space left on device\n"));
        struct stat st;
        QCOMPARE(stat("/dev/full", &st), 0);
        // The program must leave a device it failed to write to as it was.
        QVERIFY2(S_ISCHR(st.st_mode), "a device written to is never removed");

        // A reader that goes away: the pipe is closed under the export.
        QProcess shell;
        // true exits without reading anything, so the program's writes hit a closed pipe; pipefail
        // makes its failure the exit code of the whole pipeline.
        shell.start(QStringLiteral("bash"),
                    {"-c", "set -o pipefail; \"$0\" --export - \"$1\" | true",
                     QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"), tree.path()});
        QVERIFY(shell.waitForFinished(15000));
        QCOMPARE(shell.exitCode(), 1);
        QCOMPARE(QString::fromLocal8Bit(shell.readAllStandardError()),
                 QStringLiteral("vendrial: cannot write standard output: Broken pipe\n"));
    }

    void badImportsEndWithCodeTwo_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // The offset is the input's length: 9 + 13 + 1 + 11 = 34 bytes, so the error points past
        // the last byte.
        QTest::newRow("truncated") << QByteArray("[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\"")
                                   << "byte 34: the file ends too early";
        // Byte 32 is where the value "..", with its opening quote, starts.
        QTest::newRow("name ..") << QByteArray("[1,2,{},[{\"name\":\"/r\"},[{\"name\":\"..\"}]]]")
                                 << "byte 32: the name \"..\"";
        QTest::newRow("not an export")
            << QByteArray("{}") << "byte 0: expected '[' (this is not an ncdu export)";
    }
    void badImportsEndWithCodeTwo() {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString bad = home.filePath(QStringLiteral("bad.json"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString out = home.filePath(QStringLiteral("out.json"));
        const Run result = run({"--import", bad, "--export", out}, false);
        QCOMPARE(result.code, 2);
        QCOMPARE(result.err, QStringLiteral("vendrial: %1: %2\n").arg(bad, error));
        // A failed import must leave no output file at all, not even an empty one.
        QVERIFY2(!QFile::exists(out), "no partial conversion is left behind");
    }

    void fileReports_data() {
        QTest::addColumn<QStringList>("arguments"); // TREE: the fixture
        QTest::addColumn<bool>("inTree");           // run in the fixture
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out"); // TREE: the fixture's path
        QTest::addColumn<QString>("err");
        const QByteArray all = "5000\tTREE/big.bin\n999\tTREE/sub/x.tmp\n300\tTREE/a.dat\n";
        // a.dat and b.dat are both 300 bytes; with N = 3 only one fits, and the smaller path,
        // a.dat, wins. The link l counts as no file.
        QTest::newRow("largest, equal sizes by path")
            << QStringList{"--largest", "3", "TREE"} << false << 0 << all << QString();
        QTest::newRow("largest=N, a trailing slash")
            << QStringList{"--largest=3", "TREE/"} << false << 0 << all << QString();
        // With x.tmp left out, both 300-byte files fit into the three places.
        QTest::newRow("largest, excluded")
            << QStringList{"--largest", "3", "--exclude", "*.tmp", "TREE"} << false << 0
            << QByteArray("5000\tTREE/big.bin\n300\tTREE/a.dat\n"
                          "300\tTREE/b.dat\n")
            << QString();
        QTest::newRow("largest, the working folder")
            << QStringList{"--largest", "1"} << true << 0 << QByteArray("5000\t./big.bin\n")
            << QString();
        // c.TXT is counted under .txt, and the two .dat files add up to 600; after the blank line,
        // 5000 + 600 + 100 = 5700 over 4 files forms the "other" group.
        QTest::newRow("types") << QStringList{"--types", "--exclude", "*.tmp", "TREE"} << false << 0
                               << QByteArray("5000\t1\t.bin\n600\t2\t.dat\n100\t1\t(none)\n"
                                             "50\t1\t.txt\n0\t0\t(other)\n\n"
                                             "5700\t4\tother\n50\t1\tdocuments\n")
                               << QString();
        QTest::newRow("largest of a saved scan")
            << QStringList{"--largest", "5", "--import", "good.json"} << false << 0
            << QByteArray("10\t/data/a\n") << QString();
        // --disk-usage reports a's dsize of 4096 in place of its asize of 10.
        QTest::newRow("largest of a saved scan, disk usage")
            << QStringList{"--largest", "5", "--disk-usage", "--import", "good.json"} << false << 0
            << QByteArray("4096\t/data/a\n") << QString();
        QTest::newRow("types of a saved scan, disk usage")
            << QStringList{"--types", "--disk-usage", "--import", "good.json"} << false << 0
            << QByteArray("4096\t1\t(none)\n0\t0\t(other)\n\n4096\t1\tother\n") << QString();
        const QString notCount =
            QStringLiteral("vendrial: --largest needs a positive whole number\n");
        QTest::newRow("N zero") << QStringList{"--largest", "0", "TREE"} << false << 2
                                << QByteArray() << notCount;
        QTest::newRow("N not a number")
            << QStringList{"--largest", "ten", "TREE"} << false << 2 << QByteArray() << notCount;
        QTest::newRow("N negative")
            << QStringList{"--largest=-3", "TREE"} << false << 2 << QByteArray() << notCount;
        QTest::newRow("N missing")
            << QStringList{"--largest"} << false << 2 << QByteArray() << notCount;
        const QString one = QStringLiteral(
            "vendrial: give only one of --largest, --types, --compare and --export\n");
        QTest::newRow("largest and types") << QStringList{"--largest", "3", "--types", "TREE"}
                                           << false << 2 << QByteArray() << one;
        QTest::newRow("largest and compare")
            << QStringList{"--largest", "3", "--compare", "good.json", "TREE"} << false << 2
            << QByteArray() << one;
        QTest::newRow("types and export")
            << QStringList{"--types", "--export", "-", "TREE"} << false << 2 << QByteArray() << one;
        QTest::newRow("types twice")
            << QStringList{"--types", "--types", "TREE"} << false << 2 << QByteArray()
            << QStringLiteral("vendrial: --types is given twice\n");
        QTest::newRow("no such folder")
            << QStringList{"--types", "/no/such/folder"} << false << 2 << QByteArray()
            << QStringLiteral("vendrial: no such folder: /no/such/folder\n");
        QTest::newRow("a malformed saved scan")
            << QStringList{"--types", "--import", "bad.json"} << false << 2 << QByteArray()
            << QStringLiteral("vendrial: HOME/bad.json: byte 0: expected '[' (this is not an ncdu "
                              "export)\n");
    }
    void fileReports() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, inTree);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QString, err);
        QTemporaryDir tree;
        fixture::make(tree.path(), {"big.bin=5000", "a.dat=300", "b.dat=300", "README=100",
                                    "sub/c.TXT=50", "sub/x.tmp=999", "l->big.bin"});
        for (const auto& [name, content] : {std::pair<const char*, QByteArray>{"good.json", kGood},
                                            {"bad.json", QByteArray("{}")}}) {
            QFile file(home.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // TREE becomes the fixture's path, and every .json argument is taken from home, where the
        // saved scans were written.
        for (QString& a : arguments) {
            a.replace(QLatin1String("TREE"), tree.path());
            if (a.endsWith(QLatin1String(".json"))) a = home.filePath(a);
        }
        const Run result = run(arguments, false, inTree ? tree.path() : QString());
        // Standard error is compared first so that a failing run shows its message before the
        // other checks.
        QCOMPARE(result.err, err.replace(QLatin1String("HOME"), home.path()));
        QCOMPARE(result.bytes, out.replace("TREE", QFile::encodeName(tree.path())));
        QCOMPARE(result.code, code);
    }

    void fileReportWriteErrorsEndWithCodeOne() {
        QTemporaryDir tree;
        for (int i = 0; i < 6000; ++i) // far more than a pipe holds
            fixture::make(tree.path(), {QStringLiteral("f%1=1").arg(i).toUtf8().constData()});
        // Both ways of failing, a full device and a reader that goes away, must end with code 1
        // and name standard output.
        for (const char* command : {"\"$0\" --largest 10000 \"$1\" >/dev/full",
                                    "set -o pipefail; \"$0\" --largest 10000 \"$1\" | true"}) {
            QProcess shell;
            shell.start(QStringLiteral("bash"),
                        {"-c", QString::fromLatin1(command),
                         QStringLiteral(VENDRIAL_BUILD_DIR "/vendrial"), tree.path()});
            QVERIFY(shell.waitForFinished(15000));
            QCOMPARE(shell.exitCode(), 1);
            QVERIFY(QString::fromLocal8Bit(shell.readAllStandardError())
                        .startsWith(QLatin1String("vendrial: cannot write standard output: ")));
        }
    }

    // An export of a folder, the folder changed, and the comparison printed:
    // a folder grown, one shrunk, one new, one gone, one renamed, one whose
    // name is not UTF-8, largest change first and equal ones by path.
    void compareWithAnEarlierExport() {
        QTemporaryDir tree;
        // rm is used because QTemporaryDir cannot remove a name that is not UTF-8.
        const auto removeAll = qScopeGuard([&tree] {
            QProcess::execute(QStringLiteral("rm"), {"-rf", tree.path()});
        });
        const QByteArray root = QFile::encodeName(tree.path());
        fixture::make(tree.path(), {"grow/f=100", "shrink/f=500", "gone/f=30", "gone/sub/f=5",
                                    "old-name/f=70", "same/f=10"});
        QCOMPARE(mkdir((root + "/bin\xff").constData(), 0755), 0);
        // ftruncate sets an exact apparent size; without O_EXCL the same helper can resize
        // bin\xff/f later.
        auto sized = [&root](const char* name, off_t size) {
            const int fd =
                open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(ftruncate(fd, size), 0);
            close(fd);
        };
        sized("bin\xff/f", 40);
        const QString old = home.filePath(QStringLiteral("old.json"));
        QCOMPARE(run({"--export", old, tree.path()}, false).code, 0);

        fixture::make(tree.path(), {"grow/g=150", "shrink/f=200", "new/f=20"});
        QVERIFY(QDir(tree.path()).rename(QStringLiteral("old-name"), QStringLiteral("new-name")));
        QVERIFY(QDir(tree.filePath(QStringLiteral("gone"))).removeRecursively());
        sized("bin\xff/f", 60);
        // The root falls from 755 to 250 + 200 + 70 + 10 + 60 + 20 = 610, a change of -145; rows
        // are ordered by the size of the change, and equal ones by path, so new-name comes before
        // old-name. Columns are change, old size, new size, path.
        const QByteArray expected = "-300\t500\t200\t" + root + "/shrink\n" + "+150\t100\t250\t" +
                                    root + "/grow\n" + "-145\t755\t610\t" + root + "\n" +
                                    "+70\t0\t70\t" + root + "/new-name\n" + "-70\t70\t0\t" + root +
                                    "/old-name\n" + "-35\t35\t0\t" + root + "/gone\n" +
                                    "+20\t40\t60\t" + root + "/bin\xff\n" + "+20\t0\t20\t" + root +
                                    "/new\n" + "-5\t5\t0\t" + root + "/gone/sub\n";
        const Run compared = run({"--compare", old, tree.path()}, false);
        QCOMPARE(compared.code, 0);
        QCOMPARE(compared.err, QString());
        QCOMPARE(compared.bytes, expected);

        // The same from an export of the changed folder.
        const QString now = home.filePath(QStringLiteral("now.json"));
        QCOMPARE(run({"--export", now, tree.path()}, false).code, 0);
        // An export of the changed tree gives the same comparison as scanning the tree itself.
        QCOMPARE(run({"--compare", old, "--import", now}, false).bytes, expected);

        // The scan leaves out what it is told to: an excluded folder is gone.
        const Run excluding = run({"--compare", old, "--exclude", "grow", tree.path()}, false);
        QCOMPARE(excluding.code, 0);
        // Without grow's 250 bytes the root is at 360, so 360 − 755 = -395, and grow shows as
        // fully gone.
        QVERIFY2(excluding.bytes.startsWith("-395\t755\t360\t" + root + "\n" + "-300\t500\t200\t" +
                                            root + "/shrink\n" + "-100\t100\t0\t" + root +
                                            "/grow\n"),
                 excluding.bytes.constData());

        // Nothing changed: nothing printed.
        const Run same = run({"--compare", now, tree.path()}, false);
        QCOMPARE(same.code, 0);
        QCOMPARE(same.bytes, QByteArray());
    }

    void unusableComparisons_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const QString bad = home.filePath(QStringLiteral("bad-old.json"));
        const QString missing = home.filePath(QStringLiteral("missing.json"));
        QTest::newRow("malformed") << QByteArray("[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\"")
                                   << QStringList{"--compare", bad, "/"}
                                   << "vendrial: " + bad + ": byte 34: the file ends too early\n";
        // The content written goes to bad-old.json; missing.json is never created.
        QTest::newRow("missing") << QByteArray() << QStringList{"--compare", missing, "/"}
                                 << "vendrial: no such file: " + missing + "\n";
        QTest::newRow("with --export")
            << QByteArray("[1,2,{},[{\"name\":\"/r\"}]]")
            << QStringList{"--compare", bad, "--export", "-"}
            << QStringLiteral("vendrial: give --compare or --export, not both\n");
    }
    void unusableComparisons() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFile file(home.filePath(QStringLiteral("bad-old.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const Run result = run(arguments, false);
        QCOMPARE(result.code, 2);
        QCOMPARE(result.err, error);
        QVERIFY(result.bytes.isEmpty());
    }

    void unusableExportArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const QString missing = home.filePath(QStringLiteral("missing.json"));
        QTest::newRow("missing import file") << QStringList{"--import", missing, "--export", "-"}
                                             << "vendrial: cannot read " + missing;
        QTest::newRow("missing folder") << QStringList{"--export", "-", "/no/such/folder"}
                                        << "vendrial: no such folder: /no/such/folder";
        QTest::newRow("import and a folder")
            << QStringList{"--import", missing, "--export", "-", "/"}
            << "vendrial: give a folder or --import, not both";
    }
    void unusableExportArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run result = run(arguments, false);
        QCOMPARE(result.code, 2);
        QVERIFY2(result.err.startsWith(error), qPrintable(result.err));
        QVERIFY(result.bytes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
