// Where the program looks for its catalogues, style sheet and help pages: the
// working directory, then the program's folder, then the install's data folder.

#include "data_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates any missing parent folders, then an empty file. A failed open fails the test, but
// QVERIFY only returns from this helper, so the calling test goes on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// The two temporary folders live as long as the test object, so files touched by one test are
// still there for the tests after it. Each test chooses its names and the order of its steps with
// that in mind.
class TestDataFiles : public QObject {
    Q_OBJECT

    QTemporaryDir prefix;  // an install: bin/ and share/vendrial/
    QTemporaryDir workDir; // the working directory the program starts in
    QString programDir;
    QString dataDir;
    QString savedCurrent;

private slots:
    // Switches the current directory to workDir and keeps the old one for cleanupTestCase to
    // restore. A relative name found "in the working directory" therefore resolves inside workDir.
    void initTestCase() {
        QVERIFY(prefix.isValid() && workDir.isValid());
        programDir = prefix.filePath(QStringLiteral("bin"));
        dataDir = prefix.filePath(QStringLiteral("share/vendrial"));
        QVERIFY(QDir().mkpath(programDir));
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    // The program reaches its data folder from its own folder, whatever the prefix.
    void dataFolderSitsBesideTheProgramsFolder() {
        QCOMPARE(DataFiles::dataDirOf(programDir), dataDir);
    }

    void workingDirectoryThenProgramsFolderThenDataFolder_data() {
        QTest::addColumn<bool>("inWorkDir");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected"); // "work", "beside", "installed" or "none"
        QTest::newRow("only in the working directory") << true << false << false << "work";
        QTest::newRow("everywhere: the working directory wins") << true << true << true << "work";
        QTest::newRow("beside the program and installed: beside wins")
            << false << true << true << "beside";
        QTest::newRow("only beside the program") << false << true << false << "beside";
        QTest::newRow("only installed") << false << false << true << "installed";
        QTest::newRow("nowhere: the plain name, which fails to open")
            << false << false << false << "none";
    }
    void workingDirectoryThenProgramsFolderThenDataFolder() {
        QFETCH(bool, inWorkDir);
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        // Each row builds its file name from its own data tag, with ':' turned into '_'. For
        // example, "everywhere: the working directory wins" gives "everywhere_ the working
        // directory wins.qm". The three folders are shared by every row, so this keeps files
        // touched by earlier rows from deciding a later row's lookup.
        const QString name = QStringLiteral("%1.qm")
                                 .arg(QTest::currentDataTag())
                                 .replace(QLatin1Char(':'), QLatin1Char('_'));
        if (inWorkDir) touch(workDir.filePath(name));
        if (beside) touch(programDir + QLatin1Char('/') + name);
        if (installed) touch(dataDir + QLatin1Char('/') + name);

        const QString found = DataFiles::locateIn(name, programDir);
        // For "work" and "none" the expected result is the same bare name, because a relative name
        // already points into the working directory. Only the exists check below tells those two
        // cases apart.
        const QString where = expected == QLatin1String("beside")      ? programDir + '/' + name
                              : expected == QLatin1String("installed") ? dataDir + '/' + name
                                                                       : name;
        QCOMPARE(found, where);
        QCOMPARE(QFile::exists(found), expected != QLatin1String("none"));
    }

    void helpPageBesideTheProgramFirst() {
        const QString page = QStringLiteral("/Help/Help.htm");
        const QString beside = programDir + page;
        const QString installed = dataDir + page;
        // Nothing has been touched yet, so the call falls back to the program folder's path. Then
        // the installed copy is made, and later the one beside the program. Because files persist,
        // doing it in this order shows the installed copy being found and then overruled.
        QCOMPARE(DataFiles::helpPageIn(page, programDir), beside); // neither: unchanged path

        touch(installed);
        QCOMPARE(DataFiles::helpPageIn(page, programDir), installed);

        touch(beside);
        QCOMPARE(DataFiles::helpPageIn(page, programDir), beside);

        // A page in the working directory is no help page of the program's.
        touch(workDir.filePath(QStringLiteral("Help/Help_ru.htm")));
        // The copy in the working directory is ignored: the program folder's path comes back
        // although no file exists there.
        QCOMPARE(DataFiles::helpPageIn(QStringLiteral("/Help/Help_ru.htm"), programDir),
                 programDir + QStringLiteral("/Help/Help_ru.htm"));
    }
};

QTEST_GUILESS_MAIN(TestDataFiles)
#include "test_data_files.moc"
