// The real program's command line: --version, --help, and the folder argument
// that does not name a folder, which must end the program before any window opens.

#include "vendrial_version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

    QTemporaryDir home; // settings and the runtime folder of the started program

    struct Run {
        int code = -1;
        QString out;
        QString err;
    };

    Run run(const QStringList& arguments) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
        result.out = QString::fromLocal8Bit(program.readAllStandardOutput());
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
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
