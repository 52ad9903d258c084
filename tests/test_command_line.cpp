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

#include <sys/stat.h>

class TestCommandLine : public QObject {
    Q_OBJECT

    QTemporaryDir home; // settings and the runtime folder of the started program

    struct Run {
        int code = -1;
        QString out;
        QString err;
        QByteArray bytes; // standard output as it came
    };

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
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
        }
        if (!workingDir.isEmpty()) program.setWorkingDirectory(workingDir);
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
        result.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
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
        QFile file(home.filePath(QStringLiteral("a file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const Run result = run(arguments);
        QCOMPARE(result.code, 2);
        QVERIFY(result.out.isEmpty());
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

    void exportWithoutDisplay() {
        QTemporaryDir tree;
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
        const Run convert = run({"--import", file, "--export", converted}, false);
        QCOMPARE(convert.code, 0);
        QFile again(converted);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), fromFile);
    }

    void writeErrorsEndWithCodeOne() {
        QTemporaryDir tree;
        for (int i = 0; i < 6000; ++i) // far more than a pipe holds
            fixture::make(tree.path(), {QStringLiteral("f%1=1").arg(i).toUtf8().constData()});
        const Run full = run({"--export", "/dev/full", tree.path()}, false);
        QCOMPARE(full.code, 1);
        QCOMPARE(full.err,
                 QStringLiteral("vendrial: cannot write /dev/full: No space left on device\n"));
        struct stat st;
        QCOMPARE(stat("/dev/full", &st), 0);
        QVERIFY2(S_ISCHR(st.st_mode), "a device written to is never removed");

        // A reader that goes away: the pipe is closed under the export.
        QProcess shell;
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
        QTest::newRow("truncated") << QByteArray("[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\"")
                                   << "byte 34: the file ends too early";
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
        QVERIFY2(!QFile::exists(out), "no partial conversion is left behind");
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
