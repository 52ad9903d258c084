// What the window tells about folders a scan could not read: the status
// line's note, the marks on the chart's rows, the list in View > Unreadable
// Folders..., and the box for a chosen folder that cannot be read at all.
#include "fixture_tree.h"
#include "main_window_probe.h"
#include "unprivileged.h"
#include "unreadable_folders_dialog.h"

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace window_test;

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Each chart row as "name=1" when the legend marks it, "name=0" when not, in
// name order (rows of equal size keep no order).
QByteArray marks(QStandardItemModel* model) {
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString() + '=' +
                    (model->index(r, 0).data(PieView::HoldsUnreadableRole).toBool() ? '1' : '0');
    rows.sort();
    return rows.join(' ').toUtf8();
}

// The child's side, as the unprivileged user: scans through the window and
// reports what it shows.
QByteArray windowCase(const QString& t) {
    if (access(native(t).constData(), R_OK | X_OK) != 0)
        return "S:the temporary folder is out of reach of user 65534";
    // The catalogues, English plural forms among them, from the working directory.
    if (!QDir::setCurrent(QStringLiteral(VENDRIAL_BUILD_DIR))) return "no build folder";
    MainWindow window;
    MainWindowProbe probe(window);
    Ui_MainWindow& ui = probe.ui();
    if (!probe.scan(t)) return "scan did not end";
    QByteArray out = "status: " + ui.currentPath->text().toUtf8() + '\n';
    out += "marks: " + marks(probe.model()) + '\n';
    out += "menu: " + QByteArray(ui.actionUnreadableFolders->isEnabled() ? "on" : "off") + '\n';

    ModalDriver driver([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            out += "box: " + box->windowTitle().toUtf8() + " | " + box->text().toUtf8() + '\n';
            box->button(QMessageBox::Ok)->click();
            return;
        }
        out += "dialog: " + modal->windowTitle().toUtf8() + " | " +
               modal->findChild<QLabel*>(QStringLiteral("summary"))->text().toUtf8() + " | " +
               modal->findChild<QPlainTextEdit*>(QStringLiteral("list"))
                   ->toPlainText()
                   .toUtf8()
                   .replace('\n', ';') +
               '\n';
        QGuiApplication::clipboard()->clear();
        modal->findChild<QPushButton*>(QStringLiteral("copy"))->click();
        out += "copied: " + QGuiApplication::clipboard()->text().toUtf8().replace('\n', ';') + '\n';
        static_cast<QDialog*>(modal)->reject();
    });
    ui.actionUnreadableFolders->trigger();

    // Deeper down the note stays: it is about the scan.
    probe.view()->EnterInFolder(QStringLiteral("big"));
    out += "in big: " + ui.currentPath->text().toUtf8() + '\n';

    // One of them, in English and in Russian.
    if (!probe.scan(t + QStringLiteral("/big"))) return out + "second scan did not end";
    out += "one: " + ui.currentPath->text().toUtf8() + '\n';
    ui.actionRussian->trigger();
    QTest::qWait(0); // the language change arrives as an event
    out += "one, ru: " + ui.currentPath->text().toUtf8() + '\n';
    ui.actionEnglish->trigger();
    QTest::qWait(0);

    // A chosen folder that cannot be read is not called empty; the chart stays.
    QSignalSpy ended(Core::Instance(), &Core::signalTerminateThread);
    probe.window().ChooseFolder(t + QStringLiteral("/big/locked"));
    ui.StartButton->click();
    if (!ended.wait(10000)) return out + "third scan did not end";
    out += "after: " + ui.currentPath->text().toUtf8() + " | " + marks(probe.model()) + '\n';

    // A scan that read everything says nothing and has nothing to list.
    if (!probe.scan(t + QStringLiteral("/fine"))) return out + "last scan did not end";
    out += "clean: " + ui.currentPath->text().toUtf8() + " | " + marks(probe.model()) +
           (ui.actionUnreadableFolders->isEnabled() ? " | on" : " | off") + '\n';
    return out;
}

} // namespace

class TestUnreadableWindow : public QObject {
    Q_OBJECT
private slots:
    void scanTellsWhatItCouldNotRead();
    void listSaysWhenItIsCut();
};

void TestUnreadableWindow::scanTellsWhatItCouldNotRead() {
    QTemporaryDir tmp;
    QVERIFY(chmod(native(tmp.path()).constData(), 0755) == 0);
    const QString t = tmp.path() + QStringLiteral("/T");
    // The nine largest rows cover more than three quarters, so s6 (or
    // another of the equal s*), z1 and z2 share the other row; z1 holds a
    // locked folder.
    fixture::make(t, {"t=200", "big/f=1000", "big/locked/x=5", "fine/f=500", "s1/f=100", "s2/f=100",
                      "s3/f=100", "s4/f=100", "s5/f=100", "s6/f=100", "z1/f=10", "z1/locked/",
                      "z2/f=10"});
    for (const char* locked : {"big/locked", "z1/locked"})
        QVERIFY(chmod(native(t + '/' + locked).constData(), 0) == 0);
    auto restore = qScopeGuard([&] {
        for (const char* locked : {"big/locked", "z1/locked"})
            chmod(native(t + '/' + locked).constData(), 0755);
    });

    const QByteArray report = unprivileged::runSelf({t});
    if (report.startsWith("S:")) QSKIP(report.mid(2).constData());
    const QByteArray tb = t.toUtf8();
    QCOMPARE(report,
             "status: " + tb + " (2 folders could not be read)\n" +
                 "marks: [[Files]]=0 [[Other]]=1 big=1 fine=0 s1=0 s2=0 s3=0 s4=0 s5=0\n"
                 "menu: on\n"
                 "dialog: Unreadable Folders | The scan could not read 2 folders: | " +
                 tb + "/big/locked;" + tb + "/z1/locked\n" + "copied: " + tb + "/big/locked;" + tb +
                 "/z1/locked\n" + "in big: " + tb + "/big (2 folders could not be read)\n" +
                 "one: " + tb + "/big (1 folder could not be read)\n" + "one, ru: " + tb +
                 "/big (1 папку не удалось прочитать)\n" +
                 "box: Unreadable Folder | The folder could not be read.\n" + "after: " + tb +
                 "/big (1 folder could not be read) | [[Files]]=0 locked=1\n" + "clean: " + tb +
                 "/fine | [[Files]]=0 | off\n");
}

void TestUnreadableWindow::listSaysWhenItIsCut() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral("eng.qm"), QStringLiteral(VENDRIAL_BUILD_DIR)));
    QCoreApplication::installTranslator(&english);
    UnreadableFoldersDialog cut({QStringLiteral("/a"), QStringLiteral("/b")}, 5, nullptr);
    QCOMPARE(cut.findChild<QLabel*>(QStringLiteral("summary"))->text(),
             QStringLiteral("The scan could not read 5 folders: the first 2 are listed."));
    QCOMPARE(cut.listText(), QStringLiteral("/a\n/b"));
    UnreadableFoldersDialog whole({QStringLiteral("/a")}, 1, nullptr);
    QCOMPARE(whole.findChild<QLabel*>(QStringLiteral("summary"))->text(),
             QStringLiteral("The scan could not read 1 folder:"));
}

int main(int argc, char** argv) {
    if (argc < 3 || qstrcmp(argv[1], unprivileged::kChildFlag) != 0)
        return runIsolated<TestUnreadableWindow>(argc, argv);
    QTemporaryDir config; // settings of its own, where this user may write
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vendrial"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane-Software"));
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("eng"));
    const QByteArray out = windowCase(QString::fromLocal8Bit(argv[2]));
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

#include "test_unreadable_window.moc"
