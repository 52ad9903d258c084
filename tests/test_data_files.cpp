// Where the program looks for its catalogues, style sheet and help pages: the
// working directory and the program's folder first, the install's data folder next.

#include "data_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestDataFiles : public QObject {
    Q_OBJECT

    QTemporaryDir prefix;  // an install: bin/ and share/vendrial/
    QTemporaryDir workDir; // the working directory the program starts in
    QString programDir;
    QString dataDir;
    QString savedCurrent;

private slots:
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

    void workingDirectoryFirstThenDataFolder_data() {
        QTest::addColumn<bool>("inWorkDir");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("expectInstalled");
        QTest::newRow("only in the working directory") << true << false << false;
        QTest::newRow("in both: the working directory wins") << true << true << false;
        QTest::newRow("only installed") << false << true << true;
        QTest::newRow("nowhere: the plain name, which fails to open") << false << false << false;
    }
    void workingDirectoryFirstThenDataFolder() {
        QFETCH(bool, inWorkDir);
        QFETCH(bool, installed);
        QFETCH(bool, expectInstalled);
        const QString name = QStringLiteral("%1.qm")
                                 .arg(QTest::currentDataTag())
                                 .replace(QLatin1Char(':'), QLatin1Char('_'));
        if (inWorkDir) touch(workDir.filePath(name));
        if (installed) touch(dataDir + QLatin1Char('/') + name);

        const QString found = DataFiles::locateIn(name, DataFiles::dataDirOf(programDir));
        QCOMPARE(found, expectInstalled ? dataDir + QLatin1Char('/') + name : name);
        QCOMPARE(QFile::exists(found), inWorkDir || installed);
    }

    void helpPageBesideTheProgramFirst() {
        const QString page = QStringLiteral("/Help/Help.htm");
        const QString beside = programDir + page;
        const QString installed = dataDir + page;
        QCOMPARE(DataFiles::helpPageIn(page, programDir), beside); // neither: unchanged path

        touch(installed);
        QCOMPARE(DataFiles::helpPageIn(page, programDir), installed);

        touch(beside);
        QCOMPARE(DataFiles::helpPageIn(page, programDir), beside);

        // A page in the working directory is no help page of the program's.
        touch(workDir.filePath(QStringLiteral("Help/Help_ru.htm")));
        QCOMPARE(DataFiles::helpPageIn(QStringLiteral("/Help/Help_ru.htm"), programDir),
                 programDir + QStringLiteral("/Help/Help_ru.htm"));
    }
};

QTEST_GUILESS_MAIN(TestDataFiles)
#include "test_data_files.moc"
