// Move to Trash and Delete reach only the folder the chart shows. Whatever has
// been swapped in since the scan (a link, another file system) is refused
// before anything is touched; a removal that cannot finish leaves a chart
// that equals a fresh scan; a tree read from a file is refused below the
// window too.
#include "disk_state.h"
#include "fixture_tree.h"
#include "folder_reach.h"
#include "main_window_probe.h"
#include "ncdu_tree_builder.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QMessageBox>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

using namespace disk;
using namespace window_test;

const QColor grey(120, 120, 120);

// Why this process may not mount file systems of its own; empty when it may
// (root, in a private mount namespace made by main()).
QString noMountReason;

enum class Swap {
    ParentLink,        // the shown folder became a link to another tree
    ParentOtherDevice, // another file system mounted where the shown folder was
    TargetLink,        // the folder itself became a link to another tree
    ImmutableInside,   // a file inside that nobody may remove
};

enum class Way { Trash, Delete };

QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace
Q_DECLARE_METATYPE(Swap)
Q_DECLARE_METATYPE(Way)

class TestRemovalSafety : public QObject {
    Q_OBJECT
private slots:
    void swappedOrBlockedFolder_data();
    void swappedOrBlockedFolder();
    void importedTreeIsRefusedByTheController();
};

void TestRemovalSafety::swappedOrBlockedFolder_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<Swap>("swap");
    for (Way way : {Way::Trash, Way::Delete}) {
        const char* w = way == Way::Trash ? "trash" : "delete";
        QTest::addRow("%s: parent swapped for a link", w) << way << Swap::ParentLink;
        QTest::addRow("%s: parent on another device", w) << way << Swap::ParentOtherDevice;
        QTest::addRow("%s: folder swapped for a link", w) << way << Swap::TargetLink;
        QTest::addRow("%s: immutable file inside", w) << way << Swap::ImmutableInside;
    }
}

void TestRemovalSafety::swappedOrBlockedFolder() {
    QFETCH(Way, way);
    QFETCH(Swap, swap);
    if (swap == Swap::ParentOtherDevice && !noMountReason.isEmpty())
        QSKIP(qPrintable(noMountReason));

    QTemporaryDir base, data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString root = base.path() + QStringLiteral("/root");
    const QString elsewhere = base.path() + QStringLiteral("/elsewhere");
    fixture::make(root, {"mid/victim/f=100", "mid/victim/sub/g=7", "mid/keep/f=5", "other/f=50"});
    fixture::make(elsewhere, {"victim/x=9", "victim/y/z=3"});
    const QString mid = root + QStringLiteral("/mid");
    const QString victim = mid + QStringLiteral("/victim");
    const QString target = canonical(root) + QStringLiteral("/mid/victim");

    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(root));
    emit probe.view()->EnterInFolder(QStringLiteral("mid"));
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("mid")}));

    // The change outside the program, after the scan; `refusal` is why the
    // removal must not start.
    QString refusal;
    QString immutable;
    auto unmount = qScopeGuard([&] {
        if (swap == Swap::ParentOtherDevice)
            umount2(QFile::encodeName(mid).constData(), MNT_DETACH);
        if (!immutable.isEmpty()) setImmutable(immutable, false);
    });
    switch (swap) {
    case Swap::ParentLink:
        QVERIFY(QDir().rename(mid, mid + QStringLiteral(".real")));
        QVERIFY(QFile::link(elsewhere, mid));
        refusal = canonical(root) + QStringLiteral("/mid has been replaced by a symbolic link");
        break;
    case Swap::ParentOtherDevice:
        QVERIFY(QDir().rename(mid, mid + QStringLiteral(".real")));
        QVERIFY(QDir().mkdir(mid));
        QVERIFY2(mount("tmpfs", QFile::encodeName(mid).constData(), "tmpfs", 0, nullptr) == 0,
                 strerror(errno));
        fixture::make(mid, {"victim/x=9"});
        refusal = canonical(root) +
                  QStringLiteral("/mid is no longer on the file system that was scanned");
        break;
    case Swap::TargetLink:
        QVERIFY(QDir().rename(victim, base.path() + QStringLiteral("/moved")));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/victim"), victim));
        refusal = target + QStringLiteral(" has been replaced by a symbolic link");
        break;
    case Swap::ImmutableInside:
        immutable = victim + QStringLiteral("/f");
        if (!setImmutable(immutable, true)) {
            immutable.clear();
            QSKIP("needs root and a file system with immutable files");
        }
        break;
    }
    const QStringList beside = snapshot(base.path());

    QStringList errors;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        QCOMPARE(box->textFormat(), Qt::PlainText);
        errors << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    if (way == Way::Trash)
        emit probe.view()->TrashFolder(QStringLiteral("victim"));
    else
        emit probe.view()->DeleteFolder(QStringLiteral("victim"));
    QVERIFY(probe.waitForRemoval());
    QVERIFY(probe.waitForIdle());
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("mid")}));
    const QList<Row> rows = rowsOf(probe.model());
    const Row* row = findRow(rows, QStringLiteral("victim"));
    QVERIFY(row);

    if (!refusal.isEmpty()) {
        // Nothing anywhere moved; the folder is still shown as there.
        QCOMPARE(errors.size(), 1);
        if (way == Way::Trash)
            QCOMPARE(errors[0], QStringLiteral("The folder '%1' was not moved to the trash.\n%2")
                                    .arg(target, refusal));
        else
            QCOMPARE(errors[0], QStringLiteral("Could not delete %1: %2").arg(target, refusal));
        QCOMPARE(snapshot(base.path()), beside);
        QVERIFY(row->color != grey);
        QVERIFY(Core::Instance()
                    ->GetEntry({QStringLiteral("mid"), QStringLiteral("victim")})
                    ->isValid());
        return;
    }

    if (way == Way::Trash) {
        // One rename: the immutable file inside goes along, nothing is lost.
        QCOMPARE(errors, QStringList());
        QVERIFY(!exists(victim));
        immutable = data.path() + QStringLiteral("/Trash/files/victim/f");
        QVERIFY(exists(immutable));
        QCOMPARE(row->color, grey);
        return;
    }
    // Delete stops at the file; what is left is counted again and shown.
    QCOMPARE(errors, QStringList({QStringLiteral("Could not delete %1/f: %2")
                                      .arg(target, QString::fromLocal8Bit(strerror(EPERM)))}));
    QVERIFY(exists(immutable));
    QCOMPARE(MainWindowProbe::differenceFromFreshScan(), QString());
    QVERIFY(row->color != grey);
    QCOMPARE(row->size, 107); // the file came first: nothing went
}

void TestRemovalSafety::importedTreeIsRefusedByTheController() {
    // A saved scan whose root and folder exist on this disk.
    QTemporaryDir dir;
    fixture::make(dir.path(), {"victim/f=10", "keep/f=1"});
    const QByteArray root = QFile::encodeName(canonical(dir.path()));
    QByteArray json = R"([1,2,{"progname":"t","progver":"1","timestamp":1},)"
                      R"([{"name":")" +
                      root +
                      R"("},[{"name":"victim"},{"name":"f","asize":10}],)"
                      R"([{"name":"keep"},{"name":"f","asize":1}]]])";
    QBuffer input(&json);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const NcduTreeBuilder::Result read = NcduTreeBuilder::Read(input);
    QVERIFY2(read.tree, qPrintable(read.error));

    Core core;
    QSignalSpy shown(&core, &Core::signalReloadTree);
    core.ShowTree(read.tree);
    QCOMPARE(shown.size(), 1);
    const QVector<QString> path{QStringLiteral("victim")};
    QCOMPARE(core.ReachForRemoval(path).GetProblem(), FolderReach::Problem::Imported);
    QCOMPARE(core.ReachFolder(path).GetProblem(), FolderReach::Problem::Imported);
    QCOMPARE(core.ReachForRemoval(path).Fd(), -1);
    QVERIFY(!core.RescanFolder(path));
    QVERIFY(!core.RescanFolder({}));
    QVERIFY(exists(dir.path() + QStringLiteral("/victim/f")));
}

int main(int argc, char** argv) {
    // Still one thread: a mount namespace of this process's own, whose mounts
    // no one else sees and which go with it.
    if (geteuid() != 0)
        noMountReason = QStringLiteral("mounting needs root");
    else if (unshare(CLONE_NEWNS) != 0 ||
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        noMountReason = QStringLiteral("no mount namespace here: ") + strerror(errno);
    return window_test::runIsolated<TestRemovalSafety>(argc, argv);
}

#include "test_removal_safety.moc"
