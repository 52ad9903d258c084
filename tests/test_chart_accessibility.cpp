// The chart as screen readers see it: a list of the drawn rows with their
// sizes and shares, then the totals and Back; the current row as the focus,
// and a change of folder announced.

#include "chart_roles.h"
#include "fixture_tree.h"
#include "main_window_probe.h"
#include "pie_view_fixture.h"

#include <QAccessible>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>

using namespace window_test;

namespace {

// What the chart reported to screen readers: events on the view alone.
struct Heard {
    QAccessible::Event type;
    int child;
    QString name; // the view's name when it was heard
};
QObject* listenedTo = nullptr;
QList<Heard> heard;

void listen(QAccessibleEvent* event) {
    if (event->object() != listenedTo) return;
    const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(listenedTo);
    heard.append({event->type(), event->child(), iface ? iface->text(QAccessible::Name) : ""});
}

// Catches the view's events while it lives, as a screen reader would get
// them; restores what was there before. Qt passes events on only while the
// platform says a screen reader listens.
struct ScreenReader {
    QAccessible::UpdateHandler previous;
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    explicit ScreenReader(QObject* view) {
        listenedTo = view;
        heard.clear();
        previous = QAccessible::installUpdateHandler(&listen);
        if (platform) platform->setActive(true);
    }
    ~ScreenReader() {
        if (platform) platform->setActive(false);
        QAccessible::installUpdateHandler(previous);
        listenedTo = nullptr;
    }
    QList<int> focusedChildren() const {
        QList<int> children;
        for (const Heard& h : heard)
            if (h.type == QAccessible::Focus) children << h.child;
        return children;
    }
};

struct Child {
    QAccessible::Role role;
    QString name;
    QString value;
};

QList<Child> childrenOf(QAccessibleInterface* list) {
    QList<Child> children;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        children.append(
            {child->role(), child->text(QAccessible::Name), child->text(QAccessible::Value)});
    }
    return children;
}

QString describe(const QList<Child>& children) {
    QStringList lines;
    for (const Child& c : children)
        lines << QStringLiteral("%1|%2|%3").arg(int(c.role), 0, 16).arg(c.name, c.value);
    return lines.join(QLatin1Char('\n'));
}

// A row of the list: its role, name and value, as describe() writes them.
QString item(const char* name, const char* value) {
    return QStringLiteral("%1|%2|%3")
        .arg(int(QAccessible::ListItem), 0, 16)
        .arg(QString::fromUtf8(name), QString::fromUtf8(value));
}

QString totalsAndBack(const char* totals) {
    return QStringLiteral("%1|%2|\n%3|Back|")
        .arg(int(QAccessible::StaticText), 0, 16)
        .arg(QString::fromUtf8(totals))
        .arg(int(QAccessible::Button), 0, 16);
}

} // namespace

class TestChartAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listOfTheDrawnRows();
    void childrenOutliveTheirRows();
    void focusFollowsTheCurrentRow();
    void folderChangesAreAnnouncedAndBackGoesBack();
};

// The window finds its catalogues in the working folder.
void TestChartAccessibility::initTestCase() {
    QVERIFY(QDir::setCurrent(QStringLiteral(VENDRIAL_BUILD_DIR)));
}

void TestChartAccessibility::listOfTheDrawnRows() {
    ShownChart c(threeSlices()); // alpha 2000, zero 0, beta 1000, gamma 1000
    c.view.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    c.view.AddStatistics(7, 2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&c.view);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    // Without a catalogue the plural texts read as their sources.
    QCOMPARE(describe(childrenOf(list)),
             QStringList({item("alpha", "2,000 %1 bytes, 50.0% of the folder"),
                          item("beta", "1,000 %1 bytes, 25.0% of the folder"),
                          item("gamma", "1,000 %1 bytes, 25.0% of the folder"),
                          totalsAndBack("Total: 3K\nFiles: 7\nDirectories: 2")})
                 .join(QLatin1Char('\n'))
                 .replace(QStringLiteral("%1 "), QString()));
    for (int i = 0; i < list->childCount(); ++i) {
        QCOMPARE(list->indexOfChild(list->child(i)), i);
        QCOMPARE(list->child(i)->parent(), list);
    }
    QCOMPARE(list->child(1)->text(QAccessible::Description),
             c.view.RowDetails(2).join(QLatin1Char('\n')));

    // Where a point on the screen lands: a legend line, a slice, Back.
    const auto on = [&](QPoint viewportPoint) {
        const QPoint global = c.view.viewport()->mapToGlobal(viewportPoint);
        return list->indexOfChild(list->childAt(global.x(), global.y()));
    };
    QCOMPARE(on(c.view.visualRect(c.cell(3, 0)).center()), 2);
    QCOMPARE(on(QPoint(175, 100)), 0); // alpha's slice, above the centre
    QCOMPARE(on(c.view.BackRect().center()), 4);
    QCOMPARE(list->child(4)->rect(),
             QRect(c.view.viewport()->mapToGlobal(c.view.BackRect().topLeft()),
                   c.view.BackRect().size()));

    chart::fill(c.model, {chart::row("empty", 0)});
    QCOMPARE(list->childCount(), 0); // nothing drawn, nothing listed
}

// A child taken before the rows change stays safe to ask, and says it is
// stale while no row is drawn at its place.
void TestChartAccessibility::childrenOutliveTheirRows() {
    auto c = std::make_unique<ShownChart>(threeSlices());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&c->view);
    QAccessibleInterface* third = list->child(2);
    QAccessibleInterface* back = list->child(4);
    const QAccessible::Id id = QAccessible::uniqueId(third);
    QCOMPARE(third->text(QAccessible::Name), QStringLiteral("gamma"));

    chart::fill(c->model, {chart::row("only", 5)});
    QVERIFY(!third->isValid());
    QVERIFY(third->state().invalid);
    QCOMPARE(third->text(QAccessible::Name), QString());
    QCOMPARE(list->indexOfChild(third), -1);
    QCOMPARE(list->indexOfChild(back), 2); // Back follows the one row
    QVERIFY(third->actionInterface()->actionNames().isEmpty());

    chart::fill(c->model, threeSlices());
    QVERIFY(third->isValid());
    QCOMPARE(third->text(QAccessible::Name), QStringLiteral("gamma"));

    // The children go with the view.
    c.reset();
    QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
}

void TestChartAccessibility::focusFollowsTheCurrentRow() {
    ShownChart c(threeSlices());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&c.view);
    c.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&c.view));
    // Arriving by the window's activation, the first row is current.
    QVERIFY(c.view.hasFocus());
    QCOMPARE(c.view.currentIndex().row(), 0);
    ScreenReader reader(&c.view);

    struct Step {
        Qt::Key key;
        int focused; // the list's child
    };
    const Step steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}};
    QList<int> expected;
    for (const Step& step : steps) {
        QTest::keyClick(&c.view, step.key);
        expected << step.focused;
        QCOMPARE(reader.focusedChildren(), expected);
        QCOMPARE(list->indexOfChild(list->focusChild()), step.focused);
        for (int i = 0; i < list->childCount(); ++i)
            QCOMPARE(bool(list->child(i)->state().focused), i == step.focused);
    }
    // "zero" (model row 1) was never current: the cursor skipped it.
    QCOMPARE(c.view.currentIndex().row(), 2);

    // Without the focus, no row is the focus.
    c.view.clearFocus();
    QCOMPARE(list->focusChild(), nullptr);
    QVERIFY(!list->child(1)->state().focused);
}

void TestChartAccessibility::folderChangesAreAnnouncedAndBackGoesBack() {
    QTemporaryDir dir;
    fixture::make(dir.path(), {"big/inner/f=3000", "big/g=100", "small/f=10", "loose=5"});
    const QString root = QDir(dir.path()).absolutePath();
    MainWindow window;
    MainWindowProbe probe(window);
    PieView* view = probe.view();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ScreenReader reader(view);
    QVERIFY(probe.scan(dir.path()));
    QCOMPARE(list->text(QAccessible::Name), "Chart of " + QDir::toNativeSeparators(root));
    QStringList names;
    for (const Child& child : childrenOf(list))
        names << child.name;
    QCOMPARE(names, (QStringList{"big", "small", "[[Files]]", "Total: 3K\nFiles: 4\nDirectories: 3",
                                 "Back"}));
    QCOMPARE(list->child(0)->text(QAccessible::Value), "3,100 bytes, 99.5% of the folder");
    // A pseudo row cannot be entered; a folder row can, as Enter does.
    QCOMPARE(list->child(2)->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::setFocusAction()});

    heard.clear();
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(probe.history(), QVector<QString>{"big"});
    const QString big = "Chart of " + QDir::toNativeSeparators(root + "/big");
    QCOMPARE(list->text(QAccessible::Name), big);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("inner"));
    auto announced = [](const QString& name) {
        QList<QAccessible::Event> events;
        for (const Heard& h : heard)
            if (h.name == name && h.type != QAccessible::Focus) events << h.type;
        return events;
    };
    QCOMPARE(announced(big),
             (QList<QAccessible::Event>{QAccessible::NameChanged, QAccessible::ObjectReorder}));

    heard.clear();
    QAccessibleInterface* back = list->child(list->childCount() - 1);
    QCOMPARE(back->role(), QAccessible::Button);
    QCOMPARE(back->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::pressAction()});
    back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(probe.history(), QVector<QString>{});
    QCOMPARE(announced("Chart of " + QDir::toNativeSeparators(root)),
             (QList<QAccessible::Event>{QAccessible::NameChanged, QAccessible::ObjectReorder}));

    // The name follows the language.
    probe.ui().actionRussian->trigger();
    QTRY_COMPARE(list->text(QAccessible::Name),
                 QString::fromUtf8("Диаграмма папки ") + QDir::toNativeSeparators(root));
    probe.ui().actionEnglish->trigger();
}

int main(int argc, char** argv) {
    return runIsolated<TestChartAccessibility>(argc, argv);
}

#include "test_chart_accessibility.moc"
