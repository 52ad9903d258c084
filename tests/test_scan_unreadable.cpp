// Folders the scan cannot read: which ones are flagged, how many are counted,
// which subtrees say they hold one, and that the totals stay what they were.
#include "build_status.h"
#include "core.h"
#include "file_system_entry.h"
#include "file_system_scanner.h"
#include "fixture_tree.h"
#include "unprivileged.h"

#ifdef VENDRIAL_NATIVE_SCAN
#include "native_scanner.h"
#endif

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Every folder of the tree, depth first in name order, one line each:
// "path size files dirs" and U (could not be read) / H (holds such a folder).
QByteArray describe(FileSystemEntry* root) {
    QByteArray out;
    std::vector<std::pair<FileSystemEntry*, QString>> stack{{root, QStringLiteral(".")}};
    while (!stack.empty()) {
        auto [e, path] = stack.back();
        stack.pop_back();
        out += path.toUtf8() + ' ' + QByteArray::number(e->GetTotalSize()) + ' ' +
               QByteArray::number(e->GetTotalFiles()) + ' ' +
               QByteArray::number(e->GetTotalDirs()) + ' ' + (e->IsUnreadable() ? "U" : "-") +
               (e->HoldsUnreadable() ? "H" : "-") + '\n';
        const QList<FolderInfo> rows = e->GetEntrysList();
        for (qsizetype i = rows.size() - 1; i >= 1; --i)
            stack.push_back({e->GetSubFolder(rows[i].name), path + '/' + rows[i].name});
    }
    return out;
}

// The chart rows of a folder with what they count: "name:files/folders/unreadable;".
QByteArray rowCounts(const FileSystemEntry& e) {
    QByteArray out = "rows=";
    for (const FolderInfo& row : e.GetEntrysList())
        out += row.name.toUtf8() + ':' + QByteArray::number(row.files) + '/' +
               QByteArray::number(row.folders) + '/' + QByteArray::number(row.unreadable) + ';';
    return out + '\n';
}

QByteArray relativeList(const QList<FileSystemEntry*>& folders, const QString& root) {
    QByteArray out;
    for (FileSystemEntry* e : folders)
        out += QDir(root).relativeFilePath(e->GetDir().absolutePath()).toUtf8() + ';';
    return out;
}

// The fixture: what user 65534 can and cannot read.
//   ok/            readable                    none/        mode 000
//   readonly/      r--: listed, sizes unknown  readonly/s/  cannot be opened through readonly
//   searchonly/    --x: cannot be listed       nest/a/b/    mode 000, two levels down
void makeFixture(const QString& t) {
    fixture::make(t,
                  {"t=1", "ok/f=10", "ok/deep/g=20", "none/x=100", "none/sub/y=5", "readonly/f=7",
                   "readonly/s/z=3", "searchonly/k=9", "nest/a/b/w=4", "nest/a/v=0"});
    for (const auto& [path, mode] : {std::pair{"none", 0}, std::pair{"readonly", 0444},
                                     std::pair{"searchonly", 0111}, std::pair{"nest/a/b", 0}})
        QVERIFY(chmod(native(t + '/' + path).constData(), mode_t(mode)) == 0);
}

void restoreModes(const QString& t) {
    for (const char* path : {"none", "readonly", "searchonly", "nest/a/b"})
        chmod(native(t + '/' + path).constData(), 0755);
}

// ---- the child's side: each case scans as the unprivileged user and reports

// du's disk usage of `path` as this user sees it; du complains of what it
// cannot read, and counts the blocks of the folders it can only stat.
QByteArray duOf(const QString& path) {
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sB1"), path});
    du.waitForFinished(30000);
    return du.readAllStandardOutput().split('\t').value(0);
}

// "du" when the disk usage matches du's, else both figures.
QByteArray allocatedLine(FileSystemEntry& root, const QString& t) {
    const QByteArray allocated = QByteArray::number(root.GetTotalSize(SizeMode::Allocated));
    const QByteArray du = duOf(t);
    return "\nallocated=" + (allocated == du ? QByteArray("du") : allocated + " du=" + du);
}

QByteArray scanCase(const QString& t, int threads, bool nativeListing) {
    std::unique_ptr<IStrategyScanner> scanner(new AllFileScanner);
#ifdef VENDRIAL_NATIVE_SCAN
    if (nativeListing) scanner.reset(new NativeScanner);
#endif
    qputenv("VENDRIAL_SCAN_THREADS", QByteArray::number(threads));
    FileSystemEntry root(QDir(t), scanner.get(), nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    root.BuildFileSystem(&status, files, dirs);
    FileSystemEntry* nest = root.GetSubFolder(QStringLiteral("nest"));
    return describe(&root) + rowCounts(root) +
           "count=" + QByteArray::number(root.GetUnreadableDirs()) +
           " nest=" + QByteArray::number(nest->GetUnreadableDirs()) + " ok=" +
           QByteArray::number(root.GetSubFolder(QStringLiteral("ok"))->GetUnreadableDirs()) +
           "\nlisted=" + relativeList(root.UnreadableFolders(10000), t) +
           (nativeListing ? allocatedLine(root, t) : QByteArray());
}

QByteArray limitCase(const QString& t) {
    AllFileScanner scanner;
    FileSystemEntry root(QDir(t), &scanner, nullptr);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    root.BuildFileSystem(&status, files, dirs);
    return QByteArray::number(root.GetUnreadableDirs()) + ':' +
           relativeList(root.UnreadableFolders(3), t) + ':' +
           relativeList(root.UnreadableFolders(0), t);
}

QByteArray coreCase(const QString& t) {
    Core core;
    QByteArray out;
    for (const char* name : {"locked", "empty", "locked"}) {
        QSignalSpy empty(&core, &Core::signalEmptyFolder);
        QSignalSpy ended(&core, &Core::signalTerminateThread);
        if (!core.SetMainDir(QDir(t + '/' + name)) || !ended.wait(10000)) return out + "!";
        out += QByteArray(name) + '=' + QByteArray::number(empty.count()) +
               (core.EmptyScanUnreadable() ? "U " : "- ");
    }
    return out;
}

int runChildCase(const QStringList& args) {
    const QString t = args.value(1);
    QByteArray out;
    if (access(native(t).constData(), R_OK | X_OK) != 0)
        out = "S:the temporary folder is out of reach of user 65534";
    else if (args.value(0) == QLatin1String("scan"))
        out = scanCase(t, args.value(2).toInt(), args.value(3) == QLatin1String("native"));
    else if (args.value(0) == QLatin1String("limit"))
        out = limitCase(t);
    else if (args.value(0) == QLatin1String("core"))
        out = coreCase(t);
    else
        return 1;
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace

class TestScanUnreadable : public QObject {
    Q_OBJECT
private slots:
    void unreadableFoldersAreFlaggedAndCounted_data();
    void unreadableFoldersAreFlaggedAndCounted();
    void listIsCutAtTheLimit();
    void unreadableChosenFolderIsNoEmptyFolder();
};

void TestScanUnreadable::unreadableFoldersAreFlaggedAndCounted_data() {
    QTest::addColumn<bool>("nativeListing");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("listed");

    // Totals as an unreadable folder always counted: empty, or what could be
    // read of it (readonly/f counts as a file of 0 bytes), the same through
    // both listings.
    const QByteArray nativeTree = ". 31 5 9 -H\n"
                                  "./nest 0 1 2 -H\n"
                                  "./nest/a 0 1 1 -H\n"
                                  "./nest/a/b 0 0 0 UH\n"
                                  "./none 0 0 0 UH\n"
                                  "./ok 30 2 1 --\n"
                                  "./ok/deep 20 1 0 --\n"
                                  "./readonly 0 1 1 UH\n"
                                  "./readonly/s 0 0 0 UH\n"
                                  "./searchonly 0 0 0 UH\n";
    const QByteArray nativeList = "nest/a/b;none;readonly;readonly/s;searchonly;";
    // The root's rows: what each stands for, the unreadable folders of a
    // folder row counting itself.
    const QByteArray nativeRows = "rows=[[Files]]:1/0/0;nest:1/2/1;none:0/0/1;ok:2/1/0;"
                                  "readonly:1/1/2;searchonly:0/0/1;\n";
#ifdef VENDRIAL_NATIVE_SCAN
    // Disk usage as du's, which counts the blocks of folders it can stat but not read.
    for (int threads : {1, 3})
        QTest::addRow("native, %d threads", threads)
            << true << threads << nativeTree + nativeRows << nativeList + "\nallocated=du";
#endif
    // Through QDir only a folder that cannot be opened shows: a folder with
    // read but no search permission lists, and QDir hides that its files'
    // sizes could not be read.
    QTest::addRow("portable") << false << 1
                              << QByteArray(". 31 5 9 -H\n"
                                            "./nest 0 1 2 -H\n"
                                            "./nest/a 0 1 1 -H\n"
                                            "./nest/a/b 0 0 0 UH\n"
                                            "./none 0 0 0 UH\n"
                                            "./ok 30 2 1 --\n"
                                            "./ok/deep 20 1 0 --\n"
                                            "./readonly 0 1 1 -H\n"
                                            "./readonly/s 0 0 0 UH\n"
                                            "./searchonly 0 0 0 UH\n"
                                            "rows=[[Files]]:1/0/0;nest:1/2/1;none:0/0/1;ok:2/1/0;"
                                            "readonly:1/1/1;searchonly:0/0/1;\n")
                              << QByteArray("nest/a/b;none;readonly/s;searchonly;");
}

void TestScanUnreadable::unreadableFoldersAreFlaggedAndCounted() {
    QFETCH(bool, nativeListing);
    QFETCH(int, threads);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, listed);
    QTemporaryDir tmp;
    QVERIFY(chmod(native(tmp.path()).constData(), 0755) == 0);
    const QString t = tmp.path() + QStringLiteral("/T");
    makeFixture(t);
    auto restore = qScopeGuard([&] { restoreModes(t); });

    const QByteArray report = unprivileged::runSelf(
        {QStringLiteral("scan"), t, QString::number(threads),
         nativeListing ? QStringLiteral("native") : QStringLiteral("portable")});
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
    const qsizetype count = listed.count(';');
    QCOMPARE(report,
             expected + "count=" + QByteArray::number(count) + " nest=1 ok=0\nlisted=" + listed);
}

void TestScanUnreadable::listIsCutAtTheLimit() {
    QTemporaryDir tmp;
    QVERIFY(chmod(native(tmp.path()).constData(), 0755) == 0);
    const QString t = tmp.path() + QStringLiteral("/T");
    fixture::make(t, {"a/", "b/x/", "c/", "d/"});
    for (const char* path : {"a", "b/x", "c", "d"})
        QVERIFY(chmod(native(t + '/' + path).constData(), 0) == 0);
    auto restore = qScopeGuard([&] {
        for (const char* path : {"a", "b/x", "c", "d"})
            chmod(native(t + '/' + path).constData(), 0755);
    });
    const QByteArray report = unprivileged::runSelf({QStringLiteral("limit"), t});
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
    QCOMPARE(report, QByteArray("4:a;b/x;c;:"));
}

// The controller tells an unreadable chosen folder from an empty one, and
// forgets it with the next empty scan.
void TestScanUnreadable::unreadableChosenFolderIsNoEmptyFolder() {
    QTemporaryDir tmp;
    QVERIFY(chmod(native(tmp.path()).constData(), 0755) == 0);
    const QString t = tmp.path() + QStringLiteral("/T");
    fixture::make(t, {"locked/f=5", "empty/"});
    QVERIFY(chmod(native(t + "/locked").constData(), 0) == 0);
    auto restore = qScopeGuard([&] { chmod(native(t + "/locked").constData(), 0755); });
    const QByteArray report = unprivileged::runSelf({QStringLiteral("core"), t});
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
    QCOMPARE(report, QByteArray("locked=1U empty=1- locked=1U "));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String(unprivileged::kChildFlag)) return runChildCase(args.mid(2));
    TestScanUnreadable test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_scan_unreadable.moc"
