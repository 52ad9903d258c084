// Every source that counts a tree agrees: the scan, our export read back, and
// that export converted and read back again, node by node in both measures;
// and du where it applies. Rows that need another user or mounts run where
// they can and are skipped with the reason where they cannot.
#include "build_status.h"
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

std::unique_ptr<FileSystemEntry> scan(const QString& root, bool oneFileSystem) {
    NativeScanner native;
    auto tree = std::make_unique<FileSystemEntry>(QDir(root), &native, nullptr);
    tree->SetOneFileSystem(oneFileSystem);
    BuildStatus status;
    unsigned files = 0, dirs = 0;
    tree->BuildFileSystem(&status, files, dirs);
    return tree;
}

QByteArray exportOf(const QString& root, bool oneFileSystem) {
    QTemporaryFile file;
    if (!file.open()) return QByteArray();
    NcduWriter writer(file.handle());
    writer.Begin("vendrial", "test", 1700000000);
    ExportWalk::Options options;
    options.oneFileSystem = oneFileSystem;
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
};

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
