// The main window: its form, scan control, status line, chart feeding and
// start-up language, against real temporary folders and the real controller.

#include "build_status.h"
#include "chart_roles.h"
#include "core.h"
#include "file_system_entry.h"
#include "file_system_scanner.h"
#include "fixture_tree.h"
#include "main_window.h"
#include "main_window_probe.h"
#include "pie_view.h"
#include "q_progress_indicator.h"

#include <QAction>
#include <QApplication>
#include <QCommandLinkButton>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace window_test;

namespace {

const char* childVariable = "VENDRIAL_STARTUP_LANGUAGE_CHILD";

QColor hue(int h) {
    return QColor::fromHsl(h, 240, 120, 255);
}

// A folder tree on disk, scanned in place into a FileSystemEntry.
struct ScannedTree {
    explicit ScannedTree(const QStringList& entries) {
        for (const QString& entry : entries)
            fixture::make(dir.path(), {entry.toUtf8().constData()});
        root = std::make_unique<FileSystemEntry>(QDir(dir.path()), &scanner, nullptr);
        unsigned files = 0, dirs = 0;
        root->BuildFileSystem(&status, files, dirs);
    }
    QTemporaryDir dir;
    AllFileScanner scanner;
    BuildStatus status;
    std::unique_ptr<FileSystemEntry> root;
};

// Finds a font pixel size that makes the view's legend line exactly `height` pixels.
bool setSquareSize(PieView* view, double height) {
    for (int pixels = 4; pixels < 40; ++pixels) {
        QFont font = view->font();
        font.setPixelSize(pixels);
        view->setFont(font);
        if (view->SquareSize() == height) return true;
    }
    return false;
}

// Runs `handle` on the next modal widget as soon as it opens.
void onNextModal(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            handle(modal);
        }
    });
    timer->start();
}

// Records, in order, the enabling and showing of the watched widgets.
class StateRecorder : public QObject {
public:
    QStringList events;
    void watch(QWidget* widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(object);
        // The spinner follows its view's enabled state; only its showing counts.
        if (widget && event->type() == QEvent::EnabledChange &&
            widget->objectName() != QLatin1String("spinner"))
            events << widget->objectName() + (widget->isEnabled() ? " enabled" : " disabled");
        if (widget && event->type() == QEvent::Show) events << widget->objectName() + " shown";
        if (widget && event->type() == QEvent::Hide) events << widget->objectName() + " hidden";
        return false;
    }
};

QProgressIndicator* spinnerOf(MainWindowProbe& probe) {
    return probe.view()->findChild<QProgressIndicator*>();
}

bool isIdle(MainWindowProbe& probe) {
    Ui_MainWindow& ui = probe.ui();
    QProgressIndicator* spinner = spinnerOf(probe);
    return ui.DirectoryLinkButton->isEnabled() && ui.StartButton->isEnabled() &&
           ui.StartButton->isDefault() && ui.CancelButton->isHidden() &&
           probe.view()->isEnabled() && spinner && spinner->isHidden() && !spinner->isAnimated();
}

bool isScanning(MainWindowProbe& probe) {
    Ui_MainWindow& ui = probe.ui();
    QProgressIndicator* spinner = spinnerOf(probe);
    return !ui.DirectoryLinkButton->isEnabled() && !ui.StartButton->isEnabled() &&
           !ui.CancelButton->isHidden() && ui.CancelButton->isDefault() &&
           !probe.view()->isEnabled() && spinner && !spinner->isHidden() && spinner->isAnimated();
}

// The child process of the start-up language case: builds the window in the
// environment the parent chose and prints what the interface speaks.
int runLanguageChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qEnvironmentVariable("XDG_CONFIG_HOME"));
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QSettings().setValue(QStringLiteral("language"), qEnvironmentVariable(childVariable).mid(1));
    MainWindow window(nullptr);
    QCoreApplication::processEvents(); // the language change reaches the window
    const QString start = window.findChild<QCommandLinkButton*>("StartButton")->text();
    const QString line = QCoreApplication::translate("MainWindow", "Start") + '|' + start + '\n';
    std::fputs(line.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir bigTree;  // long enough to scan that a cancel lands in time
    QTemporaryDir longPath; // a scanned folder whose path is over 70 characters
    QString longFolder;

    // Scans `folder` through the window's own Start button and waits for the end.
    bool scan(MainWindowProbe& probe, const QString& folder) {
        QSignalSpy finished(Core::Instance(), &Core::signalReloadTree);
        probe.window().ChooseFolder(folder);
        probe.ui().StartButton->click();
        return finished.wait(10000);
    }

private slots:
    void initTestCase();
    void formHasItsWidgetsMenusAndCells();
    void startAndCancelGlyphComesFromTheWorkingDirectory();
    void cancelBeforeAnyScanLeavesEmptyChart();
    void finishedScanShowsTheRootLevel();
    void emptyFolderWarnsWhileStillScanning();
    void cancelKeepsPreviousChart();
    void failedScanSaysWhyAndKeepsChart();
    void languageChangeRelabelsTheShownChart();
    void missingFolderIsNamedAndNothingStarts();
    void folderButtonFollowsLastPath();
    void browseStoresThePickedFolder();
    void folderNamesShowAsPlainText();
    void truncatePath_data();
    void truncatePath();
    void chartOfFolderWithoutSubfolders_data();
    void chartOfFolderWithoutSubfolders();
    void smallFoldersAfterThreeQuartersShareOtherRow();
    void equalSizesGoInTheOrderOfTheNamesBytes();
    void legendHeightLimitsTheRows();
    void groupingBounds_data();
    void groupingBounds();
    void deletedFolderIsGreyAndKeepsItsPlace();
    void startupLanguage_data();
    void startupLanguage();
};

void TestMainWindow::initTestCase() {
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("eng"));
    QSettings().remove(QStringLiteral("lastPath"));
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 40; ++j)
            QDir().mkpath(bigTree.path() + QStringLiteral("/d%1/e%2").arg(i).arg(j));
    fixture::make(bigTree.path(), {"d0/f=100"});
    longFolder = longPath.path() +
                 QStringLiteral("/a rather long folder name/that goes on/and on/to pass seventy");
    fixture::make(longFolder, {"big/f=3000", "small/f=1000", "f=500"});
}

void TestMainWindow::formHasItsWidgetsMenusAndCells() {
    MainWindow window;
    MainWindowProbe probe(window);
    Ui_MainWindow& ui = probe.ui();

    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.minimumSize(), QSize(760, 565));
    QCOMPARE(window.maximumSize(), QSize(760, 565));
    QCOMPARE(window.iconSize(), QSize(64, 64));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vendrial"));
    QCOMPARE(window.centralWidget(), ui.centralwidget);
    QCOMPARE(ui.layoutWidget->geometry(), QRect(10, 10, 741, 521));
    QCOMPARE(ui.layoutWidget->parentWidget(), ui.centralwidget);

    struct Cell {
        QWidget* widget;
        const char* name;
        int row, column, rowSpan, columnSpan;
    };
    const Cell cells[] = {{ui.DirectoryLinkButton, "DirectoryLinkButton", 0, 0, 1, 3},
                          {ui.StartButton, "StartButton", 0, 3, 1, 1},
                          {ui.mainWidget, "mainWidget", 1, 0, 1, 4},
                          {probe.view(), "", 1, 0, 1, 4},
                          {ui.currentPath, "currentPath", 2, 0, 1, 3},
                          {ui.CancelButton, "CancelButton", 2, 3, 1, 1}};
    for (const Cell& cell : cells) {
        const int index = ui.gridLayout->indexOf(cell.widget);
        QVERIFY2(index >= 0, cell.name);
        int row, column, rowSpan, columnSpan;
        ui.gridLayout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}),
                 QList<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
        QCOMPARE(cell.widget->parentWidget(), ui.layoutWidget);
        if (*cell.name) QCOMPARE(cell.widget->objectName(), QString::fromLatin1(cell.name));
    }
    QCOMPARE(ui.gridLayout->contentsMargins(), QMargins(0, 0, 0, 0));

    // Start and Cancel: fixed 100 pixels wide, default buttons, with the plain glyph.
    for (QCommandLinkButton* button : {ui.StartButton, ui.CancelButton}) {
        QCOMPARE(button->minimumSize(), QSize(100, 40));
        QCOMPARE(button->maximumSize(), QSize(100, QWIDGETSIZE_MAX));
        QCOMPARE(button->font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(button->font().pointSize(), 12);
        QVERIFY(button->autoDefault());
        QVERIFY(button->isDefault());
        QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }
    QCOMPARE(ui.StartButton->text(), QStringLiteral("Start"));
    QCOMPARE(ui.CancelButton->text(), QStringLiteral("Cancel"));
    QVERIFY(ui.CancelButton->isHidden());
    QVERIFY(ui.DirectoryLinkButton->font().italic());
    QVERIFY(!ui.DirectoryLinkButton->isDefault());
    QCOMPARE(ui.currentPath->font().pointSize(), 12);
    QCOMPARE(ui.currentPath->text(), QString());

    // File holds Open Scan..., Save Scan As..., Compare With Scan..., a
    // separator and Exit; View,
    // between File and Help, Rescan (F5), the two check items of the measure
    // and the file systems, then the lists of unreadable folders, largest
    // files (Ctrl+L) and file types; Save, Rescan and the lists are off
    // before a scan. Help holds Help..., the Language sub-menu, About.
    QCOMPARE(ui.menubar->actions(),
             QList<QAction*>({ui.menuFile->menuAction(), ui.menuView->menuAction(),
                              ui.menuHelp->menuAction()}));
    const QList<QAction*> file = ui.menuFile->actions();
    QCOMPARE(file.size(), 5);
    QCOMPARE(file[0], ui.actionOpenScan);
    QCOMPARE(file[1], ui.actionSaveScan);
    QCOMPARE(file[2], ui.actionCompareWithScan);
    QVERIFY(file[3]->isSeparator());
    QCOMPARE(file[4], ui.actionExit_2);
    const QList<QAction*> view = ui.menuView->actions();
    QCOMPARE(view.size(), 12);
    QCOMPARE(view[0], ui.actionRescan);
    QVERIFY(view[1]->isSeparator());
    QCOMPARE(view[2], ui.actionDiskUsage);
    QCOMPARE(view[3], ui.actionOneFileSystem);
    QVERIFY(view[4]->isSeparator());
    QCOMPARE(view[5], ui.actionUnreadableFolders);
    QCOMPARE(view[6], ui.actionLargestFiles);
    QCOMPARE(view[7], ui.actionFileTypes);
    QCOMPARE(view[8], ui.actionChanges);
    QVERIFY(view[9]->isSeparator());
    QCOMPARE(view[10], ui.actionExcludedFolders);
    QCOMPARE(view[11], ui.actionRememberScans);
    QVERIFY(ui.actionRememberScans->isCheckable());
    QVERIFY(ui.actionDiskUsage->isCheckable() && ui.actionOneFileSystem->isCheckable());
    QCOMPARE(ui.actionRescan->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(!ui.actionRescan->isEnabled());
    QVERIFY(!ui.actionUnreadableFolders->isEnabled());
    for (QAction* tool : {ui.actionSaveScan, ui.actionLargestFiles, ui.actionFileTypes,
                          ui.actionChanges, ui.actionCompareWithScan})
        QVERIFY(!tool->isEnabled());
    QCOMPARE(ui.actionLargestFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(ui.menuHelp->actions(),
             QList<QAction*>({ui.actionHelp, ui.menuLanguage->menuAction(), ui.actionAbout}));
    QCOMPARE(ui.menuLanguage->actions(), QList<QAction*>({ui.actionEnglish, ui.actionRussian}));
    QCOMPARE(ui.menuLanguage->parent(), ui.menuHelp);
    QCOMPARE(ui.actionRussian->text(), QStringLiteral("Русский"));
    QCOMPARE(ui.actionExit->text(), QStringLiteral("Exit"));
    QCOMPARE(ui.menuHelp->title(), QStringLiteral("Help"));
    QCOMPARE(ui.menuLanguage->title(), QStringLiteral("Language"));
    QCOMPARE(ui.menuFile->title(), QStringLiteral("File"));

    // The chart model before any scan: 8 empty rows under the two headers.
    QStandardItemModel* model = probe.model();
    QCOMPARE(probe.view()->model(), model);
    QCOMPARE(probe.view()->selectionModel()->model(), model);
    QCOMPARE(model->rowCount(), 8);
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Label"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Quantity"));
}

void TestMainWindow::startAndCancelGlyphComesFromTheWorkingDirectory() {
    // The program runs in the build folder, beside ../resources/images/empty.jpg.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral(VENDRIAL_BUILD_DIR)));
    {
        MainWindow window;
        MainWindowProbe probe(window);
        for (QCommandLinkButton* button : {probe.ui().StartButton, probe.ui().CancelButton})
            QVERIFY(!button->icon().pixmap(16).isNull());
    }
    // Elsewhere there is no glyph at all, not even the command-link arrow.
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    {
        MainWindow window;
        MainWindowProbe probe(window);
        for (QCommandLinkButton* button : {probe.ui().StartButton, probe.ui().CancelButton})
            QVERIFY(button->icon().pixmap(16).isNull());
        QVERIFY(!probe.ui().DirectoryLinkButton->icon().pixmap(16).isNull()); // keeps its arrow
    }
    QVERIFY(QDir::setCurrent(previous));
}

void TestMainWindow::cancelBeforeAnyScanLeavesEmptyChart() {
    // Must run before any other scan of this process: the controller is shared.
    QVERIFY(Core::Instance()->GetTree().isNull());
    MainWindow window;
    MainWindowProbe probe(window);
    QSignalSpy terminated(Core::Instance(), &Core::signalTerminateThread);
    QSignalSpy finished(Core::Instance(), &Core::signalReloadTree);

    window.ChooseFolder(bigTree.path());
    probe.ui().StartButton->click();
    QVERIFY(isScanning(probe));
    probe.ui().CancelButton->click();
    QCOMPARE(terminated.count(), 1); // delivered before Cancel returns
    QVERIFY(isIdle(probe));
    QCOMPARE(probe.ui().currentPath->text(), QString());
    QTest::qWait(300); // a late end of the stopped walk must not show up
    QCOMPARE(finished.count(), 0);
    QCOMPARE(probe.model()->rowCount(), 8);
    QVERIFY(!probe.model()->index(0, 0).data().isValid());
    QVERIFY(Core::Instance()->GetTree().isNull());
}

void TestMainWindow::finishedScanShowsTheRootLevel() {
    MainWindow window;
    window.show();
    MainWindowProbe probe(window);
    probe.history() = {QStringLiteral("left over"), QStringLiteral("from before")};
    StateRecorder recorder;
    for (QWidget* w :
         {static_cast<QWidget*>(probe.ui().DirectoryLinkButton),
          static_cast<QWidget*>(probe.ui().StartButton),
          static_cast<QWidget*>(probe.ui().CancelButton), static_cast<QWidget*>(probe.view()),
          static_cast<QWidget*>(spinnerOf(probe))})
        recorder.watch(w);
    probe.view()->setObjectName(QStringLiteral("pieView"));
    spinnerOf(probe)->setObjectName(QStringLiteral("spinner"));

    QSignalSpy finished(Core::Instance(), &Core::signalReloadTree);
    window.ChooseFolder(longFolder);
    probe.ui().StartButton->click();
    QCOMPARE(recorder.events,
             QStringList({"DirectoryLinkButton disabled", "StartButton disabled",
                          "pieView disabled", "spinner shown", "CancelButton shown"}));
    QVERIFY(isScanning(probe));
    QVERIFY(finished.wait(10000));
    QCOMPARE(recorder.events.mid(5),
             QStringList({"DirectoryLinkButton enabled", "StartButton enabled",
                          "CancelButton hidden", "pieView enabled", "spinner hidden"}));
    QVERIFY(isIdle(probe));

    QVERIFY(probe.history().isEmpty());
    QCOMPARE(probe.currentFolder(), QDir(longFolder).absolutePath());
    const QString shown = probe.ui().currentPath->text();
    QVERIFY2(shown.length() <= 70, qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("/.../")));
    QVERIFY(shown.endsWith(QStringLiteral("/that goes on/and on/to pass seventy")));
    QCOMPARE(shown, probe.truncated(longFolder));

    const QList<Row> rows = rowsOf(probe.model());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].name, QStringLiteral("big"));
    QCOMPARE(rows[0].size, 3000);
    QCOMPARE(rows[1].name, QStringLiteral("small"));
    QCOMPARE(rows[2].name, QStringLiteral("[[Files]]"));
    QCOMPARE(rows[2].size, 500);
    QCOMPARE(probe.model()->index(0, 1).data().typeId(), QMetaType::LongLong);

    // The status line shows the progress record's text, shortened.
    emit Core::Instance()->signalUpdateStatus();
    const QString status = Core::Instance()->GetStatus()->GetStatusText();
    QVERIFY(status.startsWith(longPath.path()));
    QCOMPARE(probe.ui().currentPath->text(), probe.truncated(status));
}

void TestMainWindow::emptyFolderWarnsWhileStillScanning() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(scan(probe, longFolder));
    const QList<Row> before = rowsOf(probe.model());
    const QString statusBefore = probe.ui().currentPath->text();

    QTemporaryDir empty;
    fixture::make(empty.path(), {"nothing=0", "sub/"});
    QString title, text;
    bool startEnabled = true, cancelVisible = false;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        startEnabled = probe.ui().StartButton->isEnabled();
        cancelVisible = !probe.ui().CancelButton->isHidden();
        box->button(QMessageBox::Ok)->click();
    });
    QSignalSpy terminated(Core::Instance(), &Core::signalTerminateThread);
    window.ChooseFolder(empty.path());
    probe.ui().StartButton->click();
    QVERIFY(terminated.wait(10000));

    QCOMPARE(title, QStringLiteral("Empty Folder"));
    QCOMPARE(text, QStringLiteral("This folder is empty."));
    QVERIFY(!startEnabled);
    QVERIFY(cancelVisible);
    QVERIFY(isIdle(probe));
    QCOMPARE(probe.ui().currentPath->text(), statusBefore);
    const QList<Row> after = rowsOf(probe.model());
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].name, before[i].name);
}

void TestMainWindow::cancelKeepsPreviousChart() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(scan(probe, longFolder));
    const QList<Row> before = rowsOf(probe.model());
    probe.history() = {QStringLiteral("big")}; // as if the user had gone down a level
    const QString shownBefore = probe.ui().currentPath->text();

    window.ChooseFolder(bigTree.path());
    probe.ui().StartButton->click();
    QVERIFY(isScanning(probe));
    emit Core::Instance()->signalUpdateStatus(); // the status line now shows the walk
    QVERIFY(probe.ui().currentPath->text() != shownBefore);
    probe.ui().CancelButton->click();
    QVERIFY(isIdle(probe));
    QCOMPARE(probe.ui().currentPath->text(), shownBefore);
    QCOMPARE(probe.history(), QVector<QString>({QStringLiteral("big")}));
    QCOMPARE(probe.currentFolder(), QDir(longFolder).absolutePath());
    const QList<Row> after = rowsOf(probe.model());
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].size, before[i].size);
    QCOMPARE(Core::Instance()->GetTree()->GetDir().absolutePath(), QDir(longFolder).absolutePath());
}

void TestMainWindow::failedScanSaysWhyAndKeepsChart() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(scan(probe, longFolder));
    const QList<Row> before = rowsOf(probe.model());
    const QString shownBefore = probe.ui().currentPath->text();
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    const QString reason = qt_error_string(EMFILE);
    for (bool inRussian : {false, true}) {
        if (inRussian) QCoreApplication::installTranslator(&russian);
        QStringList boxes;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QSignalSpy ended(Core::Instance(), &Core::signalTerminateThread);
        window.ChooseFolder(bigTree.path());
        {
            // No descriptor to spare: the scan cannot even start its worker.
            rlimit saved;
            getrlimit(RLIMIT_NOFILE, &saved);
            rlimit tight = saved;
            tight.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count());
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
            probe.ui().StartButton->click();
            setrlimit(RLIMIT_NOFILE, &saved);
        }
        QVERIFY(ended.wait(10000));
        QCOMPARE(boxes,
                 QStringList{(inRussian ? QStringLiteral("Сканирование не удалось завершить: ")
                                        : QStringLiteral("The scan could not be completed: ")) +
                             reason});
        QVERIFY(isIdle(probe));
        QCOMPARE(probe.ui().currentPath->text(), shownBefore);
        const QList<Row> after = rowsOf(probe.model());
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].size, before[i].size);
        QCOMPARE(Core::Instance()->GetTree()->GetDir().absolutePath(),
                 QDir(longFolder).absolutePath());
    }
    QCoreApplication::removeTranslator(&russian);
}

void TestMainWindow::languageChangeRelabelsTheShownChart() {
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(scan(probe, longFolder));
    const int files = rowsOf(probe.model()).size() - 1;
    QCOMPARE(rowsOf(probe.model())[files].name, QStringLiteral("[[Files]]"));

    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral("rus.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    QCoreApplication::installTranslator(&russian);
    QTRY_COMPARE(probe.ui().StartButton->text(), QStringLiteral("Запуск"));
    QCOMPARE(rowsOf(probe.model())[files].name, QStringLiteral("[[Файлы]]"));
    QCOMPARE(probe.ui().DirectoryLinkButton->text(), longFolder); // paths stay as they are

    QCoreApplication::removeTranslator(&russian);
    QTRY_COMPARE(probe.ui().StartButton->text(), QStringLiteral("Start"));
    QCOMPARE(rowsOf(probe.model())[files].name, QStringLiteral("[[Files]]"));
}

void TestMainWindow::missingFolderIsNamedAndNothingStarts() {
    MainWindow window;
    MainWindowProbe probe(window);
    QString gone;
    {
        QTemporaryDir dir;
        gone = dir.path();
    }
    QSignalSpy reload(Core::Instance(), &Core::signalReloadTree);
    QSignalSpy terminated(Core::Instance(), &Core::signalTerminateThread);
    QSignalSpy empty(Core::Instance(), &Core::signalEmptyFolder);
    QString said;
    int boxWidth = 0;
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) said = box->text();
        modal->adjustSize();
        boxWidth = modal->width();
        modal->close();
    });
    window.ChooseFolder(gone);
    probe.ui().StartButton->click();
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(said, QStringLiteral("The folder %1 no longer exists.").arg(gone));
    QVERIFY(isIdle(probe));
    QCOMPARE(reload.count() + terminated.count() + empty.count(), 0);
    QCOMPARE(probe.ui().DirectoryLinkButton->text(), gone);
    QCOMPARE(probe.ui().currentPath->text(), QString());

    // A name far wider than the screen is broken into lines that fit it, whole.
    const QString longGone = gone + '/' + QString(300, QLatin1Char('n'));
    window.ChooseFolder(longGone);
    probe.ui().StartButton->click();
    QCOMPARE(boxes.seen, 2);
    QVERIFY(said.contains('\n'));
    QCOMPARE(said.remove('\n'), QStringLiteral("The folder %1 no longer exists.").arg(longGone));
    QVERIFY2(boxWidth <= window.screen()->availableGeometry().width(),
             qPrintable(QString::number(boxWidth)));
}

void TestMainWindow::folderButtonFollowsLastPath() {
    QSettings().remove(QStringLiteral("lastPath"));
    {
        MainWindow window;
        QCOMPARE(MainWindowProbe(window).ui().DirectoryLinkButton->text(),
                 QCoreApplication::applicationDirPath());
    }
    QSettings().setValue(QStringLiteral("lastPath"), longFolder);
    MainWindow window;
    QCOMPARE(MainWindowProbe(window).ui().DirectoryLinkButton->text(), longFolder);
    QSettings().remove(QStringLiteral("lastPath"));
}

void TestMainWindow::browseStoresThePickedFolder() {
    QSettings().remove(QStringLiteral("lastPath"));
    MainWindow window;
    MainWindowProbe probe(window);
    window.ChooseFolder(longPath.path());
    const QString picked = QDir(longFolder).absoluteFilePath(QStringLiteral("big"));

    // Cancelling the dialog changes nothing.
    QString title, startFolder;
    bool foldersOnly = false;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        title = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        foldersOnly = dialog->fileMode() == QFileDialog::Directory &&
                      dialog->testOption(QFileDialog::ShowDirsOnly) &&
                      dialog->testOption(QFileDialog::DontResolveSymlinks);
        dialog->reject();
    });
    probe.ui().DirectoryLinkButton->click();
    QCOMPARE(title, QStringLiteral("Select a Directory"));
    QCOMPARE(startFolder, QDir(longPath.path()).absolutePath());
    QVERIFY(foldersOnly);
    QCOMPARE(probe.ui().DirectoryLinkButton->text(), longPath.path());
    QVERIFY(!QSettings().contains(QStringLiteral("lastPath")));

    // A picked folder goes on the button and into the settings at once.
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        dialog->setDirectory(picked);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog checks the choice
    });
    probe.ui().DirectoryLinkButton->click();
    QCOMPARE(probe.ui().DirectoryLinkButton->text(), picked);
    QCOMPARE(QSettings().value(QStringLiteral("lastPath")).toString(), picked);
    QSettings().remove(QStringLiteral("lastPath"));
}

// '&' is no mnemonic and '<h1>' no markup, on the button and in the status
// line; the scan takes the real path, not the button's text.
void TestMainWindow::folderNamesShowAsPlainText() {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).absolutePath() + QStringLiteral("/R&D <h1>big");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    fixture::make(folder, {"sub/f=10"});
    MainWindow window;
    MainWindowProbe probe(window);
    window.ChooseFolder(folder);
    QCOMPARE(probe.ui().DirectoryLinkButton->text(),
             QDir(dir.path()).absolutePath() + QStringLiteral("/R&&D <h1>big"));
    QVERIFY(probe.scan(folder));
    QCOMPARE(probe.currentFolder(), folder);
    QCOMPARE(probe.ui().currentPath->textFormat(), Qt::PlainText);
    QCOMPARE(probe.ui().currentPath->text(), probe.truncated(folder));
}

void TestMainWindow::truncatePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("long Windows path")
        << "C:/Users/Public/Documents/Projects/Archive/2011/Reports/Quarterly/Final "
           "versions/Summary"
        << "C:/.../Projects/Archive/2011/Reports/Quarterly/Final versions/Summary";
    QTest::newRow("one-letter folders")
        << "C:/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/aa/bb/cc/dd/ee/ff/gg/hh/ii/jj/kk"
        << "C:/.../l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/aa/bb/cc/dd/ee/ff/gg/hh/ii/jj/kk";
    const QString letters = QString(80, QLatin1Char('x'));
    QTest::newRow("no second slash") << "C:/" + letters << "C:/" + letters;
    const QString seventy = "C:/" + QString(62, QLatin1Char('y')) + "/abcd"; // 70 characters
    QTest::newRow("70 characters") << seventy << seventy;
    QTest::newRow("71 characters") << "C:/" + QString(62, QLatin1Char('y')) + "/abcde"
                                   << "C:/.../abcde";
    QTest::newRow("network path loses server and share")
        << "//server/share/" + QString(60, QLatin1Char('z')) + "/tail"
        << "/.../" + QString(60, QLatin1Char('z')) + "/tail";
    QTest::newRow("still too long, no slash left")
        << "C:/" + QString(30, QLatin1Char('p')) + "/" + QString(80, QLatin1Char('q'))
        << "C:/.../" + QString(80, QLatin1Char('q'));
}

void TestMainWindow::truncatePath() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    MainWindow window;
    QCOMPARE(MainWindowProbe(window).truncated(path), shown);
}

void TestMainWindow::chartOfFolderWithoutSubfolders_data() {
    QTest::addColumn<bool>("withFiles");
    QTest::newRow("files") << true;
    QTest::newRow("nothing at all") << false;
}

void TestMainWindow::chartOfFolderWithoutSubfolders() {
    QFETCH(bool, withFiles);
    ScannedTree tree(withFiles ? QStringList{"a=10", "b=5"} : QStringList{});
    MainWindow window;
    MainWindowProbe probe(window);
    probe.reload(tree.root.get());
    const QList<Row> rows = rowsOf(probe.model());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].name, QObject::tr("[[Files]]"));
    QCOMPARE(rows[0].size, withFiles ? 15 : 0);
    QCOMPARE(rows[0].color, hue(0));
    QCOMPARE(chartRowKind(probe.model()->index(0, 1)), ChartRowKind::FilesInFolder);
    QVERIFY(chartFolderKey(probe.model()->index(0, 0)).isNull());
    QCOMPARE(probe.model()->columnCount(), 2);
    QVERIFY(!probe.model()->hasChildren(probe.model()->index(0, 0)));
}

void TestMainWindow::smallFoldersAfterThreeQuartersShareOtherRow() {
    ScannedTree tree(QStringList{"a/f=1000", "b/f=1000", "c/f=1000", "d/f=1000", "e/f=1000",
                                 "f/f=1000", "g/f=1000", "h/f=1000", "i/f=1000"});
    MainWindow window;
    MainWindowProbe probe(window);
    if (!setSquareSize(probe.view(), 10)) QSKIP("no font gives a 10-pixel legend line");
    probe.reload(tree.root.get());

    const QList<Row> rows = rowsOf(probe.model());
    QCOMPARE(rows.size(), 9);
    QSet<QString> folders;
    int others = 0;
    for (int r = 0; r < rows.size(); ++r) {
        QCOMPARE(rows[r].size, 1000);
        QCOMPARE(rows[r].color, hue(r * 25));
        const QModelIndex label = probe.model()->index(r, 0);
        if (rows[r].name == QStringLiteral("[[Other]]")) {
            ++others;
            QCOMPARE(chartRowKind(label), ChartRowKind::GatheredFolders);
            QVERIFY(chartFolderKey(label).isNull());
        } else {
            folders.insert(rows[r].name);
            QCOMPARE(chartRowKind(label), ChartRowKind::Folder);
            QCOMPARE(chartFolderKey(label), rows[r].name);
        }
    }
    QCOMPARE(others, 1);
    QCOMPARE(folders.size(), 8);
    QVERIFY(!folders.contains(QStringLiteral("[[Files]]")));
    // Equal sizes go by name, so the last name is the one gathered, every time.
    QCOMPARE(namesOf(probe.model()),
             QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "[[Other]]"}));
}

void TestMainWindow::equalSizesGoInTheOrderOfTheNamesBytes() {
    ScannedTree tree(
        QStringList{"f=100", "b/f=100", "big/f=500", "B/f=100", "é/f=100", "_/f=100", "a/f=100"});
    MainWindow window;
    MainWindowProbe probe(window);
    const QStringList expected{"big", "B", "_", "a", "b", "é", "[[Files]]"};
    probe.reload(tree.root.get());
    QCOMPARE(namesOf(probe.model()), expected);
    // The same after a refill, whatever order the rows came in.
    probe.reload(tree.root.get());
    QCOMPARE(namesOf(probe.model()), expected);
}

void TestMainWindow::legendHeightLimitsTheRows() {
    QStringList entries;
    for (int i = 0; i < 40; ++i)
        entries << QStringLiteral("d%1/f=700").arg(i, 2, 10, QLatin1Char('0'));
    ScannedTree tree(entries);

    MainWindow window;
    MainWindowProbe probe(window);
    if (!setSquareSize(probe.view(), 13)) QSKIP("no font gives a 13-pixel legend line");
    probe.reload(tree.root.get());

    const QList<Row> rows = rowsOf(probe.model());
    QCOMPARE(rows.size(), 24);
    QCOMPARE(rows[0].name, QStringLiteral("[[Other]]"));
    QCOMPARE(rows[0].size, 17 * 700);
    const int hues[] = {0,   8,   17,  26,  34,  43,  52,  60,  69,  78,  86,  95,
                        104, 113, 121, 130, 139, 147, 156, 165, 173, 182, 191, 200};
    QSet<QString> folders;
    for (int r = 0; r < 24; ++r) {
        QCOMPARE(rows[r].color, hue(hues[r]));
        if (r > 0) {
            QCOMPARE(rows[r].size, 700);
            folders.insert(rows[r].name);
        }
    }
    QCOMPARE(folders.size(), 23);
}

void TestMainWindow::groupingBounds_data() {
    QTest::addColumn<double>("squareSize");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<qlonglong>>("sizes"); // in chart order; the other row first

    QStringList sevenLarge;
    for (char c = 'a'; c <= 'g'; ++c)
        sevenLarge << QStringLiteral("%1/f=2000").arg(c);
    sevenLarge << "h/f=1000"
               << "i/f=1000"
               << "j/f=1000"
               << "k/f=1000";
    QTest::newRow("eight rows before three quarters count")
        << 10.0 << sevenLarge
        << QList<qlonglong>{3000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 1000};

    QStringList justOver;
    for (char c = 'a'; c <= 'h'; ++c)
        justOver << QStringLiteral("%1/f=1000").arg(c);
    justOver << "i/f=800"
             << "j/f=800"
             << "k/f=800"; // 8000 of 10400: 77 %
    QTest::newRow("just over three quarters")
        << 10.0 << justOver
        << QList<qlonglong>{2400, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};

    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << QStringLiteral("d%1/f=100").arg(i, 2, 10, QLatin1Char('0'));
    QList<qlonglong> thirty{1000};
    for (int i = 0; i < 30; ++i)
        thirty << 100;
    QTest::newRow("29 legend lines take 30 rows") << 10.0 << forty << thirty;
}

void TestMainWindow::groupingBounds() {
    QFETCH(double, squareSize);
    QFETCH(QStringList, entries);
    QFETCH(QList<qlonglong>, sizes);
    ScannedTree tree(entries);
    MainWindow window;
    MainWindowProbe probe(window);
    if (!setSquareSize(probe.view(), squareSize)) QSKIP("no font gives that legend line");
    probe.reload(tree.root.get());

    const QList<Row> rows = rowsOf(probe.model());
    QList<qlonglong> got;
    for (const Row& row : rows)
        got << row.size;
    QCOMPARE(got, sizes);
    QCOMPARE(rows[0].name, QStringLiteral("[[Other]]"));
    for (int r = 1; r < rows.size(); ++r)
        QVERIFY(rows[r].name != QStringLiteral("[[Other]]"));
}

void TestMainWindow::deletedFolderIsGreyAndKeepsItsPlace() {
    ScannedTree tree(QStringList{"a/f=4000", "b/f=3000", "c/f=2000", "d/f=1000", "f=500"});
    tree.root->GetSubFolder(QStringLiteral("b"))->setValid(false);
    MainWindow window;
    MainWindowProbe probe(window);
    probe.reload(tree.root.get());

    const QList<Row> rows = rowsOf(probe.model());
    QCOMPARE(rows.size(), 5); // nothing folded: no other row
    const QStringList names = {"a", "b", "c", "d", "[[Files]]"};
    const QList<QColor> colors = {hue(0), QColor(120, 120, 120, 255), hue(100), hue(150), hue(200)};
    for (int r = 0; r < 5; ++r) {
        QCOMPARE(rows[r].name, names[r]);
        QCOMPARE(rows[r].color, colors[r]);
    }
    QCOMPARE(rows[1].size, 3000);
}

void TestMainWindow::startupLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("catalogueThere");
    QTest::addColumn<QString>("start");
    QTest::newRow("stored eng on a Russian system") << "eng"
                                                    << "ru_RU.UTF-8" << true << "Start";
    QTest::newRow("stored ru on an English system") << "ru"
                                                    << "en_US.UTF-8" << true << "Запуск";
    QTest::newRow("none stored, Russian system") << ""
                                                 << "ru_RU.UTF-8" << true << "Запуск";
    QTest::newRow("none stored, English system") << ""
                                                 << "en_US.UTF-8" << true << "Start";
    QTest::newRow("none stored, German system") << ""
                                                << "de_DE.UTF-8" << true << "Start";
    QTest::newRow("Russian system, no catalogue") << ""
                                                  << "ru_RU.UTF-8" << false << "Start";
}

void TestMainWindow::startupLanguage() {
    QFETCH(QString, stored);
    QFETCH(QString, locale);
    QFETCH(bool, catalogueThere);
    QFETCH(QString, start);

    QTemporaryDir workDir, configDir;
    if (catalogueThere)
        QVERIFY(QFile::copy(QStringLiteral(VENDRIAL_BUILD_DIR "/rus.qm"),
                            workDir.filePath(QStringLiteral("rus.qm"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(childVariable), ':' + stored);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(workDir.path());
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // The catalogue is installed, and the window has re-applied its texts.
    QCOMPARE(out, start + '|' + start);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(childVariable)) return runLanguageChild(argc, argv);

    // Keep the user's settings out of reach: a fresh store for this run.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QSettings().setValue(QStringLiteral("rememberScans"), false); // no comparison notes
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"
