// Moving a folder into the freedesktop.org trash: where it lands, what the
// info file records, names that are taken or not UTF-8, and the cases where
// nothing may move at all.

#include "disk_state.h"
#include "fixture_tree.h"
#include "folder_remover.h"
#include "folder_trash.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace disk;

namespace {

// Moves the folder at the absolute `path` into the trash.
bool moveToTrash(FolderTrash& mover, const QByteArray& path) {
    return atParentOf(path, [&](int parentFd, const QByteArray& name) {
        return mover.Move(parentFd, name, path);
    });
}

const QDateTime kWhen(QDate(2026, 1, 2), QTime(3, 4, 5));

QByteArray info(const QByteArray& encodedPath) {
    return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=2026-01-02T03:04:05\n";
}

// Raw bytes: Qt cannot open names that are not UTF-8.
QByteArray readAll(const QByteArray& path) {
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    QByteArray bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        bytes.append(buf, n);
    close(fd);
    return bytes;
}

bool rawExists(const QByteArray& path) {
    struct stat st;
    return lstat(path.constData(), &st) == 0;
}

// Makes a folder named by raw bytes, holding one file of `size` bytes.
qint64 sizeOf(const QByteArray& path) {
    struct stat st;
    return lstat(path.constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace

class TestFolderTrash : public QObject {
    Q_OBJECT

    QTemporaryDir home; // the fake data home of every case
    QByteArray trash;   // its Trash folder

private slots:
    void init();
    void cleanup();
    void movesIntoTheHomeTrash_data();
    void movesIntoTheHomeTrash();
    void takenNamesGetANumber();
    void longNameIsCutSoTheInfoFileFits();
    void linkInTheFoldersPlaceIsNotMoved();
    void unusableTrashMovesNothing_data();
    void unusableTrashMovesNothing();
    void otherFileSystemUsesItsOwnTrash();
};

void TestFolderTrash::init() {
    QVERIFY(home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    trash = QFile::encodeName(home.path()) + "/data/Trash";
}

void TestFolderTrash::cleanup() {
    // Trashed names that are not UTF-8 are out of QDir's reach.
    const QByteArray data = QFile::encodeName(home.path()) + "/data";
    if (rawExists(data)) {
        FolderRemover remover;
        QVERIFY(atParentOf(data, [&](int parentFd, const QByteArray& name) {
            return remover.Remove(parentFd, name);
        }));
    }
}

void TestFolderTrash::movesIntoTheHomeTrash_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("encoded"); // as the info file records the name
    QTest::newRow("plain") << QByteArray("photos") << QByteArray("photos");
    QTest::newRow("spaces and signs") << QByteArray("a b%c#d&e") << QByteArray("a%20b%25c%23d%26e");
    QTest::newRow("utf-8") << QByteArray("\xd0\xb4\xd0\xb0") << QByteArray("%D0%B4%D0%B0");
    // Not UTF-8, beside a sibling whose name really holds U+FFFD, which is
    // what Qt would make of it.
    QTest::newRow("invalid utf-8") << QByteArray("bad\xff") << QByteArray("bad%FF");
}

void TestFolderTrash::movesIntoTheHomeTrash() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, encoded);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray folder = root + '/' + name;
    const QByteArray sibling = root + "/bad\xef\xbf\xbd";
    QVERIFY(makeFolder(folder, 100));
    QVERIFY(mkdir((folder + "/sub").constData(), 0755) == 0);
    QVERIFY(makeFolder(sibling, 50));

    FolderTrash mover;
    mover.SetDeletionTime(kWhen);
    QVERIFY2(moveToTrash(mover, folder), qPrintable(mover.Reason()));

    QCOMPARE(mover.TrashDir(), trash);
    QCOMPARE(mover.TrashedName(), name);
    QVERIFY(!rawExists(folder));
    QCOMPARE(sizeOf(trash + "/files/" + name + "/f"), 100);
    QVERIFY(rawExists(trash + "/files/" + name + "/sub"));
    QCOMPARE(readAll(trash + "/info/" + name + ".trashinfo"),
             info(QUrl::toPercentEncoding(dir.path(), "/") + '/' + encoded));
    QCOMPARE(sizeOf(sibling + "/f"), 50);
    struct stat st;
    QVERIFY(lstat((trash + "/files").constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
}

void TestFolderTrash::takenNamesGetANumber() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"one/dup/f=1", "two/dup/f=2", "three/dup/f=3"});
    // A stray empty folder in files/ without its info file: renaming onto it
    // would replace it, so the name counts as taken.
    QVERIFY(QDir().mkpath(QFile::decodeName(trash) + QStringLiteral("/files/dup")));
    const QByteArray root = QFile::encodeName(dir.path());

    FolderTrash mover;
    mover.SetDeletionTime(kWhen);
    QList<QByteArray> names;
    for (const char* parent : {"/one", "/two", "/three"}) {
        QVERIFY2(moveToTrash(mover, root + parent + "/dup"), qPrintable(mover.Reason()));
        names << mover.TrashedName();
    }
    QCOMPARE(names, QList<QByteArray>({"dup.2", "dup.3", "dup.4"}));
    QVERIFY(QDir(QFile::decodeName(trash + "/files/dup")).isEmpty());
    QVERIFY(!rawExists(trash + "/info/dup.trashinfo"));
    QCOMPARE(sizeOf(trash + "/files/dup.3/f"), 2);
    QCOMPARE(readAll(trash + "/info/dup.4.trashinfo"),
             info(QUrl::toPercentEncoding(dir.path(), "/") + "/three/dup"));
}

void TestFolderTrash::longNameIsCutSoTheInfoFileFits() {
    QTemporaryDir dir;
    // 2-byte characters: the cut must not split one.
    QByteArray name;
    while (name.size() < 250)
        name += "\xd0\xb4";
    QVERIFY(makeFolder(QFile::encodeName(dir.path()) + '/' + name, 7));

    FolderTrash mover;
    QVERIFY2(moveToTrash(mover, QFile::encodeName(dir.path()) + '/' + name),
             qPrintable(mover.Reason()));
    QCOMPARE(mover.TrashedName(), name.left(244));
    QCOMPARE(sizeOf(trash + "/files/" + name.left(244) + "/f"), 7);
    QVERIFY(readAll(trash + "/info/" + name.left(244) + ".trashinfo")
                .contains(QUrl::toPercentEncoding(QFile::decodeName(name))));
}

void TestFolderTrash::linkInTheFoldersPlaceIsNotMoved() {
    QTemporaryDir dir, outside;
    fixture::make(outside.path(), {"real/f=5"});
    fixture::make(dir.path(), {qPrintable("victim->" + outside.path() + "/real")});
    const QStringList before = snapshot(outside.path());

    FolderTrash mover;
    QVERIFY(!moveToTrash(mover, QFile::encodeName(dir.path()) + "/victim"));
    QVERIFY(!mover.Reason().isEmpty());
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/victim")).isSymLink());
    QCOMPARE(snapshot(outside.path()), before);
    QVERIFY(!rawExists(trash + "/info/victim.trashinfo"));
}

void TestFolderTrash::unusableTrashMovesNothing_data() {
    QTest::addColumn<QString>("blocker"); // made below the data home before the move
    QTest::newRow("Trash is a file") << QStringLiteral("Trash=1");
    QTest::newRow("files/ is a file") << QStringLiteral("Trash/files=1");
    QTest::newRow("info/ is a link") << QStringLiteral("Trash/info->/tmp");
}

void TestFolderTrash::unusableTrashMovesNothing() {
    QFETCH(QString, blocker);
    const QString data = home.path() + QStringLiteral("/data");
    fixture::make(data, {qPrintable(blocker)});
    QTemporaryDir dir;
    fixture::make(dir.path(), {"victim/f=9", "victim/sub/g=1"});
    const QStringList before = snapshot(dir.path());

    FolderTrash mover;
    QVERIFY(!moveToTrash(mover, QFile::encodeName(dir.path()) + "/victim"));
    QVERIFY(!mover.Reason().isEmpty());
    QCOMPARE(snapshot(dir.path()), before);
    QVERIFY(!rawExists(QFile::encodeName(data) + "/Trash/info/victim.trashinfo"));
}

void TestFolderTrash::otherFileSystemUsesItsOwnTrash() {
    // /dev/shm is usually a file system of its own, apart from the data home.
    struct stat shm, data;
    if (stat("/dev/shm", &shm) != 0 ||
        stat(QFile::encodeName(home.path()).constData(), &data) != 0 || shm.st_dev == data.st_dev ||
        access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable file system at /dev/shm");
    QTemporaryDir dir(QStringLiteral("/dev/shm/vendrial-trash-XXXXXX"));
    QVERIFY(dir.isValid());
    QByteArray top = "/dev/shm";
    struct stat up;
    if (stat("/dev", &up) == 0 && up.st_dev == shm.st_dev) QSKIP("/dev/shm is not a mount's top");
    const QByteArray own = top + "/.Trash-" + QByteArray::number(getuid());
    const bool hadTrash = rawExists(own);
    fixture::make(dir.path(), {"victim/f=11"});
    const QByteArray relative = QFile::encodeName(dir.path()).mid(top.size() + 1) + "/victim";

    FolderTrash mover;
    mover.SetDeletionTime(kWhen);
    const bool moved = moveToTrash(mover, QFile::encodeName(dir.path()) + "/victim");
    const QByteArray trashed = own + "/files/" + mover.TrashedName();
    const QByteArray infoFile = own + "/info/" + mover.TrashedName() + ".trashinfo";
    const QByteArray recorded = readAll(infoFile);
    const qint64 size = sizeOf(trashed + "/f");
    QDir(QFile::decodeName(trashed)).removeRecursively();
    unlink(infoFile.constData());
    if (!hadTrash) QDir(QFile::decodeName(own)).removeRecursively();

    QVERIFY2(moved, qPrintable(mover.Reason()));
    QCOMPARE(mover.TrashDir(), own);
    QCOMPARE(size, 11);
    // Recorded relative to the top of the file system.
    QCOMPARE(recorded, info(relative));
    QVERIFY(!rawExists(trash));
}

QTEST_GUILESS_MAIN(TestFolderTrash)
#include "test_folder_trash.moc"
