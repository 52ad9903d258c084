// A saved scan in the window: File > Open Scan... and --import read it in the
// background and show it as a scan; the status line names the file and date;
// nothing that needs the folders on disk is offered; a bad file leaves the
// chart as it was; Cancel stops the reading.
#include "fixture_tree.h"
#include "main_window_probe.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTextDocumentFragment>

using namespace window_test;

namespace {

const QByteArray kScan =
    "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
    "[{\"name\":\"/srv/data\",\"asize\":4096},{\"name\":\"f\",\"asize\":5},\n"
    "[{\"name\":\"a\"},{\"name\":\"x\",\"asize\":10}],\n"
    "[{\"name\":\"b\"},{\"name\":\"y\",\"asize\":20},[{\"name\":\"in\"},{\"name\":\"z\",\"asize\":"
    "1}]]]]\n";

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

bool diskActionsEnabled(PieView* view) {
    for (const char* name : {"actionOpen", "actionTrash", "actionDelete"}) {
        auto* action = view->findChild<QAction*>(QString::fromLatin1(name));
        if (!action || !action->isEnabled()) return false;
    }
    return true;
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
    QTemporaryDir files;

private slots:
    void importShowsTheTreeAsAScan();
    void badFileKeepsTheChart();
    void cancelStopsTheReading();
    void longStatusKeepsThePathAndShortensTheNote();
};

void TestImportWindow::importShowsTheTreeAsAScan() {
    MainWindow window;
    MainWindowProbe probe(window);
    QTemporaryDir folder;
    fixture::make(folder.path(), {"local/f=7"});
    QVERIFY(probe.scan(folder.path()));
    QVERIFY(diskActionsEnabled(probe.view()));

    const QString path = writeFile(files, QStringLiteral("server.json"), kScan);
    QSignalSpy shown(Core::Instance(), &Core::signalReloadTree);
    window.ImportScan(path);
    QVERIFY(probe.ui().CancelButton->isVisibleTo(&window));
    QVERIFY(!probe.ui().StartButton->isEnabled());
    QVERIFY(shown.wait(10000));

    QCOMPARE(namesOf(probe.model()), (QStringList{"b", "a", QObject::tr("[[Files]]")}));
    QCOMPARE(probe.currentFolder(), QStringLiteral("/srv/data"));
    const QString date =
        QLocale().toString(QDateTime::fromSecsSinceEpoch(1700000000), QLocale::ShortFormat);
    QCOMPARE(probe.ui().currentPath->text(),
             QStringLiteral("/srv/data (from server.json, %1)").arg(date));
    QVERIFY(!diskActionsEnabled(probe.view()));
    QVERIFY(!probe.ui().actionRescan->isEnabled());
    QVERIFY(probe.ui().StartButton->isEnabled());
    QVERIFY(probe.ui().actionOpenScan->isEnabled());

    // Navigation works as in a scanned tree.
    emit probe.view()->EnterInFolder(QStringLiteral("b"));
    QCOMPARE(probe.history(), QVector<QString>{"b"});
    QCOMPARE(namesOf(probe.model()), (QStringList{QObject::tr("[[Files]]"), "in"}));
    // The window's own guards hold even if the menu were bypassed.
    UrlCatcher urls;
    emit probe.view()->OpenFolder(QStringLiteral("in"));
    QVERIFY(urls.urls.isEmpty());

    // One File System holds from the next scan: the saved scan stays on show.
    const bool oneFileSystem = probe.ui().actionOneFileSystem->isChecked();
    probe.ui().actionOneFileSystem->trigger();
    QCOMPARE(QSettings().value(QStringLiteral("oneFileSystem")).toBool(), !oneFileSystem);
    QVERIFY(probe.ui().StartButton->isEnabled());
    QCOMPARE(probe.currentFolder(), QStringLiteral("/srv/data/b"));
    QCOMPARE(probe.history(), QVector<QString>{"b"});
    probe.ui().actionOneFileSystem->trigger();

    // A scan of this machine afterwards gives everything back.
    QVERIFY(probe.scan(folder.path()));
    QVERIFY(diskActionsEnabled(probe.view()));
    QVERIFY(probe.ui().actionRescan->isEnabled());
    QVERIFY(!probe.ui().currentPath->text().contains(QStringLiteral("(from")));
}

void TestImportWindow::badFileKeepsTheChart() {
    MainWindow window;
    MainWindowProbe probe(window);
    QTemporaryDir folder;
    fixture::make(folder.path(), {"one/f=3", "two/g=4"});
    QVERIFY(probe.scan(folder.path()));
    const QStringList before = namesOf(probe.model());
    const QString status = probe.ui().currentPath->text();

    const QString bad = writeFile(files, QStringLiteral("cut.json"), kScan.left(120));
    QString message;
    ModalDriver driver([&message](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            message = box->text();
            QCOMPARE(box->textFormat(), Qt::PlainText);
        }
        modal->close();
    });
    window.ImportScan(bad);
    QVERIFY(QTest::qWaitFor([&] { return driver.seen == 1; }, 10000));
    QCOMPARE(
        message,
        QStringLiteral("The file could not be read: cut.json: byte 120: the file ends too early"));
    QVERIFY(QTest::qWaitFor([&] { return probe.ui().StartButton->isEnabled(); }, 10000));
    QCOMPARE(namesOf(probe.model()), before);
    QCOMPARE(probe.ui().currentPath->text(), status);
    QVERIFY(diskActionsEnabled(probe.view()));
}

void TestImportWindow::cancelStopsTheReading() {
    MainWindow window;
    MainWindowProbe probe(window);
    QTemporaryDir folder;
    fixture::make(folder.path(), {"kept/f=9"});
    QVERIFY(probe.scan(folder.path()));
    const QStringList before = namesOf(probe.model());

    QByteArray big = "[1,2,{},[{\"name\":\"/big\"}";
    for (int i = 0; i < 200000; ++i)
        big += ",{\"name\":\"file" + QByteArray::number(i) + "\",\"asize\":1}";
    big += "]]";
    QSignalSpy shown(Core::Instance(), &Core::signalReloadTree);
    window.ImportScan(writeFile(files, QStringLiteral("big.json"), big));
    probe.ui().CancelButton->click();
    QVERIFY(probe.ui().StartButton->isEnabled());
    QVERIFY(!probe.ui().CancelButton->isVisibleTo(&window));
    QTest::qWait(300);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(namesOf(probe.model()), before);
    QVERIFY(diskActionsEnabled(probe.view()));
}

int main(int argc, char** argv) {
    return runIsolated<TestImportWindow>(argc, argv);
}

// A deep folder read from a file with a long name: the path is shortened as
// always, the note after it ends in "…" within the window, and the label's
// tip holds the whole path.
void TestImportWindow::longStatusKeepsThePathAndShortensTheNote() {
    QString deep = QStringLiteral("/srv");
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/level-%1-of-a-deep-tree").arg(i);
    QByteArray scan = kScan;
    scan.replace("/srv/data", deep.toUtf8());
    const QString name = QString(120, QLatin1Char('n')) + QStringLiteral(".json");
    MainWindow window;
    MainWindowProbe probe(window);
    QSignalSpy shown(Core::Instance(), &Core::signalReloadTree);
    window.ImportScan(writeFile(files, name, scan));
    QVERIFY(shown.wait(10000));

    QLabel* label = probe.ui().currentPath;
    const QString text = label->text();
    QVERIFY2(text.startsWith(probe.truncated(deep) + QStringLiteral(" (from nnn")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QChar(0x2026)), qPrintable(text));
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(text) <=
            std::max(label->width(), label->minimumWidth()));
    QString tip = QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText();
    QCOMPARE(tip.remove(QLatin1Char('\n')).remove(QChar::LineSeparator), deep);
}

#include "test_import_window.moc"
