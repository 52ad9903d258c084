// The window's navigation through a scanned tree (enter, back, open) and the
// deletion of a folder from disk, against real temporary folders and the real
// controller.

#include "chart_roles.h"
#include "disk_state.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "largest_files_dialog.h"
#include "main_window_probe.h"
#include "pie_view_fixture.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTranslator>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace window_test;
using namespace disk;

namespace {

const QColor grey(120, 120, 120, 255);

// What a deletion must leave as it was.
struct ShownState {
    QVector<QString> history;
    QString currentFolder;
    QString label;
    QList<Row> rows;
    double totalValue;
};

ShownState stateOf(MainWindowProbe& probe) {
    return {probe.history(), probe.currentFolder(), probe.ui().currentPath->text(),
            rowsOf(probe.model()), PieViewProbe::totalValue(*probe.view())};
}

// Compared field by field so that a failure says which part changed.
#define COMPARE_STATE(now, was)                                                                    \
    do {                                                                                           \
        QCOMPARE((now).history, (was).history);                                                    \
        QCOMPARE((now).currentFolder, (was).currentFolder);                                        \
        QCOMPARE((now).label, (was).label);                                                        \
        QCOMPARE((now).rows.size(), (was).rows.size());                                            \
        for (int i = 0; i < (now).rows.size(); ++i) {                                              \
            QCOMPARE((now).rows[i].name, (was).rows[i].name);                                      \
            QCOMPARE((now).rows[i].size, (was).rows[i].size);                                      \
            QCOMPARE((now).rows[i].color, (was).rows[i].color);                                    \
        }                                                                                          \
        QCOMPARE((now).totalValue, (was).totalValue);                                              \
    } while (false)

FileSystemEntry* entryAt(QVector<QString> path) {
    return Core::Instance()->GetEntry(path);
}

// A viewport point on the pie slice of the chart row, found by the view's own
// hit test along a circle around the centre.
QPoint pointOnSlice(PieView* view, int row) {
    for (int degree = 0; degree < 360; ++degree) {
        const double a = qDegreesToRadians(degree + 0.5);
        const QPoint p(qRound(175 + 100 * std::cos(a)), qRound(175 - 100 * std::sin(a)));
        if (view->indexAt(p).row() == row) return p;
    }
    return QPoint(-1, -1);
}

// Right-clicks at `pos` and picks the menu action named `action`; false when
// no menu opened.
bool chooseFromRowMenu(PieView* view, QPoint pos, const QString& action) {
    bool opened = false, looked = false;
    QTimer::singleShot(0, [&] {
        looked = true;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        opened = true;
        QAction* chosen = menu->findChild<QAction*>(action);
        if (!chosen) chosen = view->findChild<QAction*>(action);
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    if (!QTest::qWaitFor([&] { return looked; })) qWarning("menu timer never ran");
    return opened;
}

// Keys reach a box's buttons and mnemonics only once it is the active window,
// which a box shown a moment ago under load may not be yet. A box that never
// becomes active is closed, so that the test fails instead of waiting forever.
bool activated(QWidget* box) {
    box->activateWindow();
    if (QTest::qWaitForWindowActive(box)) return true;
    box->close();
    return false;
}

// Answers a box with a key that should close it. Under load the box can lose
// its activation again, to the window the closing menu hands it back to, after
// it was found active; a key that fell on an inactive box does nothing, so it is
// pressed again, as a user would. A box the key never closes is closed, so the
// checks after it fail instead of the test hanging.
bool answeredWith(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    for (int attempt = 0; attempt < 5 && box->isVisible(); ++attempt) {
        if (!activated(box)) return false;
        QTest::keyClick(box, key, modifiers);
        // A mnemonic clicks its button a moment later, as a shown press.
        if (QTest::qWaitFor([box] { return !box->isVisible(); }, 1000)) return true;
    }
    if (!box->isVisible()) return true;
    box->close();
    return false;
}

// Makes a folder named by raw bytes, holding one file of `size` bytes.
QStringList withoutTree(QStringList listing, const QString& top) {
    listing.removeIf([&](const QString& line) {
        return line.startsWith(top + '/') || line.startsWith(top + ':');
    });
    return listing;
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

    // The root shows the files row, "big", the other row and six of a..h.
    QTemporaryDir tree;

private slots:
    void initTestCase();
    void requestsBeforeAnyScanDoNothing();
    void enterAndBack();
    void requestsNamingNoEnterableFolderChangeNothing_data();
    void requestsNamingNoEnterableFolderChangeNothing();
    void doubleClickOnPseudoRowsKeepsTheFolder();
    void openHandsTheFolderToTheDesktop();
    void otherRowOpensItsFolders();
    void declinedDeletionChangesNothing_data();
    void declinedDeletionChangesNothing();
    void deletionFromTheSliceMenuRemovesThatFolder_data();
    void deletionFromTheSliceMenuRemovesThatFolder();
    void legendGesturesEditNothing();
    void deletionRemovesEverythingInsideAndNothingOutside();
    void folderReplacedByLinkSinceTheScanIsNotRemoved();
    void folderNamedInInvalidUtf8IsTheOneRemoved();
    void entryThatCannotBeRemovedStopsTheDeletion();
    void deletingPseudoRowAsksNothing();
    void trashFromTheSliceMenuMovesThatFolder();
    void folderNamedInInvalidUtf8IsTheOneTrashed();
    void failingTrashMovesNothingAndSaysSo();
    void f5ShowsWhatIsLeftAfterARemovalOutside();
    void f5OnAFolderThatHasGoneShowsTheNearestOneLeft();
    void scanStartedFromTheKeyboardLeavesTheChartFocused();
    void folderNamedInInvalidUtf8IsChosenByTypingOrDropping();
};

void TestNavigation::initTestCase() {
    fixture::make(tree.path(),
                  {"f=4000", "big/inner/f=3000", "big/f=100", "a/f=1000", "b/f=1000", "c/f=1000",
                   "d/f=1000", "e/f=1000", "f/f=1000", "g/f=1000", "h/f=1000"});
}

void TestNavigation::requestsBeforeAnyScanDoNothing() {
    // Must run before any scan of this process: the controller is shared.
    QVERIFY(Core::Instance()->GetTree().isNull());
    MainWindow window;
    MainWindowProbe probe(window);
    UrlCatcher urls;
    ModalDriver boxes([](QWidget* modal) { modal->close(); });
    const QList<Row> before = rowsOf(probe.model());

    emit probe.view()->Back();
    emit probe.view()->EnterInFolder(QStringLiteral("big"));
    emit probe.view()->OpenFolder(QStringLiteral("big"));
    emit probe.view()->DeleteFolder(QStringLiteral("big"));
    QTest::qWait(50);

    QVERIFY(probe.history().isEmpty());
    QCOMPARE(probe.currentFolder(), QString());
    QCOMPARE(probe.ui().currentPath->text(), QString());
    QCOMPARE(rowsOf(probe.model()).size(), 8); // still the empty initial rows
    QVERIFY(rowsOf(probe.model()) == before);
    QCOMPARE(boxes.seen, 0);
    QVERIFY(urls.urls.isEmpty());
}

void TestNavigation::enterAndBack() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    const QString root = QDir(tree.path()).absolutePath();
    const QList<Row> rootRows = rowsOf(probe.model());
    QVERIFY(findRow(rootRows, QStringLiteral("big")));

    struct Step {
        const char* action; // "enter NAME" or "back"
        QVector<QString> history;
        QString folder; // below the root
        QStringList rows;
    };
    const QStringList rootNames = namesOf(probe.model());
    const Step steps[] = {
        {"enter big", {"big"}, "/big", {"inner", "[[Files]]"}},
        {"enter inner", {"big", "inner"}, "/big/inner", {"[[Files]]"}},
        {"back", {"big"}, "/big", {"inner", "[[Files]]"}},
        {"back", {}, "", rootNames},
        {"back", {}, "", rootNames}, // at the root: the root's chart, rebuilt
    };
    for (const Step& step : steps) {
        const QString action = QString::fromLatin1(step.action);
        QSignalSpy refills(probe.model(), &QAbstractItemModel::rowsInserted);
        if (action == QLatin1String("back"))
            emit probe.view()->Back();
        else
            emit probe.view()->EnterInFolder(action.mid(6));
        QVERIFY2(refills.count() > 0, step.action);
        QCOMPARE(probe.history(), step.history);
        QCOMPARE(probe.currentFolder(), root + step.folder);
        QCOMPARE(probe.ui().currentPath->text(), probe.truncated(root + step.folder));
        QCOMPARE(namesOf(probe.model()), step.rows);
    }
    QVERIFY(rowsOf(probe.model()) == rootRows);
}

void TestNavigation::requestsNamingNoEnterableFolderChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("files row") << "[[Files]]" << false;
    QTest::newRow("other row") << "[[Other]]" << false;
    QTest::newRow("no such folder") << "nowhere" << false;
    QTest::newRow("folder marked deleted") << "a" << true;
}

void TestNavigation::requestsNamingNoEnterableFolderChangeNothing() {
    QFETCH(QString, name);
    QFETCH(bool, deleteFirst);
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    const QStringList names = namesOf(probe.model());
    QVERIFY(names.contains(QStringLiteral("[[Files]]")));
    QVERIFY(names.contains(QStringLiteral("[[Other]]")));
    if (deleteFirst) {
        entryAt({name})->setValid(false);
        emit probe.view()->Back(); // refill, so the slice shows grey like after a deletion
    }
    const ShownState before = stateOf(probe);
    QSignalSpy changes(probe.model(), &QAbstractItemModel::rowsRemoved);

    emit probe.view()->EnterInFolder(name);

    QCOMPARE(changes.count(), 0);
    const ShownState after = stateOf(probe);
    COMPARE_STATE(after, before);
}

void TestNavigation::doubleClickOnPseudoRowsKeepsTheFolder() {
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(probe.scan(tree.path()));
    QSignalSpy entered(probe.view(), &PieView::EnterInFolder);
    const ShownState before = stateOf(probe);

    auto doubleClick = [&](const QString& label) {
        const QList<Row> rows = rowsOf(probe.model());
        const int r = int(findRow(rows, label) - rows.data());
        const QRect cell = probe.view()->visualRect(probe.model()->index(r, 0));
        QVERIFY2(!cell.isEmpty(), qPrintable(label));
        QTest::mouseDClick(probe.view()->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // The files row lists the folder's own files, and the chart stays.
    doubleClick(QStringLiteral("[[Files]]"));
    COMPARE_STATE(stateOf(probe), before);
    const QList<LargestFilesDialog*> lists = window.findChildren<LargestFilesDialog*>();
    QCOMPARE(lists.size(), 1);
    lists.first()->close();
    // The gathered row shows its folders, in the same folder.
    doubleClick(QStringLiteral("[[Other]]"));
    QVERIFY(probe.ui().currentPath->text().endsWith(QStringLiteral(" — other folders")));
    QCOMPARE(probe.history(), before.history);
    QVERIFY(!namesOf(probe.model()).contains(QStringLiteral("[[Files]]")));
    // Neither raises a request to enter a folder.
    QCOMPARE(entered.count(), 0);
}

// "[[Other]]" is no dead end: entered, it charts the folders it gathered, by
// the same rules; Back returns to the folder's chart, on the "[[Other]]" row.
void TestNavigation::otherRowOpensItsFolders() {
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        fixture::make(dir.path(), {qPrintable(QStringLiteral("f%1/x=%2")
                                                  .arg(i, 2, 10, QLatin1Char('0'))
                                                  .arg(100000 - i * 1000))});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const QStringList top = namesOf(probe.model());
    const QString otherLabel = QObject::tr("[[Other]]");
    const int other = int(top.indexOf(otherLabel)); // here the largest row of all
    QVERIFY(other >= 0);

    probe.view()->EnterRow(other);
    const QStringList inside = namesOf(probe.model());
    QVERIFY(inside.size() > 1);
    int folders = 0;
    for (const QString& name : inside) {
        if (name == otherLabel) continue;
        QVERIFY2(name.startsWith(QLatin1Char('f')) && !top.contains(name), qPrintable(name));
        ++folders;
    }
    // The gathered folders, largest first, and none of the shown ones.
    const int shown = int(top.size()) - 1;
    QStringList insideFolders = inside;
    insideFolders.removeAll(otherLabel); // many alike: its own "[[Other]]" again
    QCOMPARE(insideFolders.first(), QStringLiteral("f%1").arg(shown, 2, 10, QLatin1Char('0')));
    QVERIFY(folders + (top.size() - 1) <= 40);
    QVERIFY(probe.history().isEmpty());
    QVERIFY2(probe.ui().currentPath->text().endsWith(QStringLiteral(" — other folders")),
             qPrintable(probe.ui().currentPath->text()));

    emit probe.view()->Back();
    QCOMPARE(namesOf(probe.model()), top);
    QCOMPARE(probe.view()->currentIndex().row(), other);
    QVERIFY(!probe.ui().currentPath->text().contains(QStringLiteral("other folders")));

    // A folder found there is entered as any other; Back leads to its parent.
    probe.view()->EnterRow(other);
    emit probe.view()->EnterInFolder(insideFolders.first());
    QCOMPARE(probe.history(), QVector<QString>{insideFolders.first()});
    emit probe.view()->Back();
    QCOMPARE(namesOf(probe.model()), top);
}

void TestNavigation::openHandsTheFolderToTheDesktop() {
    QTemporaryDir odd;
    const QString name = QStringLiteral("odd #1 %41 ?x");
    fixture::make(odd.path(), {"odd #1 %41 ?x/f=10", "plain/deeper/f=10", "f=1"});
    MainWindow window;
    MainWindowProbe probe(window);
    UrlCatcher urls;
    QVERIFY(probe.scan(odd.path()));
    const QString root = QDir(odd.path()).absolutePath();

    // A name with '#', '%' and '?' must come back as the same local path.
    emit probe.view()->OpenFolder(name);
    QCOMPARE(urls.urls.size(), 1);
    QVERIFY(urls.urls[0].isLocalFile());
    QCOMPARE(urls.urls[0].toLocalFile(), root + '/' + name);
    QCOMPARE(urls.urls[0], QUrl::fromLocalFile(root + '/' + name));

    // Below the shown level too; a removed folder opens nothing, as whatever
    // takes its name later is not what the chart shows.
    emit probe.view()->EnterInFolder(QStringLiteral("plain"));
    emit probe.view()->OpenFolder(QStringLiteral("deeper"));
    QCOMPARE(urls.urls.size(), 2);
    QCOMPARE(urls.urls[1].toLocalFile(), root + QStringLiteral("/plain/deeper"));
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("plain")}));
    entryAt({"plain", "deeper"})->setValid(false);
    emit probe.view()->OpenFolder(QStringLiteral("deeper"));
    QCOMPARE(urls.urls.size(), 2);

    // Rows that are no folder open nothing.
    emit probe.view()->OpenFolder(QStringLiteral("[[Files]]"));
    emit probe.view()->OpenFolder(QStringLiteral("missing"));
    QCOMPARE(urls.urls.size(), 2);

    // A desktop with nothing to open folders with is named, not silent.
    NoLauncher none;
    QString said;
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) said = box->text();
        modal->close();
    });
    emit probe.view()->Back();
    emit probe.view()->OpenFolder(QStringLiteral("plain"));
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(said, QStringLiteral("No program is set to open %1.").arg(root + "/plain"));
}

void TestNavigation::declinedDeletionChangesNothing_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("russian");
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("window closed") << "close" << false;
    QTest::newRow("Cancel, in Russian") << "cancel" << true;
    QTest::newRow("Enter") << "enter" << false;
    QTest::newRow("Enter with Yes focused") << "enter on yes" << false;
    QTest::newRow("Space on Cancel") << "space" << false;
}

void TestNavigation::declinedDeletionChangesNothing() {
    QFETCH(QString, answer);
    QFETCH(bool, russian);
    QTemporaryDir dir;
    fixture::make(dir.path(), {"victim/f=100", "victim/.hidden=5", "victim/sub/g=7", "other/f=50"});
    const QStringList disk = snapshot(dir.path());
    QTranslator catalogue;
    if (russian) {
        QVERIFY(catalogue.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
        QCoreApplication::installTranslator(&catalogue);
    }
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const ShownState before = stateOf(probe);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool escapeIsCancel = false, cancelIsDefault = false, plain = false;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        escapeIsCancel = box->escapeButton() == box->button(QMessageBox::Cancel);
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        plain = box->textFormat() == Qt::PlainText;
        if (answer == QLatin1String("cancel")) {
            box->button(QMessageBox::Cancel)->click();
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer.startsWith(QLatin1String("enter"))) {
            QVERIFY(activated(box));
            if (answer.endsWith(QLatin1String("yes"))) box->button(QMessageBox::Yes)->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                if (box->isVisible()) QTest::keyClick(QApplication::focusWidget(), key);
            if (box->isVisible()) box->close(); // Enter did nothing at all: fine too
        } else if (answer == QLatin1String("space")) {
            QVERIFY(activated(box));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            if (box->isVisible()) box->close(); // never left open: it would hold the test
        } else {
            box->close();
        }
    });
    emit probe.view()->DeleteFolder(QStringLiteral("victim"));
    QVERIFY(probe.waitForRemoval());

    QCOMPARE(boxes.seen, 1);
    if (russian) {
        QCOMPARE(title, QStringLiteral("Подтверждение удаления директории"));
        QCOMPARE(text, QStringLiteral("Вы действительно хотите удалить папку 'victim' и все ее "
                                      "содержимое?"));
    } else {
        QCOMPARE(title, QStringLiteral("Confirm Directory Delete"));
        QCOMPARE(text,
                 QStringLiteral(
                     "Are you sure you want to delete the folder 'victim' and all its contents?"));
    }
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QVERIFY(escapeIsCancel);

    QVERIFY(entryAt({"victim"})->isValid());
    QCOMPARE(snapshot(dir.path()), disk);
    const ShownState after = stateOf(probe);
    COMPARE_STATE(after, before);
    QVERIFY(cancelIsDefault);
    QVERIFY(plain);
    QCoreApplication::removeTranslator(&catalogue);
}

void TestNavigation::deletionFromTheSliceMenuRemovesThatFolder_data() {
    QTest::addColumn<QByteArray>("name"); // as the file system spells it
    QTest::addColumn<bool>("russian");
    QTest::addColumn<int>("sameLabel"); // chart rows whose label reads like the folder's
    QTest::newRow("markup and mnemonic") << QByteArray("R&D <h1>big") << false << 1;
    QTest::newRow("files label") << QByteArray("[[Files]]") << false << 2;
    QTest::newRow("other label") << QByteArray("[[Other]]") << false << 2;
    QTest::newRow("Russian files label") << QString("[[Файлы]]").toUtf8() << true << 2;
    QTest::newRow("Russian other label") << QString("[[Остальное]]").toUtf8() << true << 2;
    QTest::newRow("English label, Russian chart") << QByteArray("[[Files]]") << true << 1;
    QTest::newRow("newline") << QByteArray("two\nlines") << false << 1;
    QTest::newRow("not UTF-8") << QByteArray("bad\xff<b>x") << false << 1;
}

// Through the row menu on the folder's slice, the confirmation and Alt+Y: the
// folder goes, every sibling and the loose files stay.
void TestNavigation::deletionFromTheSliceMenuRemovesThatFolder() {
    QFETCH(QByteArray, name);
    QFETCH(bool, russian);
    QFETCH(int, sameLabel);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QVERIFY(makeFolder(root + '/' + name, 5000));
    QVERIFY(makeFolder(root + "/keep", 3000));
    for (int i = 0; i < 10; ++i) // small folders, some gathered into the other row
        QVERIFY(makeFolder(root + "/s" + QByteArray::number(i), 10 + i));
    fixture::make(dir.path(), {"loose=2000"});
    const QStringList disk = snapshot(dir.path());
    QTranslator catalogue;
    if (russian) {
        QVERIFY(catalogue.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
        QCoreApplication::installTranslator(&catalogue);
    }
    auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&catalogue); });

    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(probe.scan(dir.path()));
    QStandardItemModel* model = probe.model();
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 1).data().toLongLong() == 5000) row = r;
    QVERIFY(row >= 0);
    const QString label = model->index(row, 0).data().toString();
    if (!name.contains('\xff')) QCOMPARE(label, QString::fromUtf8(name));
    int alike = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == label) ++alike;
    QCOMPARE(alike, sameLabel);
    const QStringList labels = namesOf(model);
    QVERIFY(labels.contains(QCoreApplication::translate("QObject", "[[Other]]")));

    QString text;
    bool plain = false;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        text = box->text();
        plain = box->textFormat() == Qt::PlainText;
        QVERIFY(answeredWith(box, Qt::Key_Y, Qt::AltModifier));
    });
    const QPoint slice = pointOnSlice(probe.view(), row);
    QVERIFY(chooseFromRowMenu(probe.view(), slice, QStringLiteral("actionDelete")));
    QVERIFY(probe.waitForRemoval());

    QCOMPARE(boxes.seen, 1); // the confirmation, no error
    QCOMPARE(text, QCoreApplication::translate("MainWindow",
                                               "Are you sure you want to delete the folder '") +
                       label +
                       QCoreApplication::translate("MainWindow", "' and all its contents?"));
    QVERIFY(plain);
    struct stat st;
    QVERIFY(lstat((root + '/' + name).constData(), &st) != 0);
    QCOMPARE(snapshot(dir.path()), withoutTree(disk, '/' + QFile::decodeName(name)));
    QCOMPARE(model->index(row, 0).data(Qt::DecorationRole).value<QColor>(), grey);
}

// F2, typing and a double-click on a legend row open no editor; the row menu
// afterwards still deletes the folder that was clicked, not a typed name.
void TestNavigation::legendGesturesEditNothing() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"alpha/f=5000", "zeta/f=1000"});
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(probe.scan(dir.path()));
    PieView* view = probe.view();
    QCOMPARE(namesOf(probe.model()).first(), QStringLiteral("alpha"));
    const QPoint legend = view->visualRect(probe.model()->index(0, 0)).center();

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, legend);
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zeta"));
    QVERIFY(!view->findChild<QLineEdit*>());
    // Typing went to the row it names; Enter goes into that folder, edits nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!view->findChild<QLineEdit*>());
    QCOMPARE(probe.history(), QVector<QString>{QStringLiteral("zeta")});
    emit view->Back();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, legend); // enters alpha
    QVERIFY(!view->findChild<QLineEdit*>());
    QCOMPARE(probe.history(), QVector<QString>{QStringLiteral("alpha")});
    emit view->Back();
    QCOMPARE(namesOf(probe.model()).first(), QStringLiteral("alpha"));

    QString text;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        text = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    QVERIFY(chooseFromRowMenu(view, pointOnSlice(view, 0), QStringLiteral("actionDelete")));
    QVERIFY(probe.waitForRemoval());
    QCOMPARE(boxes.seen, 1);
    QVERIFY(text.contains(QStringLiteral("'alpha'")));
    QVERIFY(!exists(dir.path() + QStringLiteral("/alpha")));
    QVERIFY(exists(dir.path() + QStringLiteral("/zeta/f")));
}

void TestNavigation::deletionRemovesEverythingInsideAndNothingOutside() {
    QTemporaryDir dir, outside;
    fixture::make(outside.path(), {"keep/file=33", "file=44"});
    const QStringList outsideBefore = snapshot(outside.path());
    const QString out = QDir(outside.path()).absolutePath();
    fixture::make(dir.path(), {"f=300", "level/keep/f=700", "level/f=20", "level/victim/f=50",
                               "level/victim/.hidden=10", "level/victim/.cache/x=5",
                               "level/victim/sub/deep/f=100", "level/victim/sub/.h/y=1"});
    fixture::make(dir.path(), {qPrintable("level/victim/to-folder->" + out + "/keep"),
                               qPrintable("level/victim/to-file->" + out + "/file"),
                               qPrintable("level/victim/sub/to-root->" + out)});
    const QString victim = dir.path() + QStringLiteral("/level/victim");
    for (const char* link : {"/to-folder", "/to-file", "/sub/to-root"})
        QVERIFY2(QFileInfo(victim + link).isSymLink(), link);

    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const qint64 rootSize = Core::Instance()->GetTree()->GetTotalSize();
    emit probe.view()->EnterInFolder(QStringLiteral("level"));
    const ShownState before = stateOf(probe);
    const Row* victimRow = findRow(before.rows, QStringLiteral("victim"));
    QVERIFY(victimRow);
    QVERIFY(victimRow->size >= 150);

    QList<Row> rowsWhileAsked;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        rowsWhileAsked = rowsOf(probe.model());
        box->button(QMessageBox::Yes)->click();
    });
    emit probe.view()->DeleteFolder(QStringLiteral("victim"));
    QVERIFY(probe.waitForRemoval());

    QCOMPARE(boxes.seen, 1);                // the confirmation only: no error
    QVERIFY(rowsWhileAsked == before.rows); // nothing marked before the answer
    QVERIFY(!exists(victim));
    QCOMPARE(snapshot(outside.path()), outsideBefore);
    QVERIFY(exists(dir.path() + QStringLiteral("/level/keep/f")));

    // The slice turns grey where it was, with its old size; nothing else moves.
    ShownState after = stateOf(probe);
    const int at = int(findRow(after.rows, QStringLiteral("victim")) - after.rows.data());
    QCOMPARE(after.rows[at].color, grey);
    QCOMPARE(after.rows[at].size, victimRow->size);
    after.rows[at].color = before.rows[at].color;
    COMPARE_STATE(after, before);
    FileSystemEntry* entry = entryAt({"level", "victim"});
    QVERIFY(!entry->isValid());
    QCOMPARE(entry->GetTotalSize(), victimRow->size);
    QCOMPARE(Core::Instance()->GetTree()->GetTotalSize(), rootSize);

    // A deleted folder can no longer be entered.
    emit probe.view()->EnterInFolder(QStringLiteral("victim"));
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("level")}));
}

void TestNavigation::folderReplacedByLinkSinceTheScanIsNotRemoved() {
    QTemporaryDir dir, outside;
    fixture::make(dir.path(), {"victim/f=100", "victim/sub/g=7", "other/f=50"});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));

    // After the scan the folder moves away and a link to it takes its place.
    const QString moved = outside.path() + QStringLiteral("/moved");
    QVERIFY(QDir().rename(dir.path() + QStringLiteral("/victim"), moved));
    QVERIFY(QFile::link(moved, dir.path() + QStringLiteral("/victim")));
    const QStringList movedBefore = snapshot(moved);

    QStringList texts;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        texts << box->text();
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->button(QMessageBox::Ok)->click();
    });
    emit probe.view()->DeleteFolder(QStringLiteral("victim"));
    QVERIFY(probe.waitForRemoval());

    // Refused before anything is touched; the folder is not marked as gone.
    const QString path = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/victim");
    QCOMPARE(boxes.seen, 2);
    QCOMPARE(texts.value(1), QStringLiteral("Could not delete %1: %1 has been replaced by a "
                                            "symbolic link")
                                 .arg(path));
    QCOMPARE(snapshot(moved), movedBefore);
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/victim")).isSymLink());
    QVERIFY(entryAt({"victim"})->isValid());
}

void TestNavigation::folderNamedInInvalidUtf8IsTheOneRemoved() {
    // Qt spells the byte 0xFF as U+FFFD in a path, which is also how the
    // sibling is really named: only the raw bytes reach the right folder.
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray invalid = root + "/bad\xff";
    const QByteArray replacement = root + "/bad\xef\xbf\xbd";
    for (const QByteArray& folder : {invalid, replacement}) {
        QVERIFY(mkdir(folder.constData(), 0755) == 0);
        const int fd = open((folder + "/f").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(ftruncate(fd, folder == invalid ? 100 : 50) == 0);
        close(fd);
    }
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));

    QString name; // the chart's label of the folder named with the invalid byte
    for (const FolderInfo& row : entryAt({})->GetEntrysList())
        if (row.size == 100) name = row.name;
    QVERIFY(!name.isEmpty());

    ModalDriver boxes([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->button(QMessageBox::Ok)->click();
    });
    emit probe.view()->DeleteFolder(name);
    QVERIFY(probe.waitForRemoval());

    QCOMPARE(boxes.seen, 1); // the confirmation, no error
    struct stat st;
    QVERIFY(lstat(invalid.constData(), &st) != 0);
    QVERIFY(lstat((replacement + "/f").constData(), &st) == 0);
    QCOMPARE(st.st_size, 50);
}

void TestNavigation::entryThatCannotBeRemovedStopsTheDeletion() {
    QTemporaryDir dir;
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    fixture::make(dir.path(),
                  {"victim/t0=1", "victim/t1=1", "victim/t2=1", "victim/t3=1", "victim/t4=1",
                   "victim/sub/deep=1", "victim/sub2/x=1", "other/f=50"});
    const QString victim = dir.path() + QStringLiteral("/victim");
    const QStringList files = listingOrder(victim, false);
    QCOMPARE(files.size(), 5);

    // Root may remove anything but an immutable file; anyone else cannot
    // remove entries of a folder without write permission.
    const bool root = geteuid() == 0;
    QString failing;
    if (root) {
        failing = files[2];
        if (!setImmutable(victim + '/' + failing, true))
            QSKIP("this file system allows no immutable files, and root may remove anything else");
    } else {
        failing = files[0];
        QVERIFY(chmod(QFile::encodeName(victim).constData(), 0555) == 0);
    }
    auto restore = qScopeGuard([&] {
        setImmutable(victim + '/' + failing, false);
        chmod(QFile::encodeName(victim).constData(), 0755);
    });

    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const ShownState before = stateOf(probe);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool plainError = false;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        plainError = box->textFormat() == Qt::PlainText;
        box->button(QMessageBox::Ok)->click();
    });
    emit probe.view()->DeleteFolder(QStringLiteral("victim"));
    QVERIFY(probe.waitForRemoval());

    QCOMPARE(boxes.seen, 2); // the question, then one error box
    QCOMPARE(title, QStringLiteral("Error Deleting File or Folder"));
    // The full path of the entry that stayed, and the system's reason.
    QCOMPARE(text, QStringLiteral("Could not delete %1/%2: %3")
                       .arg(QFileInfo(victim).canonicalFilePath(), failing,
                            QString::fromLocal8Bit(strerror(root ? EPERM : EACCES))));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(plainError);

    // Entries before the failing one are gone; it, the rest and the sub-folders stay.
    const qsizetype at = files.indexOf(failing);
    for (qsizetype i = 0; i < files.size(); ++i)
        QVERIFY2(exists(victim + '/' + files[i]) == (i >= at), qPrintable(files[i]));
    QVERIFY(exists(victim + QStringLiteral("/sub/deep")));
    QVERIFY(exists(victim + QStringLiteral("/sub2/x")));

    // Not grey: the folder is counted again, and the chart shows what is left,
    // on the folder the user was on.
    QVERIFY(probe.waitForIdle());
    QCOMPARE(MainWindowProbe::differenceFromFreshScan(), QString());
    QVERIFY(probe.history().isEmpty());
    const ShownState after = stateOf(probe);
    const Row* left = findRow(after.rows, QStringLiteral("victim"));
    QVERIFY(left && left->color != grey);
    QCOMPARE(left->size, entryAt({"victim"})->GetTotalSize());
    QVERIFY(left->size < findRow(before.rows, QStringLiteral("victim"))->size);
}

void TestNavigation::deletingPseudoRowAsksNothing() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    const QStringList disk = snapshot(tree.path());
    ModalDriver boxes([](QWidget* modal) { modal->close(); });
    for (const char* name : {"[[Files]]", "[[Other]]", "nowhere"})
        emit probe.view()->DeleteFolder(QString::fromLatin1(name));
    QTest::qWait(50);
    QCOMPARE(boxes.seen, 0);
    QCOMPARE(snapshot(tree.path()), disk);
}

void TestNavigation::trashFromTheSliceMenuMovesThatFolder() {
    QTemporaryDir dir, data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    fixture::make(dir.path(), {"victim/f=300", "victim/sub/g=20", "other/f=50"});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const ShownState before = stateOf(probe);
    const int at = int(findRow(before.rows, QStringLiteral("victim")) - before.rows.data());

    ModalDriver boxes([](QWidget* modal) { modal->close(); });
    QVERIFY(chooseFromRowMenu(probe.view(), pointOnSlice(probe.view(), at),
                              QStringLiteral("actionTrash")));

    QCOMPARE(boxes.seen, 0); // it can be undone: no question
    QVERIFY(!exists(dir.path() + QStringLiteral("/victim")));
    QCOMPARE(QFileInfo(data.path() + QStringLiteral("/Trash/files/victim/sub/g")).size(), 20);
    QVERIFY(QFile::exists(data.path() + QStringLiteral("/Trash/info/victim.trashinfo")));
    QVERIFY(exists(dir.path() + QStringLiteral("/other/f")));
    // Grey where it was, with its old size, as after Delete.
    ShownState after = stateOf(probe);
    QCOMPARE(after.rows[at].color, grey);
    after.rows[at].color = before.rows[at].color;
    COMPARE_STATE(after, before);
    QVERIFY(!entryAt({"victim"})->isValid());
}

void TestNavigation::folderNamedInInvalidUtf8IsTheOneTrashed() {
    QTemporaryDir dir, data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray invalid = root + "/bad\xff";
    const QByteArray replacement = root + "/bad\xef\xbf\xbd";
    QVERIFY(makeFolder(invalid, 100));
    QVERIFY(makeFolder(replacement, 50));
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    QString name;
    for (const FolderInfo& row : entryAt({})->GetEntrysList())
        if (row.size == 100) name = row.name;
    QVERIFY(!name.isEmpty());

    ModalDriver boxes([](QWidget* modal) { modal->close(); });
    emit probe.view()->TrashFolder(name);

    QCOMPARE(boxes.seen, 0);
    struct stat st;
    QVERIFY(lstat(invalid.constData(), &st) != 0);
    QVERIFY(lstat((QFile::encodeName(data.path()) + "/Trash/files/bad\xff/f").constData(), &st) ==
            0);
    QCOMPARE(st.st_size, 100);
    QVERIFY(lstat((replacement + "/f").constData(), &st) == 0);
    QCOMPARE(st.st_size, 50);
    QVERIFY(!entryAt({name})->isValid());
    QVERIFY(entryAt({QStringLiteral("bad\uFFFD")})->isValid());
}

void TestNavigation::failingTrashMovesNothingAndSaysSo() {
    QTemporaryDir dir, data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    fixture::make(data.path(), {"Trash=1"}); // no trash can be made there
    fixture::make(dir.path(), {"victim/f=300", "other/f=50"});
    const QStringList disk = snapshot(dir.path());
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const ShownState before = stateOf(probe);

    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool plain = false;
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        plain = box->textFormat() == Qt::PlainText;
        box->button(QMessageBox::Ok)->click();
    });
    emit probe.view()->TrashFolder(QStringLiteral("victim"));

    QCOMPARE(boxes.seen, 1);
    QCOMPARE(title, QStringLiteral("Error Moving to Trash"));
    const QString path = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/victim");
    QVERIFY2(
        text.startsWith(QStringLiteral("The folder '%1' was not moved to the trash.\n").arg(path)),
        qPrintable(text));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(plain);
    QCOMPARE(snapshot(dir.path()), disk);
    COMPARE_STATE(stateOf(probe), before); // still coloured
    QVERIFY(entryAt({"victim"})->isValid());
}

void TestNavigation::f5ShowsWhatIsLeftAfterARemovalOutside() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"f=1000", "level/f=20", "level/victim/f=300", "level/victim/sub/g=7",
                               "level/keep/f=50", "other/f=400"});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    QVERIFY(probe.ui().actionRescan->isEnabled());
    emit probe.view()->EnterInFolder(QStringLiteral("level"));
    QVERIFY(QDir(dir.path() + QStringLiteral("/level/victim")).removeRecursively());
    window.show(); // F5 reaches the window's shortcut only when it is active
    QVERIFY(QTest::qWaitForWindowActive(&window));
    probe.view()->setFocus();
    probe.view()->PlaceCursor(QStringLiteral("keep"));

    QSignalSpy replaced(Core::Instance(), &Core::signalSubtreeReplaced);
    QTest::keyClick(&window, Qt::Key_F5);
    QVERIFY(!probe.ui().actionRescan->isEnabled()); // while it runs
    QVERIFY(replaced.wait(10000));
    // The keys act on the chart at once, on the row they were on.
    QTRY_VERIFY(probe.view()->hasFocus());
    QCOMPARE(chartFolderKey(probe.view()->currentIndex()), QStringLiteral("keep"));

    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("level")}));
    QCOMPARE(namesOf(probe.model()), QStringList({"keep", "[[Files]]"}));
    QCOMPARE(PieViewProbe::totalValue(*probe.view()), 70.0);
    QVERIFY(probe.ui().StartButton->isEnabled() && probe.ui().actionRescan->isEnabled());
    QCOMPARE(probe.ui().currentPath->text(), dir.path() + QStringLiteral("/level"));
    // Back shows the root's true numbers.
    emit probe.view()->Back();
    QCOMPARE(PieViewProbe::totalValue(*probe.view()), 1470.0);
    QCOMPARE(entryAt({})->GetTotalFiles(), 4u);
    QCOMPARE(entryAt({})->GetTotalDirs(), 3u);
}

void TestNavigation::f5OnAFolderThatHasGoneShowsTheNearestOneLeft() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"f=10", "level/f=20", "level/sub/deep/f=300", "other/f=400"});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    emit probe.view()->EnterInFolder(QStringLiteral("level"));
    emit probe.view()->EnterInFolder(QStringLiteral("sub"));
    emit probe.view()->EnterInFolder(QStringLiteral("deep"));
    QCOMPARE(probe.history().size(), 3);
    QVERIFY(QDir(dir.path() + QStringLiteral("/level/sub")).removeRecursively());

    QStringList said;
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) said << box->text();
        modal->close();
    });
    QSignalSpy replaced(Core::Instance(), &Core::signalSubtreeReplaced);
    probe.ui().actionRescan->trigger();
    QVERIFY(replaced.wait(10000));
    QTRY_COMPARE(said,
                 QStringList({QStringLiteral("%1 no longer exists; showing %2.")
                                  .arg(dir.path() + "/level/sub/deep", dir.path() + "/level")}));
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("level")}));
    QCOMPARE(namesOf(probe.model()), QStringList({"[[Files]]"}));
    QCOMPARE(probe.currentFolder(), dir.path() + QStringLiteral("/level"));
    QCOMPARE(entryAt({})->GetTotalSize(), 430);

    // A folder that is still there is rescanned without a word; once the
    // scanned folder itself has gone, nothing starts and the box says so.
    probe.ui().actionRescan->trigger();
    QVERIFY(replaced.wait(10000));
    QVERIFY(probe.waitForIdle());
    QCOMPARE(said.size(), 1);
    const QString root = dir.path();
    QVERIFY(dir.remove());
    probe.ui().actionRescan->trigger();
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.last(), QStringLiteral("The folder %1 no longer exists.").arg(root));
    QVERIFY(probe.ui().StartButton->isEnabled());
    QCOMPARE(probe.currentFolder(), root + QStringLiteral("/level"));
}

void TestNavigation::scanStartedFromTheKeyboardLeavesTheChartFocused() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"f=10", "a/f=20", "b/f=300"});
    MainWindow window;
    MainWindowProbe probe(window);
    window.ChooseFolder(dir.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    probe.ui().StartButton->setFocus();
    QSignalSpy finished(Core::Instance(), &Core::signalReloadTree);
    QTest::keyClick(probe.ui().StartButton, Qt::Key_Space);
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(probe.view()->hasFocus());
    // Enter goes into the current row at once.
    QTest::keyClick(probe.view(), Qt::Key_Return);
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("b")}));
}

// The folder dialog cannot list a name that is not UTF-8; typed in bash's
// $'...' form, or dropped as a file URL, it is chosen and scanned by its bytes,
// not its look-alike named with U+FFFD.
void TestNavigation::folderNamedInInvalidUtf8IsChosenByTypingOrDropping() {
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray invalid = root + "/bad\xff";
    const QByteArray replacement = root + "/bad\xef\xbf\xbd";
    for (const QByteArray& folder : {invalid, invalid + "/inner", replacement})
        QVERIFY(makeFolder(folder, 10));
    MainWindow window;
    MainWindowProbe probe(window);
    auto scanChosen = [&] {
        QSignalSpy finished(Core::Instance(), &Core::signalReloadTree);
        probe.ui().StartButton->click();
        return finished.wait(10000) && Core::Instance()->GetTree()->GetNativePath() == invalid &&
               namesOf(probe.model()) == QStringList({"inner", "[[Files]]"});
    };

    bool chooseWasOn = false;
    ModalDriver dialogs([&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(edit && buttons);
        edit->setText(QStringLiteral("$'%1/bad\\xff'").arg(dir.path()));
        chooseWasOn = buttons->button(QDialogButtonBox::Open)->isEnabled();
        buttons->button(QDialogButtonBox::Open)->click();
    });
    probe.ui().DirectoryLinkButton->click();
    QCOMPARE(dialogs.seen, 1);
    QVERIFY(chooseWasOn);
    QVERIFY(scanChosen());

    // Dropped: the URL's percent escapes give the bytes back. A file is no folder.
    window.ChooseFolder(dir.path());
    auto drop = [&](const QByteArray& path) {
        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &dropped);
        return true;
    };
    QVERIFY(!drop(invalid + "/f"));
    QVERIFY(drop(invalid));
    QVERIFY(scanChosen());
}

int main(int argc, char** argv) {
    return runIsolated<TestNavigation>(argc, argv);
}

#include "test_navigation.moc"
