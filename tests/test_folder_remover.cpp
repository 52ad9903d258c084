// Removal of a folder tree: everything inside goes, nothing outside is ever
// touched, and the first entry that cannot be removed stops the removal.
#include "background_removal.h"
#include "disk_state.h"
#include "fixture_tree.h"
#include "folder_remover.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace disk;

// User and group id that chownTree gives the tree and that becomeNobody switches the forked child
// to, in the sticky and read-only cases.
constexpr uid_t kNobody = 65534;

// Converts a QString path to the byte form that the POSIX calls below take.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Runs `body` in a forked child and returns what it wrote. The child never
// returns into the test framework.
QByteArray inChild(const std::function<QByteArray()>& body) {
    // The child sends its whole result through this pipe; the parent reads until end of file, so
    // the answer arrives only once the child has closed its end by exiting.
    int fds[2];
    if (pipe(fds) != 0) return "S:no pipe";
    const pid_t pid = fork();
    // _exit ends the child without running exit handlers or destructors, so nothing it inherited
    // from the test framework cleans up or prints results a second time.
    if (pid == 0) {
        close(fds[0]);
        const QByteArray out = body();
        if (write(fds[1], out.constData(), out.size()) < 0) _exit(2);
        _exit(0);
    }
    // The parent must drop its own write end, or read would never see end of file while a writer
    // stayed open.
    close(fds[1]);
    QByteArray out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    close(fds[0]);
    int status = 0;
    // The child is reaped but its status is not read: the test judges only the text, and a child
    // that dies early leaves empty or partial text that fails the comparison.
    waitpid(pid, &status, 0);
    return out;
}

// Removes the folder at `path`; true when it failed, as the checks below read.
bool removeFailed(FolderRemover& remover, const QString& path) {
    // The lambda gets the parent folder's descriptor and the last name of `path`, and hands both
    // to Remove; the leading negation makes true mean failure.
    return !atParentOf(QFile::encodeName(path), [&](int parentFd, const QByteArray& name) {
        return remover.Remove(parentFd, name);
    });
}

// Puts the outcome in text form so it can cross the pipe from inChild: a failure at "b5" reads
// "R:1:b5", and a success with no failed name reads "R:0:".
QByteArray removeReport(const QString& path) {
    FolderRemover remover;
    const bool failed = removeFailed(remover, path);
    return QByteArray(failed ? "R:1:" : "R:0:") + remover.FailedName().toUtf8();
}

// Removes `path` on the calling thread, or through BackgroundRemoval on a
// thread of its own; true when it failed.
bool removeOn(bool background, const QString& path) {
    if (!background) {
        FolderRemover remover;
        return removeFailed(remover, path);
    }
    // The spy exists before Start, so a Finished signal emitted at once is still caught.
    BackgroundRemoval removal;
    QSignalSpy finished(&removal, &BackgroundRemoval::Finished);
    const QByteArray raw = QFile::encodeName(path);
    // Splits "/tmp/x/T" at its last slash into the parent "/tmp/x", which is opened, and the name
    // "T", which goes to Start.
    const qsizetype slash = raw.lastIndexOf('/');
    const int parentFd = open(raw.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A parent that cannot be opened or a Start that refuses counts as failure, just as a removal
    // that fails does.
    if (parentFd < 0 || !removal.Start(parentFd, raw.mid(slash + 1))) return true;
    // The wait runs the event loop for up to 60 seconds; a removal that never reports ends the
    // whole run instead of hanging it.
    if (!finished.wait(60000)) qFatal("the background removal never ended");
    return !removal.Completed();
}

// Groups go before the user id: once the process runs as an unprivileged user it may no longer
// change its groups.
bool becomeNobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// lchown changes each link itself without following it; a failing QVERIFY leaves only this helper,
// though the test is still marked failed.
void chownTree(const QString& root, uid_t uid) {
    QVERIFY(lchown(native(root).constData(), uid, uid) == 0);
    // Hidden and System are included so dot entries and special files are handed over too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY(lchown(native(it.next()).constData(), uid, uid) == 0);
}

} // namespace

// Each slot is one test; a slot ending in _data supplies the rows its namesake runs once per row.
class TestFolderRemover : public QObject {
    Q_OBJECT
private slots:
    void removesEverythingHiddenIncluded();
    void linksAreRemovedNotFollowed_data();
    void linksAreRemovedNotFollowed();
    void chosenFolderThatIsNoFolder_data();
    void chosenFolderThatIsNoFolder();
    void subFolderSwappedForLinkDuringRemoval_data();
    void subFolderSwappedForLinkDuringRemoval();
    void stopFlagStopsBetweenEntries();
    void firstFailureStopsTheRemoval_data();
    void firstFailureStopsTheRemoval();
    void deepChainWithFewDescriptors();
    void otherFileSystemIsNotEntered();
};

void TestFolderRemover::removesEverythingHiddenIncluded() {
    QTemporaryDir tmp;
    const QString t = tmp.path() + QStringLiteral("/T");
    fixture::make(t, {"f=3", ".hidden=5", ".git/objects/ab/cd=7", ".git/HEAD=1", "a/b/c/.x=2",
                      "a/b/c/y=2", "a/.cache/", "empty/", "a/b/z=4", "fifo-dir/"});
    // A fifo gives the tree an entry that is neither a plain file nor a folder.
    QVERIFY(mkfifo(native(t + QStringLiteral("/fifo-dir/pipe")).constData(), 0600) == 0);
    // The sibling and ".T-beside" share T's parent; they must survive the removal.
    fixture::make(tmp.path(), {"sibling/keep=9", ".T-beside=1"});
    const QStringList beside = snapshot(tmp.path() + QStringLiteral("/sibling"));

    FolderRemover remover;
    QCOMPARE(removeFailed(remover, t), false);
    // A removal that succeeds leaves no failed name.
    QCOMPARE(remover.FailedName(), QString());
    QVERIFY(!exists(t));
    QCOMPARE(snapshot(tmp.path() + QStringLiteral("/sibling")), beside);
    QVERIFY(exists(tmp.path() + QStringLiteral("/.T-beside")));
}

// Each row runs the test once on the caller's thread and once through BackgroundRemoval.
void TestFolderRemover::linksAreRemovedNotFollowed_data() {
    QTest::addColumn<bool>("background");
    QTest::newRow("this thread") << false;
    QTest::newRow("background thread") << true;
}

void TestFolderRemover::linksAreRemovedNotFollowed() {
    QFETCH(bool, background);
    QTemporaryDir tmp;
    const QString out = tmp.path() + QStringLiteral("/outside");
    const QString t = tmp.path() + QStringLiteral("/T");
    fixture::make(out, {"file=11", "dir/inner=5", "dir/sub/deep=6", ".hidden=1"});
    const QStringList before = snapshot(out);
    fixture::make(t, {"own=1", "sub/own=2"});
    const QByteArray outB = native(out);
    // Absolute links to a folder and a file outside, a hidden link in a sub-folder to the outside
    // root, relative ".." and ".", a dangling link and a nested one; following any of them would
    // change `out`.
    for (const auto& [target, link] : {std::pair{outB + "/dir", "/toDir"},
                                       {outB + "/file", "/toFile"},
                                       {outB, "/sub/.toOutside"},
                                       {QByteArray(".."), "/up"},
                                       {QByteArray("."), "/self"},
                                       {QByteArray("missing"), "/dangling"},
                                       {outB + "/dir/sub", "/sub/sub"}})
        QVERIFY(symlink(target.constData(), (native(t) + link).constData()) == 0);

    QCOMPARE(removeOn(background, t), false);
    QVERIFY(!exists(t));
    // An unchanged snapshot shows that nothing reached through a link was touched.
    QCOMPARE(snapshot(out), before);
}

void TestFolderRemover::chosenFolderThatIsNoFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder") << "link";
    QTest::newRow("regular file") << "file";
    QTest::newRow("missing") << "missing";
}

void TestFolderRemover::chosenFolderThatIsNoFolder() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString target = tmp.path() + QStringLiteral("/target");
    fixture::make(target, {"a=1", "sub/b=2"});
    const QStringList before = snapshot(target);
    const QString chosen = tmp.path() + QStringLiteral("/chosen");
    // Only the link and file rows create "chosen"; in the missing row nothing exists at that name.
    if (kind == QLatin1String("link")) QVERIFY(QFile::link(target, chosen));
    if (kind == QLatin1String("file")) fixture::make(tmp.path(), {"chosen=4"});

    FolderRemover remover;
    // In each case the removal refuses and names "chosen" as the entry that failed.
    QCOMPARE(removeFailed(remover, chosen), true);
    QCOMPARE(remover.FailedName(), QStringLiteral("chosen"));
    // The link and the file stay where they were; only the missing case leaves nothing at the
    // name.
    QCOMPARE(exists(chosen), kind != QLatin1String("missing"));
    QCOMPARE(snapshot(target), before);
}

// Another thread keeps swapping a sub-folder with a link to a folder outside
// (atomically where the file system allows) while the removal runs.
void TestFolderRemover::subFolderSwappedForLinkDuringRemoval_data() {
    linksAreRemovedNotFollowed_data();
}

void TestFolderRemover::subFolderSwappedForLinkDuringRemoval() {
    QFETCH(bool, background);
    QTemporaryDir tmp;
    const QString out = tmp.path() + QStringLiteral("/outside");
    fixture::make(out, {"f=1", ".h=1", "a/f=2", "a/b/f=3", "c/f=4", "c/d/e/f=5"});
    const QStringList before = snapshot(out);
    const QByteArray link = native(tmp.path() + QStringLiteral("/link"));
    const QByteArray hold = native(tmp.path() + QStringLiteral("/hold"));

    // The race decides whether a round finishes, so failed rounds are allowed; every round must
    // still leave the outside tree unchanged.
    int finishedRounds = 0;
    for (int round = 0; round < 200; ++round) {
        const QString t = tmp.path() + QStringLiteral("/T");
        fixture::make(t, {"x/f=1", "x/.h=1", "x/a/f=2", "x/a/b/f=3", "x/c/f=4", "x/c/d/e/f=5",
                          "y/1=1", "y/2/3=1"});
        // Files are removed before sub-folders: they widen the gap between
        // listing "x" and entering it.
        for (int i = 0; i < 20; ++i)
            fixture::make(t, {qPrintable(QStringLiteral("z%1=1").arg(i))});
        unlink(link.constData());
        // The link points at the outside tree; swapping it with "x" puts a link to the outside at
        // "x" and moves the real folder to the link's name.
        QVERIFY(symlink(native(out).constData(), link.constData()) == 0);
        const QByteArray x = native(t + QStringLiteral("/x"));

        // Shared with the swapping thread; a relaxed load is enough to notice the stop request.
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread attacker([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                // RENAME_EXCHANGE swaps both names in one step, so each success flips "x" between
                // the folder and the link; other errors, such as "x" already being gone, are
                // simply retried.
                if (renameat2(AT_FDCWD, x.constData(), AT_FDCWD, link.constData(),
                              RENAME_EXCHANGE) == 0) {
                    ++swaps;
                    continue;
                }
                // EINVAL or ENOSYS means this kernel or file system has no atomic exchange, so the
                // fallback below is used.
                if (errno != EINVAL && errno != ENOSYS) continue;
                // No atomic exchange here: move the folder away and put a link in its place.
                if (rename(x.constData(), hold.constData()) == 0) {
                    symlink(native(out).constData(), x.constData());
                    unlink(x.constData());
                    rename(hold.constData(), x.constData());
                    ++swaps;
                }
            }
        });
        // The swapping is under way before the removal lists anything.
        while (swaps < 2)
            std::this_thread::yield();
        // The removal runs while the swapping is going on.
        const bool failed = removeOn(background, t);
        // Swapping stops and the thread is joined before anything is inspected, so the tree holds
        // still.
        stop = true;
        attacker.join();

        QCOMPARE(snapshot(out), before);
        // Only a round that reports success has to leave T gone.
        if (!failed) {
            QVERIFY(!exists(t));
            ++finishedRounds;
        }
        // Whatever the attacker left behind goes before the next round.
        if (QFileInfo(QFile::decodeName(link)).isSymLink())
            unlink(link.constData());
        else
            QDir(QFile::decodeName(link)).removeRecursively();
        // The fallback may have left the folder under "hold".
        QDir(QFile::decodeName(hold)).removeRecursively();
        QDir(t).removeRecursively();
        QVERIFY(!exists(t));
        QCOMPARE(snapshot(out), before);
    }
    // Reports how often the removal still finished; the count varies from run to run.
    qInfo("rounds where the removal finished despite the swaps: %d of 200", finishedRounds);
}

// The flag is read before every entry: set from the start, nothing goes; set
// part-way (by the counter's watcher), what is left is whole and counted.
void TestFolderRemover::stopFlagStopsBetweenEntries() {
    QTemporaryDir tmp;
    const QString t = tmp.path() + QStringLiteral("/T");
    // 2000 files spread over folders d0 to d19, one hundred in each.
    for (int i = 0; i < 2000; ++i)
        fixture::make(t, {qPrintable(QStringLiteral("d%1/f%2=1").arg(i % 20).arg(i))});
    const QStringList before = snapshot(t);

    // With the flag set from the start, Remove fails, reports Stopped with no failed name, removes
    // nothing and leaves the tree as it was.
    std::atomic<bool> stop{true};
    FolderRemover idle;
    idle.SetStopFlag(&stop);
    QCOMPARE(removeFailed(idle, t), true);
    QVERIFY(idle.Stopped());
    QCOMPARE(idle.FailedName(), QString());
    QCOMPARE(idle.Removed(), 0u);
    QCOMPARE(snapshot(t), before);

    stop = false;
    FolderRemover remover;
    remover.SetStopFlag(&stop);
    // Polls Removed() from another thread while the removal runs, and raises the flag once the
    // count reaches 500.
    std::thread watcher([&] {
        while (remover.Removed() < 500)
            std::this_thread::yield();
        stop = true;
    });
    const bool failed = removeFailed(remover, t);
    watcher.join();
    QVERIFY(failed);
    QVERIFY(remover.Stopped());
    // At least 500, since the flag goes up only after that count; below 2000, since the removal
    // stopped.
    QVERIFY(remover.Removed() >= 500 && remover.Removed() < 2000);
    const QStringList left = snapshot(t);
    // The f files still listed must equal 2000 minus Removed(): for example, 612 removed leaves
    // 1388 lines matching "/f<digits>:1".
    QCOMPARE(qsizetype(left.filter(QRegularExpression(QStringLiteral("/f\\d+:1$"))).size()),
             qsizetype(2000 - remover.Removed()));
}

void TestFolderRemover::firstFailureStopsTheRemoval_data() {
    QTest::addColumn<QString>("blocker");
    // An immutable file, which even root cannot remove.
    QTest::newRow("immutable file") << "immutable";
    // Run as an unprivileged user: a file of someone else's in a sticky folder.
    QTest::newRow("file of another user in a sticky folder") << "sticky";
    // A folder whose entries its owner may not remove.
    QTest::newRow("read-only folder") << "readonly";
}

void TestFolderRemover::firstFailureStopsTheRemoval() {
    QFETCH(QString, blocker);
    // The immutable case needs root to set the flag, and the sticky case needs root to hand the
    // tree to user 65534.
    const bool root = geteuid() == 0;
    if (blocker == QLatin1String("sticky") && !root)
        QSKIP("needs root to hand the tree to another user");
    if (blocker == QLatin1String("immutable") && !root)
        QSKIP("marking a file immutable needs root");

    QTemporaryDir tmp;
    // Opens the temporary folder to others, so that user 65534 can reach T inside it.
    QVERIFY(chmod(native(tmp.path()).constData(), 0755) == 0);
    const QString t = tmp.path() + QStringLiteral("/T");
    fixture::make(t, {"t0=1", "t1=1", ".t2=1", "t3=1", "d0/in=1", "d0/sub/deep=1", "d1/in=1",
                      "d1/sub/deep=1", "d2/in=1", "d2/sub/deep=1", "box/s0/in=1",
                      "box/s1/sub/deep=1"});
    for (int i = 0; i < 10; ++i)
        fixture::make(t, {qPrintable(QStringLiteral("box/b%1=2").arg(i))});
    const QString box = t + QStringLiteral("/box");

    // The failing entry is "b5", except in the read-only case, where every unlink in box fails and
    // the failure falls on the first name listed.
    QString failing = QStringLiteral("b5");
    // Root passes permission checks, so the sticky and read-only cases run the removal as user
    // 65534 on a tree handed over to that user.
    const bool asNobody = root && blocker != QLatin1String("immutable");
    if (asNobody) chownTree(t, kNobody);
    if (blocker == QLatin1String("immutable") && !setImmutable(box + QStringLiteral("/b5"), true))
        QSKIP("this file system or these privileges allow no immutable files");
    // In a sticky folder owned by root, user 65534 may unlink its own files but not the root-owned
    // "b5".
    if (blocker == QLatin1String("sticky")) {
        QVERIFY(chown(native(box).constData(), 0, 0) == 0);
        QVERIFY(chmod(native(box).constData(), 01777) == 0);
        QVERIFY(chown(native(box + QStringLiteral("/b5")).constData(), 0, 0) == 0);
    }
    if (blocker == QLatin1String("readonly")) {
        QVERIFY(chmod(native(box).constData(), 0555) == 0);
        failing = listingOrder(box, false).first();
    }
    // Clears the immutable flag and restores write permission so the temporary folder can be
    // deleted afterwards, whatever the outcome.
    auto restore = qScopeGuard([&] {
        setImmutable(box + QStringLiteral("/b5"), false);
        chmod(native(box).constData(), 0755);
    });

    const QStringList folders = listingOrder(t, true);
    const QStringList boxFiles = listingOrder(box, false);
    const QStringList boxContent =
        snapshot(box + QStringLiteral("/s0")) + snapshot(box + QStringLiteral("/s1"));
    const QString where = t;
    // The identity change happens in a forked child, since the test process could not switch back.
    const QByteArray report = inChild([&] {
        if (asNobody && !becomeNobody()) return QByteArray("S:cannot switch to user 65534");
        if (access(native(where).constData(), X_OK) != 0)
            return QByteArray("S:the temporary folder is out of reach of user 65534");
        return removeReport(where);
    });
    // A report starting with "S:" means the case could not be set up, so the test is skipped.
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
    // Expects failure, naming exactly the entry that blocked the removal.
    QCOMPARE(report, "R:1:" + failing.toUtf8());

    QVERIFY(exists(t));
    // Files directly in T went first, before any sub-folder.
    for (const char* f : {"t0", "t1", ".t2", "t3"})
        QVERIFY2(!exists(t + '/' + f), f);
    const qsizetype boxAt = folders.indexOf(QStringLiteral("box"));
    // Folders listed before box are gone entirely; those after it were never entered.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString d = t + QLatin1Char('/') + folders[i];
        if (i < boxAt) QVERIFY2(!exists(d), qPrintable(d));
        if (i > boxAt)
            QVERIFY2(exists(d + QStringLiteral("/in")) && exists(d + QStringLiteral("/sub/deep")),
                     qPrintable(d));
    }
    // Box's files before the failing one are gone and the rest remain: with failAt 3, the first
    // three are gone.
    const qsizetype failAt = boxFiles.indexOf(failing);
    for (qsizetype i = 0; i < boxFiles.size(); ++i)
        QVERIFY2(exists(box + QLatin1Char('/') + boxFiles[i]) == (i >= failAt),
                 qPrintable(boxFiles[i]));
    // Box's sub-folders are untouched, since its files go first and the failure came before them.
    QCOMPARE(snapshot(box + QStringLiteral("/s0")) + snapshot(box + QStringLiteral("/s1")),
             boxContent);
}

// A chain far deeper than any path may be long, removed with a handful of
// descriptors.
void TestFolderRemover::deepChainWithFewDescriptors() {
    QTemporaryDir tmp;
    const QString t = tmp.path() + QStringLiteral("/T");
    QVERIFY(QDir().mkpath(t));
    int fd = open(native(t).constData(), O_RDONLY | O_DIRECTORY);
    // 3000 levels of a nine-byte step give a path about 27000 bytes long; each level is opened
    // from the one above, so no full path is ever resolved.
    for (int level = 0; level < 3000 && fd >= 0; ++level) {
        QVERIFY(mkdirat(fd, "dddddddd", 0755) == 0);
        // A hidden file every hundred levels, thirty in all.
        if (level % 100 == 0) close(openat(fd, ".ffffffff", O_CREAT | O_WRONLY, 0644));
        const int next = openat(fd, "dddddddd", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    QVERIFY(fd >= 0);
    close(openat(fd, "leaf", O_CREAT | O_WRONLY, 0644));
    close(fd);

    rlimit saved;
    QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit few = saved;
    // With only 64 descriptors for 3000 levels, success shows the removal does not keep one
    // descriptor open per level.
    few.rlim_cur = 64;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &few) == 0);
    FolderRemover remover;
    const bool failed = removeFailed(remover, t);
    // The limit is restored before QCOMPARE, which returns on failure and would otherwise leave
    // the process at 64.
    setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(failed, false);
    QVERIFY(!exists(t));
}

// A file system mounted inside the folder is not its content: the removal
// stops there and names the mount point.
void TestFolderRemover::otherFileSystemIsNotEntered() {
    QTemporaryDir tmp;
    const QString t = tmp.path() + QStringLiteral("/T");
    fixture::make(t, {"a=1", "mnt/"});
    const QString mnt = t + QStringLiteral("/mnt");
    const QByteArray report = inChild([&] {
        // A private mount namespace keeps the tmpfs visible only inside the child; without
        // privilege the case is skipped.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", native(mnt).constData(), "tmpfs", 0, nullptr) != 0)
            return QByteArray("S:cannot mount a file system here");
        fixture::make(mnt, {"keep=3"});
        const QByteArray r = removeReport(t);
        // The mount exists only in the child, so whether "keep" survived is appended to the report
        // there.
        return r + (exists(mnt + QStringLiteral("/keep")) ? "|kept" : "|lost");
    });
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
    // The removal stops at "mnt", keeps its content, and has already removed "a".
    QCOMPARE(report, QByteArray("R:1:mnt|kept"));
    QVERIFY(!exists(t + QStringLiteral("/a")));
}

// A main without a GUI still has a QCoreApplication, which the QSignalSpy wait needs for its event
// loop.
QTEST_GUILESS_MAIN(TestFolderRemover)
#include "test_folder_remover.moc"
