// Save Scan As: what is saved opens again as the same tree, and a save that
// is stopped or cannot be made leaves the target as it was.

#include "build_status.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "native_scanner.h"
#include "ncdu_tree_builder.h"
#include "scan_saver.h"
#include "tree_difference.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

std::unique_ptr<FileSystemEntry> scan(const QString& root, const ExcludeRules& excludes = {}) {
    static NativeScanner native;
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    tree->SetExcludes(excludes);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

NcduTreeBuilder::Result importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return NcduTreeBuilder::Read(file);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Runs a saver to its end (waited for here, not through a signal spy that
// the saver's own thread would feed).
void finish(ScanSaver* saver) {
    saver->start();
    QVERIFY(saver->wait(60000));
}

} // namespace

class TestScanSaver : public QObject {
    Q_OBJECT

private slots:
    void init() {
        scratch = std::make_unique<QTemporaryDir>(); // each case starts from a folder of its own
        QVERIFY(dir().isValid());
        fixture::make(dir().filePath("tree"), {"a=10", "sub/b=300", "sub/deep/c=7", "skip/d=99",
                                               "x.tmp=5", "empty/", "link->sub/b"});
    }

    // The scan's folder walked again, with the scan's excludes, opens as the scan's tree.
    void savedScanOpensAsTheScan() {
        const ExcludeRules excludes({"skip", "*.tmp"}, false);
        ExportWalk::Options options;
        options.excludes = excludes;
        const QString target = dir().filePath("saved.json");
        auto saver = std::unique_ptr<ScanSaver>(
            ScanSaver::FromFolder(QFile::encodeName(dir().filePath("tree")), options,
                                  QFile::encodeName(target), nullptr));
        finish(saver.get());
        QVERIFY2(saver->Saved(), qPrintable(saver->Error()));
        QCOMPARE(saver->Files(), 3u);   // a, b, c: the link and the left-out ones are no files
        QCOMPARE(saver->Folders(), 4u); // the root, sub, deep, empty

        const NcduTreeBuilder::Result read = importFile(target);
        QVERIFY2(read.tree, qPrintable(read.error));
        const auto scanned = scan(dir().filePath("tree"), excludes);
        QCOMPARE(tree_difference::of(read.tree.data(), scanned.get()), QString());
        QCOMPARE(read.excluded, 2u);
        const QStringList left = QDir(dir().path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("saved.json")});
    }

    // An imported scan is saved as it was read: the same tree, and what only
    // the export knew (here an unknown field) is kept.
    void savedImportKeepsTheExport() {
        const QString source = dir().filePath("source.json");
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(
            R"([1,2,{"progname":"ncdu","progver":"1.19","timestamp":1700000000},)"
            R"([{"name":"/srv","asize":4096,"dsize":4096},)"
            R"({"name":"f","asize":1000,"dsize":4096,"uid":7},)"
            R"([{"name":"d","asize":4096,"dsize":4096},{"name":"g","asize":5,"dsize":4096}]]])");
        out.close();
        const NcduTreeBuilder::Result original = importFile(source);
        QVERIFY(original.tree);

        const QString target = dir().filePath("copy.json");
        auto saver = std::unique_ptr<ScanSaver>(ScanSaver::FromExport(
            QFile::encodeName(source), FileStamp::OfPath(QFile::encodeName(source)),
            QFile::encodeName(target), nullptr));
        finish(saver.get());
        QVERIFY2(saver->Saved(), qPrintable(saver->Error()));
        const NcduTreeBuilder::Result copy = importFile(target);
        QVERIFY2(copy.tree, qPrintable(copy.error));
        QCOMPARE(tree_difference::of(copy.tree.data(), original.tree.data()), QString());
        QCOMPARE(copy.timestamp, 1700000000);
        QVERIFY(contents(target).contains(R"("uid":7)"));
    }

    // Each way a save ends without a file leaves the target as it was and
    // nothing beside it.
    void unsavedLeavesTheTarget_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("stopped") << "stopped" << false;
        QTest::newRow("export changed since it was read") << "changed" << true;
        QTest::newRow("export gone") << "gone" << true;
        QTest::newRow("folder gone") << "folder gone" << true;
    }
    void unsavedLeavesTheTarget() {
        QFETCH(QString, how);
        QFETCH(bool, errorShown);
        const QString target = dir().filePath("kept.json");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old save");
        old.close();
        const QByteArray source = QFile::encodeName(dir().filePath("source.json"));
        QFile(dir().filePath("source.json")).open(QIODevice::WriteOnly);
        const FileStamp stamp = FileStamp::OfPath(source);

        std::unique_ptr<ScanSaver> saver;
        if (how == QLatin1String("stopped") || how == QLatin1String("folder gone")) {
            const QString folder =
                how == QLatin1String("stopped") ? dir().filePath("tree") : dir().filePath("none");
            saver.reset(ScanSaver::FromFolder(QFile::encodeName(folder), {},
                                              QFile::encodeName(target), nullptr));
            if (how == QLatin1String("stopped")) saver->Stop();
        } else {
            if (how == QLatin1String("changed")) {
                QFile grown(dir().filePath("source.json"));
                QVERIFY(grown.open(QIODevice::Append));
                grown.write("[1,0,{}]");
            } else {
                QVERIFY(QFile::remove(dir().filePath("source.json")));
            }
            saver.reset(ScanSaver::FromExport(source, stamp, QFile::encodeName(target), nullptr));
        }
        finish(saver.get());
        QVERIFY(!saver->Saved());
        QCOMPARE(!saver->Error().isEmpty(), errorShown);
        QCOMPARE(contents(target), QByteArray("the old save"));
        for (const QString& name : QDir(dir().path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == QLatin1String("kept.json") || name == QLatin1String("source.json"),
                     qPrintable(name));
    }

private:
    QTemporaryDir& dir() { return *scratch; }
    std::unique_ptr<QTemporaryDir> scratch;
};

QTEST_GUILESS_MAIN(TestScanSaver)
#include "test_scan_saver.moc"
