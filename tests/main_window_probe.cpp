/*
 * Bodies of the probe's waits and scan, and of the window-test helpers: reading chart rows back
 * from the model, answering modal widgets on a 10 ms poll, and taking file URLs away from
 * QDesktopServices. The waits go through QTest::qWaitFor, which keeps the event loop running, so
 * the window's queued work goes on while a test waits.
 */
#include "main_window_probe.h"

#include "tree_difference.h"

bool MainWindowProbe::waitForRemoval(int ms) {
    return QTest::qWaitFor([this] { return !w.folderActions->IsRemoving(); }, ms);
}

bool MainWindowProbe::scan(const QString& folder) {
    // The spy exists before the click, so a signalReloadTree sent during it is still caught.
    QSignalSpy finished(Core::Instance(), &Core::signalReloadTree);
    w.ChooseFolder(folder);
    ui().StartButton->click();
    return finished.wait(10000);
}

bool MainWindowProbe::waitForIdle(int ms) {
    return QTest::qWaitFor([this] { return !removalRunning() && ui().StartButton->isEnabled(); },
                           ms);
}

QString MainWindowProbe::differenceFromFreshScan() {
    const QSharedPointer<FileSystemEntry> shown = Core::Instance()->GetTree();
    if (shown.isNull()) return QStringLiteral("no tree shown");
    // A second Core scans the shown tree's folder; its tree is then compared with the shown one.
    Core fresh;
    QSignalSpy done(&fresh, &Core::signalReloadTree);
    if (!fresh.SetMainDir(shown->GetDir()) || !done.wait(30000))
        return QStringLiteral("the fresh scan did not end");
    return tree_difference::of(shown.data(), fresh.GetTree().data());
}

namespace window_test {

QList<Row> rowsOf(QStandardItemModel* model) {
    QList<Row> rows;
    // Column 0 gives the name and colour, column 1 the size.
    for (int r = 0; r < model->rowCount(); ++r)
        rows.append({model->index(r, 0).data(Qt::EditRole).toString(),
                     model->index(r, 1).data(Qt::EditRole).toLongLong(),
                     model->index(r, 0).data(Qt::DecorationRole).value<QColor>()});
    return rows;
}

QStringList namesOf(QStandardItemModel* model) {
    QStringList names;
    for (const Row& row : rowsOf(model))
        names << row.name;
    return names;
}

const Row* findRow(const QList<Row>& rows, const QString& name) {
    // The pointer points into `rows` and is valid only while that list lives.
    for (const Row& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

ModalDriver::ModalDriver(std::function<void(QWidget*)> handle) : handler(std::move(handle)) {
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // The "handled" property marks a widget once, so the handler runs once for each modal
        // although the timer fires every 10 ms while it is open.
        if (!modal || modal->property("handled").toBool() || modal->inherits("QProgressDialog"))
            return;
        modal->setProperty("handled", true);
        ++seen;
        handler(modal);
    });
    timer.start();
}

UrlCatcher::UrlCatcher() {
    // Until this object goes, every file URL given to openUrl reaches open() instead of a desktop
    // program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

UrlCatcher::~UrlCatcher() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

NoLauncher::NoLauncher() {
    // A handler without the method named: openUrl cannot hand the URL over.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "noSuchMethod");
}

NoLauncher::~NoLauncher() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void UrlCatcher::open(const QUrl& url) {
    urls << url;
}

} // namespace window_test

#include "moc_main_window_probe.cpp"
