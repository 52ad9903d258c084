#pragma once

// What the window tests share: a probe into the window's private state, the
// chart model's rows, driving modal boxes, catching the desktop's URLs, and
// a main() that keeps the user's settings out of reach.

#include "core.h"
#include "folder_actions.h"
#include "main_window.h"
#include "pie_view.h"

#include <QApplication>
#include <QColor>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

// Reaches the window's private state; declared a friend by MainWindow.
class MainWindowProbe {
public:
    explicit MainWindowProbe(MainWindow& window) : w(window) {}
    MainWindow& window() { return w; }
    Ui_MainWindow& ui() { return w.ui; }
    QStandardItemModel* model() { return w.model; }
    PieView* view() { return w.pieView; }
    QVector<QString>& history() { return w.history; }
    QString currentFolder() const { return w.currentFolder; }
    void reload(const FileSystemEntry* entry) { w.ReloadChart(entry); }
    QString truncated(QString path) {
        w.TruncatePath(path);
        return path;
    }

    bool removalRunning() const { return w.folderActions->IsRemoving(); }
    // Waits until the removal under way has ended and its end has been shown
    // (any error box included).
    bool waitForRemoval(int ms = 60000);

    // Scans `folder` through the window's own Start button and waits for the end.
    bool scan(const QString& folder);
    // Waits until nothing runs any more (a scan or rescan included): Start is
    // enabled again.
    bool waitForIdle(int ms = 30000);
    // Empty when the shown tree equals a fresh scan of its root, node by node
    // in both measures; otherwise where and how they differ.
    static QString differenceFromFreshScan();

private:
    MainWindow& w;
};

namespace window_test {

struct Row {
    QString name;
    qlonglong size;
    QColor color;
    bool operator==(const Row& o) const {
        return name == o.name && size == o.size && color == o.color;
    }
};

QList<Row> rowsOf(QStandardItemModel* model);
QStringList namesOf(QStandardItemModel* model);
const Row* findRow(const QList<Row>& rows, const QString& name);

// Runs `handle` on every modal widget that opens while this object lives,
// and counts them. A box nobody expected is closed, so a test cannot hang.
// Progress dialogs are left alone: they close themselves, and whether one
// shows depends on how long the work takes.
class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::function<void(QWidget*)> handle);
    int seen = 0;

private:
    std::function<void(QWidget*)> handler;
    QTimer timer;
};

// Catches what the window hands to QDesktopServices::openUrl for file URLs.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url);
};

// Stands for a desktop with no program for file URLs: openUrl fails while
// this object lives.
class NoLauncher : public QObject {
public:
    NoLauncher();
    ~NoLauncher() override;
};

// Runs a QtTest object with a fresh settings store and cache, and the program's names.
template <class Test> int runIsolated(int argc, char** argv) {
    QTemporaryDir config, cache;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Remembered scans go to the cache: a test's stay with the test.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("eng"));
    // Tests scan their fixtures again and again: a comparison with the last
    // scan only where a test asks for one.
    QSettings().setValue(QStringLiteral("rememberScans"), false);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace window_test
