// The chart for keyboard users: the keys that navigate, trash, delete and copy,
// driven on the real window over a real folder tree, and the row menu that
// the menu key opens at the current row.

#include "chart_roles.h"
#include "disk_state.h"
#include "file_system_entry.h"
#include "fixture_tree.h"
#include "largest_files_dialog.h"
#include "main_window_probe.h"
#include "pie_view_fixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace window_test;

namespace {

// The folder a chart row stands for, or the row's label for a pseudo row.
QString nameOfCurrent(PieView* view) {
    // The current index may sit on a slice column, so the label is read from its column-0 sibling;
    // no current row gives the marker "(none)", which fails any comparison with a real label.
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) return QStringLiteral("(none)");
    return current.siblingAtColumn(0).data().toString();
}

} // namespace

// Slots run in the order declared, and they share one folder tree. keysOnTheWindow moves "big" to
// the trash for good. tabReachesTheChart then expects "a&b" as the first drawn row, so it relies
// on running after it.
class TestChartKeys : public QObject {
    Q_OBJECT

    // Root rows, largest first: "big" (3100), "a&b" (1000), the files row (500).
    // The first test moves "big" to the trash; the others need only "a&b".
    QTemporaryDir tree;
    // Pointing XDG_DATA_HOME here puts the home trash at trash.path()/Trash, where the freedesktop
    // layout keeps moved items under Trash/files/<name>.
    QTemporaryDir trash; // XDG_DATA_HOME: the home trash goes here

private slots:
    void initTestCase();
    void keysOnTheWindow();
    void tabReachesTheChart();
    void menuKeyOpensTheCurrentRowsMenu_data();
    void menuKeyOpensTheCurrentRowsMenu();
    void menuShowsTheKeysAndCopyPath();
    void copiedPathReadsBackToTheSameBytes();
};

void TestChartKeys::initTestCase() {
    // This is set before any window is made, so every trash move in this run lands in the
    // temporary folder. Sizes in the tree: big = 3000 + 100 = 3100, a&b = 1000, and the files row
    // = 500.
    qputenv("XDG_DATA_HOME", QFile::encodeName(trash.path()));
    fixture::make(tree.path(), {"big/inner/f=3000", "big/f=100", "a&b/f=1000", "loose=500"});
}

void TestChartKeys::keysOnTheWindow() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    PieView* view = probe.view();
    const QString root = QDir(tree.path()).absolutePath();
    // The disk snapshot taken before any key is the baseline that every step compares against.
    const QStringList disk = disk::snapshot(tree.path());
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A sentinel text tells a step that must not copy apart from one that copied.
    clipboard->setText(QStringLiteral("untouched"));

    // Every confirmation is answered Cancel; the test counts them.
    ModalDriver boxes([](QWidget* modal) {
        // A message box with a Cancel button is cancelled, and any other modal is closed, so no
        // step can hang on a question. boxes.seen counts each one.
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->button(QMessageBox::Cancel))
            box->button(QMessageBox::Cancel)->click();
        else
            modal->close();
    });
    view->setFocus();
    view->PlaceCursor(QString());

    // Enter on the files row lists the folder's own files beside the chart,
    // which stays where it was.
    QTest::keyClick(view, Qt::Key_End);
    // Return on the files row opens a largest-files list instead of going in, so history stays
    // empty and the cursor stays put.
    QTest::keyClick(view, Qt::Key_Return);
    const QList<LargestFilesDialog*> lists = window.findChildren<LargestFilesDialog*>();
    QCOMPARE(lists.size(), 1);
    QCOMPARE(probe.history(), QVector<QString>());
    QCOMPARE(nameOfCurrent(view), QStringLiteral("[[Files]]"));
    // The list is deleted so no second dialog lingers, and the view takes the focus back before
    // the table of keys.
    delete lists.first();
    view->setFocus();

    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QVector<QString> history; // after the key
        const char* current;      // the current row's label after the key
        int boxes;                // confirmations seen so far
        // "" means the clipboard must still read "untouched". Any other value is appended to root,
        // so "/a&b" expects root + "/a&b".
        const char* clipboard;    // plain text, below the root; "" = untouched
        bool bigTrashed;          // "big" has gone from the tree into the trash
    };
    // Steps build on one another. Enter on "a&b" lands on its files row because the folder holds
    // only a file. Backspace and Alt+Up return the cursor to the folder they left. Only
    // Shift+Delete asks a question, so boxes stays at 1 after the plain Delete trashes "big".
    const Step steps[] = {
        {"End: the files row", Qt::Key_End, {}, {}, "[[Files]]", 0, "", false},
        {"Ctrl+C on the files row: nothing",
         Qt::Key_C,
         Qt::ControlModifier,
         {},
         "[[Files]]",
         0,
         "",
         false},
        {"Delete on the files row: nothing", Qt::Key_Delete, {}, {}, "[[Files]]", 0, "", false},
        {"Shift+Delete on the files row: no question",
         Qt::Key_Delete,
         Qt::ShiftModifier,
         {},
         "[[Files]]",
         0,
         "",
         false},
        {"Home: the largest row", Qt::Key_Home, {}, {}, "big", 0, "", false},
        {"Down", Qt::Key_Down, {}, {}, "a&b", 0, "", false},
        {"Ctrl+C copies its path", Qt::Key_C, Qt::ControlModifier, {}, "a&b", 0, "/a&b", false},
        {"Enter goes in", Qt::Key_Enter, {}, {"a&b"}, "[[Files]]", 0, "/a&b", false},
        {"Backspace comes back to it", Qt::Key_Backspace, {}, {}, "a&b", 0, "/a&b", false},
        {"Up", Qt::Key_Up, {}, {}, "big", 0, "/a&b", false},
        {"Return goes in", Qt::Key_Return, {}, {"big"}, "inner", 0, "/a&b", false},
        {"Alt+Up comes back", Qt::Key_Up, Qt::AltModifier, {}, "big", 0, "/a&b", false},
        {"Alt+Up at the root stays", Qt::Key_Up, Qt::AltModifier, {}, "big", 0, "/a&b", false},
        {"Shift+Delete asks; Cancel",
         Qt::Key_Delete,
         Qt::ShiftModifier,
         {},
         "big",
         1,
         "/a&b",
         false},
        {"PageDown: the last row", Qt::Key_PageDown, {}, {}, "[[Files]]", 1, "/a&b", false},
        {"PageUp: the first row", Qt::Key_PageUp, {}, {}, "big", 1, "/a&b", false},
        {"Delete: into the trash, no question", Qt::Key_Delete, {}, {}, "big", 1, "/a&b", true},
        {"Enter on the trashed folder: nothing", Qt::Key_Return, {}, {}, "big", 1, "/a&b", true},
    };
    // The snapshot without "big" keeps every line except those whose path starts with "/big"
    // followed by '/' or ':'. For example, "/big/inner/f…" is dropped, while "/a&b/f…" and any
    // "/bigger…" line would stay.
    const QStringList withoutBig = disk.filter(QRegularExpression(QStringLiteral("^/(?!big[/:])")));
    for (const Step& step : steps) {
        QTest::keyClick(view, step.key, step.modifiers);
        // A short wait lets queued work from the key run before the checks.
        QTest::qWait(20);
        QCOMPARE(probe.history(), step.history);
        QCOMPARE(nameOfCurrent(view), QString::fromUtf8(step.current));
        QCOMPARE(boxes.seen, step.boxes);
        const QString copied = QString::fromUtf8(step.clipboard);
        QCOMPARE(clipboard->text(), copied.isEmpty() ? QStringLiteral("untouched") : root + copied);
        QCOMPARE(disk::snapshot(tree.path()), step.bigTrashed ? withoutBig : disk);
        // The trashed tree must appear under Trash/files exactly when the step says "big" is gone,
        // and never before.
        QCOMPARE(disk::exists(trash.path() + QStringLiteral("/Trash/files/big/inner/f")),
                 step.bigTrashed);
        QCOMPARE(Core::Instance()->GetEntry({QStringLiteral("big")})->isValid(), !step.bigTrashed);
    }

    // The file URL carries the path's bytes, '&' and all, percent-encoded.
    const QByteArray expected =
        "file://" + QFile::encodeName(root).toPercentEncoding("/") + "/a%26b\r\n";
    // A uri-list line ends in CRLF. The root's bytes are percent-encoded with '/' kept, and '&'
    // becomes %26.
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("text/uri-list")), expected);
    const QList<QUrl> urls = clipboard->mimeData()->urls();
    QCOMPARE(urls.size(), 1);
    // Decoding the URL gives back the literal '&', so the path survives the round trip.
    QCOMPARE(urls.first().toLocalFile(), root + "/a&b");
}

void TestChartKeys::tabReachesTheChart() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(tree.path()));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    probe.ui().DirectoryLinkButton->setFocus(Qt::TabFocusReason);
    // Up to six Tabs are sent, each to whichever widget holds focus at that moment, stopping as
    // soon as the chart has it.
    for (int i = 0; i < 6 && !probe.view()->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(probe.view()->hasFocus());
    // Arriving by Tab, the first drawn row is the current one, ready for Enter.
    QCOMPARE(nameOfCurrent(probe.view()), QStringLiteral("a&b"));
    QTest::keyClick(probe.view(), Qt::Key_Return);
    QCOMPARE(probe.history(), QVector<QString>{QStringLiteral("a&b")});
}

void TestChartKeys::menuKeyOpensTheCurrentRowsMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("opens");
    // Rows in the fixture below: 0 alpha, 1 the files pseudo row, 2 beta. A menu opens for folder
    // rows only, and only by the menu key or Shift+F10.
    QTest::newRow("menu key, folder") << int(Qt::Key_Menu) << 0 << 2 << true;
    QTest::newRow("Shift+F10, folder") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << 0 << true;
    QTest::newRow("menu key, files row") << int(Qt::Key_Menu) << 0 << 1 << false;
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << 0 << 0 << false;
}

void TestChartKeys::menuKeyOpensTheCurrentRowsMenu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    QFETCH(bool, opens);
    ShownChart c({chart::row("alpha", 2000, Qt::red),
                  chart::pseudo(ChartRowKind::FilesInFolder, 1000, Qt::green),
                  chart::row("beta", 500, Qt::blue)});
    c.view.setCurrentIndex(c.cell(row, 1)); // a slice: the menu still goes to the legend line
    QSignalSpy copies(&c.view, &PieView::CopyPath);
    QPoint at;
    bool looked = false;
    QMenu* menu = nullptr;
    // The timer is armed before the key is sent, so it fires even if the key's handling waits in a
    // popup loop. It picks Copy Path and presses Return, which closes the menu. With no popup it
    // only sets looked, so the wait below ends.
    QTimer::singleShot(50, [&] {
        looked = true;
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        at = menu->pos();
        menu->setActiveAction(c.view.findChild<QAction*>(QStringLiteral("actionCopyPath")));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(&c.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(QTest::qWaitFor([&] { return looked; }));
    QCOMPARE(menu != nullptr, opens);
    if (!opens) {
        QCOMPARE(copies.count(), 0);
        return;
    }
    // Below the row's legend line, past its size text.
    const QRect line = c.view.visualRect(c.cell(row, 0));
    // The menu's top-left is the legend line's bottom-left moved 40 px right. For example, a line
    // whose bottom-left is (10, 30) puts the menu at viewport (50, 30), mapped to global
    // coordinates.
    QCOMPARE(at, c.view.viewport()->mapToGlobal(line.bottomLeft() + QPoint(40, 0)));
    QCOMPARE(copies.count(), 1);
    // Copy Path is emitted with the column-0 data of the row the menu was opened for, not of the
    // slice cell that is current.
    QCOMPARE(copies.at(0).at(0).toString(), c.cell(row, 0).data().toString());
}

void TestChartKeys::menuShowsTheKeysAndCopyPath() {
    struct Item {
        const char* name;
        const char* english;
        const char* russian;
        QKeySequence keys;
    };
    const Item items[] = {
        {"actionShow", "&Show", "&Показать", {}},
        {"actionOpen", "&Open", "&Открыть", {}},
        {"actionTrash", "Move to &Trash", "В &корзину", QKeySequence(Qt::Key_Delete)},
        {"actionDelete", "&Delete", "&Удалить", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {"actionCopyPath", "Copy &Path", "Копировать пу&ть", QKeySequence(Qt::CTRL | Qt::Key_C)},
    };
    QTranslator russian;
    // The catalogue is read from the build folder.
    QVERIFY(russian.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    for (bool inRussian : {false, true}) {
        if (inRussian) QCoreApplication::installTranslator(&russian);
        // A fresh view is made in each round after the translator is set, so its action texts are
        // read in that round's language.
        PieView view;
        QSet<QChar> mnemonics;
        for (const Item& item : items) {
            auto* action = view.findChild<QAction*>(QString::fromLatin1(item.name));
            QVERIFY(action);
            const QString text = QString::fromUtf8(inRussian ? item.russian : item.english);
            QCOMPARE(action->text(), text);
            QCOMPARE(action->shortcut(), item.keys);
            // WidgetShortcut keeps Delete, Shift+Delete and Ctrl+C acting only while the view
            // itself has focus.
            QCOMPARE(action->shortcutContext(), Qt::WidgetShortcut);
            // The mnemonic is the lowercased character after '&': "Move to &Trash" gives 't' and
            // "Copy &Path" gives 'p'. No two actions may share one within a language.
            const QChar mnemonic = text.at(text.indexOf('&') + 1).toLower();
            QVERIFY2(!mnemonics.contains(mnemonic), qPrintable(text));
            mnemonics.insert(mnemonic);
        }
        // Removing a translator that was never installed returns false and changes nothing, so the
        // English round needs no guard.
        QCoreApplication::removeTranslator(&russian);
    }
}

int main(int argc, char** argv) {
    return runIsolated<TestChartKeys>(argc, argv);
}

// The text a shell reads back as the folder's exact path, whatever its bytes.
void TestChartKeys::copiedPathReadsBackToTheSameBytes() {
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    struct Case {
        QByteArray name;
        QByteArray shown; // the clipboard's text after the root's path
    };
    const Case cases[] = {
        {"plain \xd0\xbf\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 $x", ""}, // readable: as it is
        {"bad\xff\xfename", "bad\\xff\\xfename"},
        {"line\nbreak\ttab", "line\\nbreak\\ttab"},
        {"mixed \xd0\xbf\xff 'it's' \\ \x7f", "mixed \xd0\xbf\\xff \\'it\\'s\\' \\\\ \\x7f"},
    };
    for (const Case& c : cases) {
        // All cases sit under one root, so a single scan charts every folder.
        QVERIFY(disk::makeFolder(root + '/' + c.name, 10));
    }
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    QClipboard* clipboard = QGuiApplication::clipboard();

    for (const Case& c : cases) {
        QString key; // the chart's key of the folder with these bytes
        // Rows are matched by native path bytes, not by label, because a folder with unreadable
        // bytes has no label equal to its name. Rows without a key return null and are skipped.
        for (int r = 0; r < probe.model()->rowCount(); ++r) {
            const QString candidate = chartFolderKey(probe.model()->index(r, 0));
            if (!candidate.isNull() &&
                Core::Instance()->GetEntry({candidate})->GetNativePath() == root + '/' + c.name)
                key = candidate;
        }
        QVERIFY2(!key.isEmpty(), c.name.constData());
        // The signal is emitted directly, as the menu's Copy Path would emit it.
        emit probe.view()->CopyPath(key);
        const QString text = clipboard->text();
        // Readable names are copied as raw bytes. Others use bash $'…' quoting with escapes, so
        // "line\nbreak\ttab" is expected as $'<root>/line\nbreak\ttab' with literal backslashes.
        const QByteArray expected =
            c.shown.isEmpty() ? root + '/' + c.name : "$'" + root + '/' + c.shown + "'";
        QCOMPARE(text.toUtf8(), expected);
        // bash itself reads the text back as the very bytes.
        QProcess shell;
        // Readable text is wrapped in single quotes so "$x" is not expanded. Escaped text already
        // quotes itself. printf %s prints exactly those bytes with no newline.
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("printf %s ") +
                         (c.shown.isEmpty() ? QStringLiteral("'") + text + "'" : text)});
        QVERIFY(shell.waitForFinished(10000));
        // bash's output must equal the folder's bytes exactly, which proves the copied text names
        // the same path.
        QCOMPARE(shell.readAllStandardOutput(), root + '/' + c.name);
        // The file URL keeps the bytes too.
        QCOMPARE(clipboard->mimeData()->data(QStringLiteral("text/uri-list")),
                 "file://" + (root + '/' + c.name).toPercentEncoding("/") + "\r\n");
    }
}

#include "test_chart_keys.moc"
