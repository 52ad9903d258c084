// Every source that counts a tree agrees: the scan, our export read back, and
// that export converted and read back again, node by node in both measures;
// and du where it applies. Rows that need another user or mounts run where
// they can and are skipped with the reason where they cannot.
#include "build_status.h"
#include "exclude_rules.h"
#include "export_walk.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "native_scanner.h"
#include "ncdu_parser.h"
#include "ncdu_tree_builder.h"
#include "ncdu_writer.h"
#include "tree_difference.h"
#include "unprivileged.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why this process may not mount; empty when it may (root, in a mount
// namespace of its own made by main()).
QString noMountReason;

std::unique_ptr<FileSystemEntry> scan(const QString& root, bool oneFileSystem,
                                      const ExcludeRules& excludes = {}) {
    static NativeScanner native;
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    tree->SetOneFileSystem(oneFileSystem);
    tree->SetExcludes(excludes);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

QByteArray exportOf(const QString& root, bool oneFileSystem, const ExcludeRules& excludes = {}) {
    QTemporaryFile file;
    if (!file.open()) return QByteArray();
    NcduWriter writer(file.handle());
    writer.Begin("vendrial", "test", 1700000000);
    ExportWalk::Options options;
    options.oneFileSystem = oneFileSystem;
    options.excludes = excludes;
    ExportWalk walk(writer, options);
    QString error;
    if (!walk.Run(QFile::encodeName(root), error) || !writer.Finish()) return QByteArray();
    file.seek(0);
    return file.readAll();
}

// An export read and written again, as --import X --export Y does.
QByteArray converted(QByteArray text) {
    QTemporaryFile file;
    if (!file.open()) return QByteArray();
    NcduWriter writer(file.handle());
    NcduParser parser(writer);
    QBuffer input(&text);
    input.open(QIODevice::ReadOnly);
    if (!parser.Read(input) || !writer.Finish()) return QByteArray();
    file.seek(0);
    return file.readAll();
}

NcduTreeBuilder::Result importOf(QByteArray text) {
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    return NcduTreeBuilder::Read(buffer);
}

// du's allocated bytes for the folder, or -1.
qint64 du(const QString& root, bool oneFileSystem) {
    QProcess p;
    p.start(QStringLiteral("du"),
            {oneFileSystem ? QStringLiteral("-sxB1") : QStringLiteral("-sB1"), root});
    if (!p.waitForFinished(60000)) return -1;
    return p.readAllStandardOutput().split('\t').value(0).toLongLong();
}

// Empty when every source agrees on the tree at `root`; else the first difference.
QString disagreement(const QString& root, bool oneFileSystem, bool withDu) {
    const auto scanned = scan(root, oneFileSystem);
    const QByteArray text = exportOf(root, oneFileSystem);
    if (text.isEmpty()) return QStringLiteral("no export");
    const auto read = importOf(text);
    if (!read.tree) return QStringLiteral("export unreadable: ") + read.error;
    QString d = tree_difference::of(read.tree.data(), scanned.get());
    if (!d.isEmpty()) return QStringLiteral("export: ") + d;
    const auto again = importOf(converted(text));
    if (!again.tree) return QStringLiteral("conversion unreadable: ") + again.error;
    d = tree_difference::of(again.tree.data(), scanned.get());
    if (!d.isEmpty()) return QStringLiteral("conversion: ") + d;
    if (withDu) {
        const qint64 byDu = du(root, oneFileSystem);
        if (byDu != scanned->GetTotalSize(SizeMode::Allocated))
            return QStringLiteral("du says %1, the scan %2")
                .arg(byDu)
                .arg(scanned->GetTotalSize(SizeMode::Allocated));
    }
    return QString();
}

void writeAt(const QByteArray& path, qint64 size, bool sparse) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    if (sparse) {
        QCOMPARE(ftruncate(fd, size), 0);
        QCOMPARE(pwrite(fd, "x", 1, size / 2), ssize_t(1));
    } else {
        const QByteArray block(4096, 'v');
        for (qint64 done = 0; done < size; done += block.size())
            QVERIFY(write(fd, block.constData(),
                          std::size_t(std::min<qint64>(block.size(), size - done))) > 0);
    }
    close(fd);
}

// The unprivileged rows' fixture: a folder that can be listed but not
// searched, holding a file, a link and a pipe, and one that cannot be read.
void makeLocked(const QString& root) {
    fixture::make(root, {"open/f=3", "locked/f=10", "locked/l->f", "shut/g=9"});
    const QByteArray r = QFile::encodeName(root);
    QCOMPARE(mkfifo((r + "/locked/p").constData(), 0644), 0);
    QCOMPARE(chmod((r + "/locked").constData(), 0444), 0);
    QCOMPARE(chmod((r + "/shut").constData(), 0), 0);
}

} // namespace

class TestCountingAgreement : public QObject {
    Q_OBJECT
private slots:
    void sourcesAgree_data();
    void sourcesAgree();
    void excludes_data();
    void excludes();
};

void TestCountingAgreement::excludes_data() {
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<bool>("caches");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<quint64>("folders"); // left out
    QTest::addColumn<quint64>("files");
    const qint64 all = 100 + 1000 + 2000 + 400 + 50 + 300 + 7 + 9 + 11 + 5000 + 60;
    QTest::newRow("nothing") << QStringList{} << false << all << quint64(0) << quint64(0);
    QTest::newRow("a folder's name")
        << QStringList{"node_modules"} << false << all - 3000 << quint64(2) << quint64(0);
    QTest::newRow("a path, anchored")
        << QStringList{"build/cache"} << false << all - 400 << quint64(1) << quint64(0);
    QTest::newRow("files, names not UTF-8 too")
        << QStringList{"*.tmp"} << false << all - 27 << quint64(0) << quint64(3);
    QTest::newRow("the chosen folder's own name")
        << QStringList{"root", "/"} << false << all << quint64(0) << quint64(0);
    QTest::newRow("cache folders, by their signature")
        << QStringList{} << true << all - 5000 << quint64(1) << quint64(0);
    QTest::newRow("all of them") << QStringList{"node_modules", "build/cache", "*.tmp"} << true
                                 << all - 3000 - 400 - 27 - 5000 << quint64(4) << quint64(3);
}

void TestCountingAgreement::excludes() {
    QFETCH(QStringList, patterns);
    QFETCH(bool, caches);
    QFETCH(qint64, bytes);
    QFETCH(quint64, folders);
    QFETCH(quint64, files);
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/root");
    fixture::make(root, {"a/f=100", "a/node_modules/x=1000", "b/node_modules/y=2000",
                         "build/cache/c=400", "build/keep=50", "src/build/cache/d=300", "t.tmp=7",
                         "a/u.tmp=9", "cachedir/big=5000", "fakecache/z=60"});
    const QByteArray r = QFile::encodeName(root);
    QCOMPARE(mkdir((r + "/bad\xff").constData(), 0755), 0);
    writeAt(r + "/bad\xff/f\xfe.tmp", 11, false);
    auto tag = [](const QByteArray& path, const QByteArray& text) {
        QFile f(QFile::decodeName(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    tag(r + "/cachedir/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n# a cache\n");
    tag(r + "/fakecache/CACHEDIR.TAG", "Signature: not the one\n");

    QList<QByteArray> list;
    for (const QString& p : patterns)
        list.append(p.toUtf8());
    const ExcludeRules rules(list, caches);
    const auto scanned = scan(root, false, rules);
    // The tags are files of their folders: the good one unless its folder is left out.
    const qint64 tagBytes = (caches ? 0 : 54) + 23;
    QCOMPARE(scanned->GetTotalSize(), bytes + tagBytes);
    QCOMPARE(scanned->ExcludedFolders(), folders);
    QCOMPARE(scanned->ExcludedFiles(), files);

    // The export writes what was left out as ncdu does; read back, the same tree.
    const QByteArray text = exportOf(root, false, rules);
    QCOMPARE(text.count("\"excluded\":\"pattern\""), qsizetype(folders + files));
    const auto read = importOf(text);
    QVERIFY2(read.tree, qPrintable(read.error));
    QCOMPARE(tree_difference::of(read.tree.data(), scanned.get()), QString());
    QCOMPARE(read.excluded, folders + files);

    // ncdu reads it to the same totals, and writes what was left out back.
    QTemporaryFile ours, again;
    QVERIFY(ours.open() && again.open());
    ours.write(text);
    ours.flush();
    QProcess ncdu;
    ncdu.start(QStringLiteral("ncdu"),
               {QStringLiteral("-f"), ours.fileName(), QStringLiteral("-o"), again.fileName()});
    if (!ncdu.waitForFinished(60000) || ncdu.exitCode() != 0)
        QSKIP("ncdu is not installed (./dev installs it)");
    const auto byNcdu = importOf(again.readAll());
    QVERIFY2(byNcdu.tree, qPrintable(byNcdu.error));
    QCOMPARE(byNcdu.tree->GetTotalSize(), scanned->GetTotalSize());
    QCOMPARE(byNcdu.tree->GetTotalSize(SizeMode::Allocated),
             scanned->GetTotalSize(SizeMode::Allocated));
    QCOMPARE(byNcdu.excluded, folders + files);
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root});
}

void TestCountingAgreement::sourcesAgree_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("oneFileSystem");
    for (const char* kind : {"links, sparse, specials, names", "listed but not searched",
                             "bind-mounted file", "bind-mount loop"})
        for (bool x : {false, true})
            if (!x || std::strcmp(kind, "listed but not searched") != 0) // no mounts in it
                QTest::addRow("%s%s", kind, x ? ", one file system" : "") << QString(kind) << x;
}

void TestCountingAgreement::sourcesAgree() {
    QFETCH(QString, kind);
    QFETCH(bool, oneFileSystem);
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/root");
    const QByteArray r = QFile::encodeName(root);
    bool withDu = true;
    QByteArray unmount;

    if (kind == QLatin1String("links, sparse, specials, names")) {
        fixture::make(root, {"a/f=100", "b/g=5000", "empty/", "deep/er/est/", "link->a/f"});
        QCOMPARE(link((r + "/a/f").constData(), (r + "/a/f-again").constData()), 0);
        QCOMPARE(link((r + "/a/f").constData(), (r + "/b/f-across").constData()), 0);
        QCOMPARE(mkfifo((r + "/b/pipe").constData(), 0644), 0);
        QCOMPARE(link((r + "/b/pipe").constData(), (r + "/pipe-again").constData()), 0);
        writeAt(r + "/sparse", 8 << 20, true);
        QCOMPARE(mkdir((r + "/bad\xff").constData(), 0755), 0);
        writeAt(r + "/bad\xff/f\xfe", 70000, false);
    } else if (kind == QLatin1String("listed but not searched")) {
        // Root reads everything: the row runs as another user.
        QCOMPARE(chmod(QFile::encodeName(tmp.path()).constData(), 0777), 0);
        const QByteArray report = unprivileged::runSelf({QStringLiteral("locked"), tmp.path()});
        if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
        QCOMPARE(report, QByteArray("agree"));
        return;
    } else {
        if (!noMountReason.isEmpty()) QSKIP(qPrintable(noMountReason));
        if (kind == QLatin1String("bind-mounted file")) {
            // A file of another file system in the tree: under one file system
            // it counts as a file with no bytes, as du -x leaves it out.
            fixture::make(root, {"x/here=4", "x/target=0"});
            const QByteArray other = QFile::encodeName(tmp.path() + QStringLiteral("/other"));
            QCOMPARE(mkdir(other.constData(), 0755), 0);
            QVERIFY2(mount("tmpfs", other.constData(), "tmpfs", 0, nullptr) == 0, strerror(errno));
            writeAt(other + "/big", 516096, false);
            QVERIFY2(mount((other + "/big").constData(), (r + "/x/target").constData(), nullptr,
                           MS_BIND, nullptr) == 0,
                     strerror(errno));
            unmount = r + "/x/target";
            umount2(other.constData(), MNT_DETACH); // the bind keeps it alive
        } else {
            // The folder mounted again below itself: counted once, as du does.
            fixture::make(root, {"a/f=5000", "a/b/c/", "z=100"});
            QVERIFY2(mount((r + "/a").constData(), (r + "/a/b/c").constData(), nullptr, MS_BIND,
                           nullptr) == 0,
                     strerror(errno));
            unmount = r + "/a/b/c";
            const auto scanned = scan(root, oneFileSystem);
            FileSystemEntry* loop = scanned->GetSubFolder(QStringLiteral("a"))
                                        ->GetSubFolder(QStringLiteral("b"))
                                        ->GetSubFolder(QStringLiteral("c"));
            QVERIFY(loop && loop->IsLoop() && loop->IsUnreadable());
            QCOMPARE(scanned->GetUnreadableDirs(), 1u);
        }
    }
    const QString d = disagreement(root, oneFileSystem, withDu);
    if (!unmount.isEmpty()) umount2(unmount.constData(), MNT_DETACH);
    QCOMPARE(d, QString());
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root});
}

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], unprivileged::kChildFlag) == 0) {
        // The unprivileged side of a row: make the fixture as this user, compare.
        QCoreApplication app(argc, argv);
        const QString root = QString::fromLocal8Bit(argv[3]) + QStringLiteral("/locked-root");
        makeLocked(root);
        // du does not apply: it counts what it cannot enter its own way.
        const QString d = disagreement(root, false, false);
        const QString files = QString::number(scan(root, false)->GetTotalFiles());
        chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
        chmod(QFile::encodeName(root + QStringLiteral("/shut")).constData(), 0755);
        // open/f and locked/f: the link and the pipe are no files.
        std::fputs(d.isEmpty() && files == QLatin1String("2") ? "agree"
                                                              : qPrintable(d + " files=" + files),
                   stdout);
        return 0;
    }
    // Still one thread: a mount namespace of this process's own, whose
    // mounts nobody else sees and which go with it.
    if (geteuid() != 0)
        noMountReason = QStringLiteral("mounting needs root");
    else if (unshare(CLONE_NEWNS) != 0 ||
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        noMountReason = QStringLiteral("no mount namespace here: ") + strerror(errno);
    QCoreApplication app(argc, argv);
    TestCountingAgreement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_counting_agreement.moc"
