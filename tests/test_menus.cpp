// The window's menus: Exit, the language switch, Help and About, and the end
// of the program while a scan runs.

#include "command_line.h"
#include "fixture_tree.h"
#include "main_window_probe.h"
#include "vendrial_version.h"

#include <QAbstractButton>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

using namespace window_test;

namespace {

// When this variable is set, main runs runChild instead of the tests; its value is the mode, one
// of "exit", "close" or "gone", and the parent compares the report printed for each.
const char* childVariable = "VENDRIAL_MENU_CHILD"; // what the child process does
const char* treeVariable = "VENDRIAL_MENU_TREE";   // the folder it scans

// Looks the text up under the "MainWindow" context of the installed translators; with no catalogue
// holding it, Qt returns the source text itself, which lets a test tell whether a piece was
// translated.
QString mainWindowText(const char* source) {
    return QCoreApplication::translate("MainWindow", source);
}

// Runs the event loop until `ms` pass; returns 7 then, or what ended it sooner.
int runEventLoop(int ms) {
    QEventLoop loop;
    // The timer is parented to the loop, so it cannot fire after the loop is gone; 7 marks "time
    // ran out", and any other value means something else exited this loop first, such as a request
    // for the application to exit.
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(7); });
    return loop.exec();
}

// A folder big enough that a scan of it is still running a moment after Start.
void makeBigTree(const QString& root) {
    // 60 × 40 leaf folders plus their 60 parents give 2460 folders to walk, so the scan cannot
    // finish in the instant between clicking Start and the exit or close that follows it.
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 40; ++j)
            QDir().mkpath(root + QStringLiteral("/d%1/e%2").arg(i).arg(j));
    fixture::make(root, {"d0/f=100"});
}

// Every part must hold: the folder button and Start enabled, Cancel hidden and the view enabled;
// the child reads this inside the terminate handler to see that the window went back to idle.
bool isIdle(MainWindowProbe& probe) {
    Ui_MainWindow& ui = probe.ui();
    return ui.DirectoryLinkButton->isEnabled() && ui.StartButton->isEnabled() &&
           ui.CancelButton->isHidden() && probe.view()->isEnabled();
}

// The mirror of isIdle, except that the folder button is not checked; the child reads it right
// after clicking Start, and the report's "scanning=1" rests on it.
bool isScanning(MainWindowProbe& probe) {
    Ui_MainWindow& ui = probe.ui();
    return !ui.StartButton->isEnabled() && !ui.CancelButton->isHidden() &&
           !probe.view()->isEnabled();
}

// The child process: starts a scan in a shown window and ends the program
// while it runs, as the mode says. Prints what it saw; returns the exit code.
int runChild(int argc, char** argv) {
    // Read before QApplication is built; the parent sets it together with the folder to scan and
    // the temporary config directory.
    const QByteArray mode = qgetenv(childVariable);
    QApplication app(argc, argv);
    // With an application and organization name set, QSettings has a place to store; the parent
    // points XDG_CONFIG_HOME at a temporary folder, so nothing the child stores reaches the real
    // settings.
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    // Always overwritten by app.exec's result; the report for every mode expects exec=0.
    int code = -100;
    // These are captured by reference in the handlers below and printed only after the window has
    // been destroyed.
    bool scanning = false, idleWhenTerminated = false, finished = false;
    int terminated = 0;
    {
        // Scoped to the block so the window and probe are destroyed before the report is printed,
        // which lets the report reflect the whole teardown.
        MainWindow window(nullptr);
        MainWindowProbe probe(window);
        window.show();
        // Connected after the window: runs once the window has handled the end.
        QObject::connect(Core::Instance(), &Core::signalTerminateThread, [&] {
            // A count rather than a flag, so the report would show a second terminate signal as
            // terminated=2.
            ++terminated;
            idleWhenTerminated = isIdle(probe);
        });
        // A reload of the tree means the scan reached its end; each mode expects finished=0, which
        // proves the scan was still running when the program ended.
        QObject::connect(Core::Instance(), &Core::signalReloadTree, [&] { finished = true; });
        // A zero-delay timer runs only once app.exec has started, so the window is shown and the
        // event loop is live when the scan starts; with the window as context, it is dropped if
        // the window goes first.
        QTimer::singleShot(0, &window, [&] {
            window.ChooseFolder(qEnvironmentVariable(treeVariable));
            probe.ui().StartButton->click();
            // Checked synchronously, right after the click, before any event could let the scan
            // finish.
            scanning = isScanning(probe);
            // Only "exit" uses the menu; "close" and "gone" both close the window and differ only
            // in whether CancelScan is called after the loop.
            if (mode == "exit")
                probe.ui().actionExit_2->trigger();
            else
                window.close(); // the title bar's close button
        });
        // Returns after the Exit action, or after the last window closes, since QApplication quits
        // on the last window closed by default.
        code = app.exec();
        // As start-up does after its event loop: a scan left running is stopped.
        if (mode == "close") Core::Instance()->CancelScan();
    }
    // This exact text is what endingTheProgramDuringAScan compares against the report column,
    // after trimming the line feed.
    std::printf("scanning=%d finished=%d terminated=%d idle=%d exec=%d\n", int(scanning),
                int(finished), terminated, int(idleWhenTerminated), code);
    // Flushed here because piped stdout is buffered; if the teardown of statics after return went
    // wrong, the report would otherwise be lost with the buffer.
    std::fflush(stdout);
    // "window gone" returns with the worker still running: the controller,
    // torn down with the program's statics, must stop it.
    return code;
}

} // namespace

// Each test function starts from init: both catalogues present in the working directory and the
// stored language set to "eng".
class TestMenus : public QObject {
    Q_OBJECT

    QTemporaryDir tree;    // shows a files row and an other row
    QTemporaryDir bigTree; // still being scanned a moment after Start
    // The window finds eng.qm and rus.qm by relative name, so they are looked for here, and tests
    // may delete them to simulate a missing catalogue.
    QTemporaryDir workDir; // the working directory, holding the catalogues
    // Saved in initTestCase and restored in cleanupTestCase, so the process leaves the working
    // directory as it found it.
    QString previousDir;

    // Copies each catalogue back from the build directory only when it is missing, so a test that
    // deleted one does not affect the next.
    void restoreCatalogues() {
        for (const char* name : {"eng.qm", "rus.qm"}) {
            const QString copy = workDir.filePath(QString::fromLatin1(name));
            if (!QFile::exists(copy))
                QVERIFY(QFile::copy(QStringLiteral(VENDRIAL_BUILD_DIR "/") + name, copy));
        }
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void endingTheProgramDuringAScan_data();
    void endingTheProgramDuringAScan();
    void languageSwitchRelabelsEverythingAndIsStored();
    void missingCatalogueStoresNothing();
    void helpOpensThePageOfTheStoredLanguage_data();
    void helpOpensThePageOfTheStoredLanguage();
    void helpWithoutABrowserSaysSo();
    void helpPagesNameEverySettingAndOption();
    void languageChoicesOpenNoHelpNorAbout();
    void otherActionsAreIgnored();
    void aboutShowsItsPiecesInOrder_data();
    void aboutShowsItsPiecesInOrder();
};

// The small tree's many one-file folders produce the "[[Files]] [[Other]]" rows that the language
// test reads back in both languages.
void TestMenus::initTestCase() {
    fixture::make(tree.path(), {"f=4000", "big/f=3100", "a/f=1000", "b/f=1000", "c/f=1000",
                                "d/f=1000", "e/f=1000", "f/f=1000", "g/f=1000", "h/f=1000"});
    makeBigTree(bigTree.path());
    previousDir = QDir::currentPath();
    // Must come after the trees are made and before any window exists, since the catalogues are
    // then found by relative name in workDir.
    QVERIFY(QDir::setCurrent(workDir.path()));
}

// Runs before each test function and before each row of a data-driven one, so a language left as
// Russian or a deleted catalogue never carries over.
void TestMenus::init() {
    restoreCatalogues();
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("eng"));
}

void TestMenus::cleanupTestCase() {
    QDir::setCurrent(previousDir);
}

// All three modes see the scan running and not finished; only "gone" never gets a terminate signal
// and never passes through idle, yet it must still end with exit code 0 and without the
// running-thread warning.
void TestMenus::endingTheProgramDuringAScan_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("report");
    // Exit cancels the scan (the window passes through idle) and ends with 0.
    QTest::newRow("File, Exit") << "exit"
                                << "scanning=1 finished=0 terminated=1 idle=1 exec=0";
    // Closing the window ends the event loop; the scan is stopped afterwards.
    QTest::newRow("window closed") << "close"
                                   << "scanning=1 finished=0 terminated=1 idle=1 exec=0";
    // Nobody stops the scan: the worker is still running when main returns.
    QTest::newRow("window gone, scan left running")
        << "gone"
        << "scanning=1 finished=0 terminated=0 idle=0 exec=0";
}

void TestMenus::endingTheProgramDuringAScan() {
    QFETCH(QString, mode);
    QFETCH(QString, report);
    // A fresh config directory per row, so what one child stores cannot change what the next one
    // reads.
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The offscreen platform lets the child show its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The same test binary is started again with this variable set, so main dispatches to runChild
    // with the row's mode.
    env.insert(QString::fromLatin1(childVariable), mode);
    env.insert(QString::fromLatin1(treeVariable), bigTree.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // 30 seconds bounds a child that never quits; a timeout fails here before any output is read.
    QVERIFY(child.waitForFinished(30000));
    const QByteArray errors = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit); // no crash on the way out
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), report);
    // Qt prints this warning when a QThread object is destroyed while its thread still runs; the
    // child's whole stderr is passed as the failure message.
    QVERIFY2(!errors.contains("QThread: Destroyed while thread"), errors.constData());
}

void TestMenus::languageSwitchRelabelsEverythingAndIsStored() {
    QVERIFY(QFile::exists(QStringLiteral("rus.qm"))); // from the working directory
    auto window = std::make_unique<MainWindow>();
    MainWindowProbe probe(*window);
    QVERIFY(probe.scan(tree.path()));
    Ui_MainWindow& ui = probe.ui();
    PieView* view = probe.view();
    // Finds the view's context actions by object name, because they belong to the view rather than
    // to the generated ui.
    auto viewAction = [view](const char* name) {
        return view->findChild<QAction*>(QString::fromLatin1(name))->text();
    };

    // One label: how to read it now, and what it must say in each language.
    struct Text {
        std::function<QString()> shown;
        QString english, russian;
    };
    // The last entry takes its English expectation from the model as it is before the switch; the
    // comparison that follows pins that value to "[[Files]] [[Other]]".
    const QList<Text> texts = {
        {[&] { return window->windowTitle(); }, "Vendrial", "Vendrial"},
        {[&] { return ui.StartButton->text(); }, "Start", "Запуск"},
        {[&] { return ui.CancelButton->text(); }, "Cancel", "Отмена"},
        {[&] { return ui.menuFile->title(); }, "File", "Файл"},
        {[&] { return ui.menuHelp->title(); }, "Help", "Справка"},
        {[&] { return ui.menuView->title(); }, "&View", "&Вид"},
        {[&] { return ui.actionRescan->text(); }, "&Rescan", "&Обновить"},
        {[&] { return ui.actionUnreadableFolders->text(); }, "&Unreadable Folders...",
         "&Недоступные папки..."},
        {[&] { return ui.menuLanguage->title(); }, "Language", "Language"},
        {[&] { return ui.actionExit->text(); }, "Exit", "Выход"},
        {[&] { return ui.actionExit_2->text(); }, "Exit", "Выход"},
        {[&] { return ui.actionHelp->text(); }, "Help...", "Справка..."},
        {[&] { return ui.actionAbout->text(); }, "About", "О программе"},
        {[&] { return ui.actionEnglish->text(); }, "English", "English"},
        {[&] { return ui.actionRussian->text(); }, "Русский", "Русский"},
        {[&] { return viewAction("actionShow"); }, "&Show", "&Показать"},
        {[&] { return viewAction("actionOpen"); }, "&Open", "&Открыть"},
        {[&] { return viewAction("actionTrash"); }, "Move to &Trash", "В &корзину"},
        {[&] { return viewAction("actionDelete"); }, "&Delete", "&Удалить"},
        {[&] { return namesOf(probe.model()).filter("[[").join(' '); },
         namesOf(probe.model()).filter("[[").join(' '), "[[Файлы]] [[Остальное]]"},
    };
    QCOMPARE(texts.last().english, QStringLiteral("[[Files]] [[Other]]"));
    // Runs every getter and compares it with the column for the chosen language.
    auto speaks = [&](bool russian) {
        for (const Text& t : texts)
            QCOMPARE(t.shown(), russian ? t.russian : t.english);
    };
    auto stored = [] { return QSettings().value(QStringLiteral("language")).toString(); };
    // Qt's own texts: the deletion question's buttons, answered Cancel.
    auto questionButtons = [&] {
        QStringList buttons;
        ModalDriver boxes([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::Cancel)->click();
        });
        emit view->DeleteFolder(QStringLiteral("a"));
        buttons.sort();
        return buttons;
    };

    // The choice is stored at once as "ru", while the relabeling may come later, which is why the
    // labels are checked with QTRY_COMPARE.
    ui.actionRussian->trigger();
    QCOMPARE(stored(), QStringLiteral("ru"));
    QTRY_COMPARE(ui.StartButton->text(), QStringLiteral("Запуск"));
    speaks(true);
    QCOMPARE(questionButtons(), QStringList({"&Да", "Отмена"}));
    // Numbers are grouped as Russian groups them, whatever the system's locale.
    QCOMPARE(QLocale().toString(5872), QStringLiteral("5\u00a0872"));
    // The view holds its own locale, so it is checked apart from the default one.
    QCOMPARE(view->locale().toString(60000), QStringLiteral("60\u00a0000"));

    ui.actionEnglish->trigger();
    QCOMPARE(stored(), QStringLiteral("eng"));
    QTRY_COMPARE(ui.StartButton->text(), QStringLiteral("Start"));
    speaks(false);
    QCOMPARE(questionButtons(), QStringList({"&Yes", "Cancel"}));
    QCOMPARE(QLocale().toString(5872), QStringLiteral("5,872"));

    // The stored choice brings Russian back at the next start.
    ui.actionRussian->trigger();
    QTRY_COMPARE(ui.StartButton->text(), QStringLiteral("Запуск"));
    // The first window is destroyed before the next is built, so the Russian labels on the new one
    // can only come from the stored choice.
    window.reset();
    MainWindow next;
    QTRY_COMPARE(MainWindowProbe(next).ui().StartButton->text(), QStringLiteral("Запуск"));
}

void TestMenus::missingCatalogueStoresNothing() {
    MainWindow window;
    MainWindowProbe probe(window);
    Ui_MainWindow& ui = probe.ui();
    auto stored = [] { return QSettings().value(QStringLiteral("language")).toString(); };

    QStringList said;
    // Records the text of every message box and closes any modal, so a box that appears does not
    // block the test.
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) said << box->text();
        modal->close();
    });

    // No Russian catalogue: nothing changes, nothing is stored, and the box says why.
    QVERIFY(QFile::remove(QStringLiteral("rus.qm")));
    ui.actionRussian->trigger();
    // A short wait gives any deferred relabeling a chance to happen, so the unchanged "Start"
    // below is not just early.
    QTest::qWait(20);
    QCOMPARE(ui.StartButton->text(), QStringLiteral("Start"));
    QCOMPARE(stored(), QStringLiteral("eng"));
    // Exactly one box, naming the missing file by its catalogue name.
    QCOMPARE(said, QStringList({"The language file rus.qm was not found."}));

    // Russian shown, then English chosen without its catalogue: the texts fall
    // back to English, but the stored choice stays Russian.
    restoreCatalogues();
    ui.actionRussian->trigger();
    QTRY_COMPARE(ui.StartButton->text(), QStringLiteral("Запуск"));
    QVERIFY(QFile::remove(QStringLiteral("eng.qm")));
    ui.actionEnglish->trigger();
    // Without eng.qm, the labels fall back to the source texts in the code, which are English.
    QTRY_COMPARE(ui.StartButton->text(), QStringLiteral("Start"));
    QCOMPARE(ui.menuFile->title(), QStringLiteral("File"));
    QCOMPARE(stored(), QStringLiteral("ru"));
    // The first box from the failed Russian switch and this one; no others appeared.
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.last(), QStringLiteral("The language file eng.qm was not found."));
}

// Only the exact value "ru" selects the Russian page; other case, a region suffix or no stored
// value at all give Help.htm.
void TestMenus::helpOpensThePageOfTheStoredLanguage_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("page");
    QTest::newRow("ru") << QVariant("ru") << "Help_ru.htm";
    QTest::newRow("eng") << QVariant("eng") << "Help.htm";
    QTest::newRow("never chosen") << QVariant() << "Help.htm";
    QTest::newRow("RU, other case") << QVariant("RU") << "Help.htm";
    QTest::newRow("ru_RU, not exactly ru") << QVariant("ru_RU") << "Help.htm";
}

void TestMenus::helpOpensThePageOfTheStoredLanguage() {
    QFETCH(QVariant, stored);
    QFETCH(QString, page);
    // The build puts both pages beside the program.
    for (const char* name : {"Help.htm", "Help_ru.htm"})
        QVERIFY2(QFile::exists(QStringLiteral(VENDRIAL_BUILD_DIR "/Help/") + name), name);

    MainWindow window;
    MainWindowProbe probe(window);
    // The invalid QVariant row removes the key, covering a language that was never chosen.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("language"), stored);
    else
        QSettings().remove(QStringLiteral("language"));
    UrlCatcher urls;
    ModalDriver boxes([](QWidget* modal) { modal->close(); });

    probe.ui().actionHelp->trigger();
    // Exactly one URL was asked for, so the Help action opens a single page.
    QCOMPARE(urls.urls.size(), 1);
    const QUrl url = urls.urls[0];
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), QCoreApplication::applicationDirPath() + "/Help/" + page);
    // Compares the whole URL with the one built from the local path, not only the path it decodes
    // to.
    QCOMPARE(url, QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/Help/" + page));
    // Waits so a box raised late would still be counted; a successful open must show none.
    QTest::qWait(30);
    QCOMPARE(boxes.seen, 0);
}

void TestMenus::helpWithoutABrowserSaysSo() {
    MainWindow window;
    MainWindowProbe probe(window);
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("eng"));
    // With NoLauncher in scope, opening the page fails, and the box must name the full path of
    // Help.htm.
    NoLauncher none;
    QString said;
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) said = box->text();
        modal->close();
    });
    probe.ui().actionHelp->trigger();
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(said, QStringLiteral("No program is set to open %1.")
                       .arg(QCoreApplication::applicationDirPath() + "/Help/Help.htm"));
}

// Every setting the window stores, and every option --help lists, is
// explained on both help pages.
void TestMenus::helpPagesNameEverySettingAndOption() {
    // Starts from empty settings, so the keys listed afterwards are exactly those the window wrote
    // during this block.
    QSettings().clear();
    {
        MainWindow window;
        MainWindowProbe probe(window);
        QVERIFY(probe.scan(tree.path()));
        // The language choice, the two checkable options and the folder drop below each make the
        // window store something; waiting for idle lets the rescan each option starts finish.
        probe.ui().actionRussian->trigger();
        for (QAction* check : {probe.ui().actionDiskUsage, probe.ui().actionOneFileSystem}) {
            check->trigger();
            QVERIFY(probe.waitForIdle());
        }
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(tree.path())});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &drop);
    }
    // Read after the block, so anything the window stores while being destroyed is included too.
    const QStringList keys = QSettings().allKeys();
    QVERIFY2(keys.size() >= 4, qPrintable(keys.join(' ')));

    // The option lines of --help: "  -x, --one-file-system  ...", "  --export <FILE> ...".
    QStringList options;
    // Group 2 takes the long option and optional group 1 the short one: "  -x, --one-file-system"
    // gives "--one-file-system" and "-x", while "  --export <FILE>" gives only "--export".
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("^\\s+(?:(-[a-z]), )?(--[a-z-]+)"),
                           QRegularExpression::MultilineOption)
            .globalMatch(CommandLine::HelpText());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        options << match.captured(2);
        // hasCaptured is false when the optional short-option group took no part in the match.
        if (match.hasCaptured(1)) options << match.captured(1);
    }
    // An option that appears on more than one line is checked only once.
    options.removeDuplicates();
    QVERIFY2(options.size() >= 9, qPrintable(options.join(' ')));

    for (const char* page : {"Help.htm", "Help_ru.htm"}) {
        QFile file(QStringLiteral(VENDRIAL_BUILD_DIR "/Help/") + page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Keys must appear as a whole <code> element; options only need to open one, so a page may
        // follow the option name with its argument inside the same element.
        for (const QString& key : keys)
            QVERIFY2(text.contains(QStringLiteral("<code>%1</code>").arg(key)),
                     qPrintable(QStringLiteral("%1: %2").arg(page, key)));
        for (const QString& option : options)
            QVERIFY2(text.contains(QStringLiteral("<code>%1").arg(option)),
                     qPrintable(QStringLiteral("%1: %2").arg(page, option)));
    }
    restoreCatalogues();
}

void TestMenus::languageChoicesOpenNoHelpNorAbout() {
    MainWindow window;
    MainWindowProbe probe(window);
    Ui_MainWindow& ui = probe.ui();
    UrlCatcher urls;
    ModalDriver boxes([](QWidget* modal) { modal->close(); });
    // QMenu emits triggered for actions of its submenus too, so this spy counts the language
    // choices as they reach the Help menu.
    QSignalSpy helpMenu(ui.menuHelp, &QMenu::triggered);

    ui.actionRussian->trigger();
    ui.actionEnglish->trigger();
    QTRY_COMPARE(ui.StartButton->text(), QStringLiteral("Start"));
    QTest::qWait(30);
    // The Help menu saw both choices, and did nothing with them.
    QCOMPARE(helpMenu.count(), 2);
    QVERIFY(urls.urls.isEmpty());
    QCOMPARE(boxes.seen, 0);
}

void TestMenus::otherActionsAreIgnored() {
    MainWindow window;
    MainWindowProbe probe(window);
    Ui_MainWindow& ui = probe.ui();
    UrlCatcher urls;
    ModalDriver boxes([](QWidget* modal) { modal->close(); });

    // Only the menus' signals are emitted and the actions themselves do not fire, so any reaction
    // could come only from a menu's triggered handler given an action that is not its own.
    emit ui.menuFile->triggered(ui.actionHelp);
    emit ui.menuFile->triggered(ui.actionRussian);
    emit ui.menuLanguage->triggered(ui.actionExit_2);
    emit ui.menuLanguage->triggered(ui.actionAbout);
    emit ui.menuHelp->triggered(ui.actionExit_2);
    emit ui.menuHelp->triggered(ui.actionEnglish);

    // Had anything asked the application to exit, this loop would end at once.
    QCOMPARE(runEventLoop(50), 7);
    QCOMPARE(boxes.seen, 0);
    QVERIFY(urls.urls.isEmpty());
    QCOMPARE(ui.StartButton->text(), QStringLiteral("Start"));
    // Still the value init stored: neither English nor Russian was really chosen.
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), QStringLiteral("eng"));
}

void TestMenus::aboutShowsItsPiecesInOrder_data() {
    QTest::addColumn<bool>("russian");
    QTest::newRow("English") << false;
    QTest::newRow("Russian") << true;
}

void TestMenus::aboutShowsItsPiecesInOrder() {
    QFETCH(bool, russian);
    MainWindow window;
    MainWindowProbe probe(window);
    // The switch must finish relabeling before About is opened, or the box could be built from the
    // English texts.
    if (russian) {
        probe.ui().actionRussian->trigger();
        QTRY_COMPARE(probe.ui().StartButton->text(), QStringLiteral("Запуск"));
    }
    QString title, text;
    QWidget* parent = nullptr;
    // Records the box's title, text and parent, then closes it.
    ModalDriver boxes([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        parent = box->parentWidget();
        box->close();
    });
    probe.ui().actionAbout->trigger();
    QCOMPARE(boxes.seen, 1);
    // The box must be a child of the main window.
    QCOMPARE(parent, &window);
    QCOMPARE(title, russian ? QStringLiteral("О программе") : QStringLiteral("About"));

    const char* notice = "Copyright (C) 2011-2026 Morvane-Software.";
    const char* rights = "All rights reserved.";
    const char* thanks = "Thanks to Irina Volkova and Tomas Lindgren for testing and good advice.";
    const char* closing = "The terms of use are in License.txt.";
    // The translatable pieces come from the window's catalogue context, and
    // the Russian catalogue has a text of its own for each.
    for (const char* piece : {notice, rights, thanks, closing})
        QCOMPARE(mainWindowText(piece) != QString::fromUtf8(piece), russian);

    // Eight lines: the name with a tab and the version, the notice with the rights line, then
    // three text lines, each set apart by an empty line.
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), 8); // no line feed at the end
    QCOMPARE(lines[0], mainWindowText("Vendrial") + QStringLiteral("\t" VENDRIAL_VERSION));
    QCOMPARE(lines[1], mainWindowText(notice) + ' ' + mainWindowText(rights));
    QCOMPARE(lines[2], QString());
    // This line is only checked for shape: it holds '@' and no space.
    QVERIFY2(lines[3].contains('@') && !lines[3].contains(' '), qPrintable(lines[3]));
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], mainWindowText(thanks));
    QCOMPARE(lines[6], QString());
    QCOMPARE(lines[7], mainWindowText(closing));
    // Even a translated closing must keep the file name as it is, so the reader can find the file.
    QVERIFY(lines[7].contains(QStringLiteral("License.txt")));
    // The file it names is shipped beside the program.
    QFile license(QStringLiteral(VENDRIAL_BUILD_DIR "/License.txt"));
    QVERIFY(license.open(QIODevice::ReadOnly));
    QVERIFY(license.readAll().contains("Terms of use"));
}

int main(int argc, char** argv) {
    // A child started by endingTheProgramDuringAScan has the mode variable set and runs the
    // scenario instead of the test class.
    if (qEnvironmentVariableIsSet(childVariable)) return runChild(argc, argv);
    return runIsolated<TestMenus>(argc, argv);
}

#include "test_menus.moc"
