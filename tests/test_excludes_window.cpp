// Excludes in the window: the stored patterns apply to the next scan, the
// editor stores what it is given and offers to scan again, and what was left
// out is said in the status line and the Total line's tooltip, nowhere else.
#include "fixture_tree.h"
#include "main_window_probe.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>

using namespace window_test;

class TestExcludesWindow : public QObject {
    Q_OBJECT
private slots:
    void storedExcludesApplyToTheScan();
    void editorStoresAndScansAgain();
};

// Stores two patterns, then scans. The total of 10+20+30 is what remains once both node_modules
// folders (5000 and 4000) are left out as two folders, and t.tmp and a/u.tmp (7 and 9) as two
// files. Inside "a" only the files entry remains. The stored key is removed at the end.
void TestExcludesWindow::storedExcludesApplyToTheScan() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"a/node_modules/x=5000", "b/node_modules/y=4000", "a/f=10", "b/g=20",
                               "t.tmp=7", "a/u.tmp=9", "keep/k=30"});
    QSettings().setValue(QStringLiteral("excludes"),
                         QStringList{QStringLiteral("node_modules"), QStringLiteral("*.tmp")});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    QVERIFY2(probe.ui().currentPath->text().endsWith(QStringLiteral("(2 folders excluded)")),
             qPrintable(probe.ui().currentPath->text()));
    QCOMPARE(Core::Instance()->GetTree()->GetTotalSize(), 10 + 20 + 30);
    QCOMPARE(Core::Instance()->GetTree()->ExcludedFiles(), quint64(2));
    emit probe.view()->EnterInFolder(QStringLiteral("a"));
    QCOMPARE(namesOf(probe.model()), QStringList{QObject::tr("[[Files]]")});
    QVERIFY2(probe.view()->TotalToolTip().contains(QStringLiteral("2 files excluded")),
             qPrintable(probe.view()->TotalToolTip()));
    QSettings().remove(QStringLiteral("excludes"));
}

void TestExcludesWindow::editorStoresAndScansAgain() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"cache/big=9000", "build/cache/c=400", "src/s=50"});
    QFile tag(dir.path() + QStringLiteral("/cache/CACHEDIR.TAG"));
    QVERIFY(tag.open(QIODevice::WriteOnly));
    tag.write("Signature: 8a477f597d28d172789f06886806bc55");
    tag.close();
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const qint64 before = Core::Instance()->GetTree()->GetTotalSize();

    bool asked = false;
    // The editor dialog opens first. Its patterns get trailing blank lines, which the stored list
    // must not keep. The caches box is checked and the dialog accepted. The message box that
    // follows asks whether to scan again and is answered Yes.
    ModalDriver boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked = true;
            box->button(QMessageBox::Yes)->click();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        QVERIFY(dialog);
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("patterns"))
            ->setPlainText(QStringLiteral("build/cache\n\n"));
        dialog->findChild<QCheckBox*>(QStringLiteral("caches"))->setChecked(true);
        dialog->accept();
    });
    // The spy is attached before the action is triggered, so the reload signal of the rescan
    // cannot be missed.
    QSignalSpy scanned(Core::Instance(), &Core::signalReloadTree);
    probe.ui().actionExcludedFolders->trigger();
    QVERIFY(asked);
    QVERIFY(scanned.wait(10000));
    QCOMPARE(QSettings().value(QStringLiteral("excludes")).toStringList(),
             QStringList{QStringLiteral("build/cache")});
    QCOMPARE(QSettings().value(QStringLiteral("excludeCaches")).toBool(), true);
    // Comes from 9000 for cache/big, 43 for the 43-byte tag file beside it, and 400 for
    // build/cache/c. The two excluded folders are cache (by its tag) and build/cache (by the
    // pattern); src/s stays counted.
    QCOMPARE(Core::Instance()->GetTree()->GetTotalSize(), before - 9000 - 43 - 400);
    QCOMPARE(Core::Instance()->GetTree()->ExcludedFolders(), quint64(2));
    QVERIFY2(probe.ui().currentPath->text().endsWith(QStringLiteral("(2 folders excluded)")),
             qPrintable(probe.ui().currentPath->text()));
}

int main(int argc, char** argv) {
    return window_test::runIsolated<TestExcludesWindow>(argc, argv);
}

#include "test_excludes_window.moc"
