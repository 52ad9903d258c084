// instant_open_bench [--repeat N] DIR
// Start to first chart in the real window (offscreen), for a scan of DIR with
// and without a remembered record of it: scans DIR once so that its record is
// kept, then N times starts a scan of it again from another folder's chart
// and times how long until the chart shows rows (the record's at once); and N
// times with records off, when the chart waits for the walk. Prints the
// medians in milliseconds and their ratio.
#include "core.h"
#include "main_window.h"
#include "pie_view.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool waitIdle(MainWindow& window) {
    return QTest::qWaitFor(
        [&window] {
            const QWidget* start = window.findChild<QWidget*>(QStringLiteral("StartButton"));
            return start && start->isEnabled();
        },
        600000);
}

bool scan(MainWindow& window, const QString& folder) {
    window.ChooseFolder(folder);
    QMetaObject::invokeMethod(&window, "slotFind");
    return waitIdle(window);
}

// Starts a scan of `folder` from `elsewhere`'s chart; the milliseconds until the chart has rows.
qint64 firstChart(MainWindow& window, PieView* view, const QString& elsewhere,
                  const QString& folder) {
    if (!scan(window, elsewhere)) return -1;
    window.ChooseFolder(folder);
    QElapsedTimer clock;
    clock.start();
    const QString before = view->model()->index(0, 0).data().toString();
    QMetaObject::invokeMethod(&window, "slotFind");
    const bool shown = QTest::qWaitFor(
        [&] {
            return view->isEnabled() && view->model()->rowCount() > 0 &&
                   view->model()->index(0, 0).data().toString() != before;
        },
        600000);
    const qint64 ms = clock.elapsed();
    return shown && waitIdle(window) ? ms : -1;
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config, cache, elsewhere;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    int repeat = 5;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = args[++i].toInt();
        else
            folder = QDir(args[i]).absolutePath();
    }
    if (folder.isEmpty() || repeat < 1) {
        std::fprintf(stderr, "usage: instant_open_bench [--repeat N] DIR\n");
        return 2;
    }
    // Not empty: an empty folder's scan ends in a box nobody would close.
    QDir(elsewhere.path()).mkdir(QStringLiteral("x"));
    QFile file(elsewhere.path() + QStringLiteral("/x/f"));
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) return 1;
    file.close();
    MainWindow window;
    PieView* view = window.findChild<PieView*>();
    if (!view || !scan(window, folder)) return 1;
    Core::Instance()->Records().Wait(); // the record is kept

    std::vector<qint64> with, without;
    for (int i = 0; i < repeat; ++i) {
        with.push_back(firstChart(window, view, elsewhere.path(), folder));
        Core::Instance()->Records().Wait();
    }
    Core::Instance()->Records().SetRemember(false); // no record found, none kept
    for (int i = 0; i < repeat; ++i)
        without.push_back(firstChart(window, view, elsewhere.path(), folder));
    for (const auto& [name, runs] : {std::pair{"with", &with}, std::pair{"without", &without}}) {
        std::printf("%s a record:", name);
        for (qint64 ms : *runs)
            std::printf(" %lld", static_cast<long long>(ms));
        std::printf(" ms\n");
    }
    const qint64 a = median(with), b = median(without);
    std::printf("start to first chart, median of %d: with a record %lld ms, without %lld ms "
                "(%.2fx)\n",
                repeat, static_cast<long long>(a), static_cast<long long>(b),
                a > 0 ? double(b) / double(a) : 0.0);
    return 0;
}
