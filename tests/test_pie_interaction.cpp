// The chart view's gestures: Back, double-click, the row menu, dragging,
// clicking and the keyboard cursor.
#include "pie_view_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRubberBand>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Registers chart::Row with the meta-type system so QTest::addColumn<chart::Row> and QFETCH can
// carry whole rows through rowKindDecidesNotLabel_data.
Q_DECLARE_METATYPE(chart::Row)

namespace {

// Angles: alpha 0-180, [[Files]] 180-270, beta 270-315, [[Other]] 315-360;
// the zero row at the end has no slice and no legend line.
QList<chart::Row> gestureRows() {
    // The values sum to 4000, so every 1000 is a quarter turn: alpha's 2000 gives 180 degrees, and
    // files, beta and other give 90, 45 and 45. Row indexes 0 to 4, in this order, are the row
    // numbers that c.cell() and the expected lists use below.
    return {chart::row("alpha", 2000, Qt::red),
            chart::pseudo(ChartRowKind::FilesInFolder, 1000, Qt::green),
            chart::row("beta", 500, Qt::blue),
            chart::pseudo(ChartRowKind::GatheredFolders, 500, Qt::cyan),
            chart::row("zero", 0, Qt::yellow)};
}

// Turns an angle, counted counter-clockwise from three o'clock, into a viewport point around (175,
// 175), which these tests treat as the pie's centre. The sine is subtracted because screen y grows
// downwards: 90 degrees at radius 100 gives (175, 75), straight above the centre.
QPoint onCircle(double degrees, double radius) {
    const double a = qDegreesToRadians(degrees);
    return QPoint(qRound(175 + radius * std::cos(a)), qRound(175 - radius * std::sin(a)));
}

// Viewport point in the middle of a place of the chart, by name.
QPoint place(const QString& where, int h) {
    // Each angle lies inside its slice's span from gestureRows: 292 sits inside beta's 270-315 and
    // 337 inside other's 315-360, so rounding never lands on a border.
    static const QMap<QString, double> angles{
        {"alpha", 90}, {"files", 225}, {"beta", 292}, {"other", 337}};
    static const QMap<QString, int> legend{{"alpha", 0}, {"files", 1}, {"beta", 2}, {"other", 3}};
    // mid(6) drops the "slice " prefix. An unknown name would get angle 0 from value(), so the
    // names must match the map keys exactly.
    if (where.startsWith("slice ")) return onCircle(angles.value(where.mid(6)), 100);
    if (where.startsWith("legend ")) return QPoint(420, 8 + legend.value(where.mid(7)) * h + h / 2);
    if (where == "centre") return QPoint(175, 175);
    if (where == "outside circle") return QPoint(20, 20);
    // Four legend lines end at 8 + 4h, so 8 + 6h lies clear of every drawn line and of the undrawn
    // zero row.
    if (where == "below legend") return QPoint(420, 8 + 6 * h);
    // Aborts on a misspelt place, so a typo fails loudly instead of clicking some default point.
    qFatal("unknown place");
}

// Records what the row menu showed while it was open, for the tests to compare after it closes.
struct MenuSeen {
    bool opened = false;
    QStringList entries; // texts, "-" for a separator
    // allEnabled starts true and is ANDed over every action. anyEnabled starts false and is ORed
    // over non-separator actions only. A menu whose items are all off therefore reads as
    // allEnabled false and anyEnabled false.
    bool allEnabled = true;
    bool anyEnabled = false;
};

// Sends a context-menu request and, if a menu opens, picks the action with
// the given object name (or closes the menu when it is empty).
MenuSeen contextMenu(PieView& view, QPoint pos, const QString& actionName) {
    MenuSeen seen;
    bool looked = false;
    // The zero-delay timer fires in the next event loop that runs. If the context-menu event opens
    // a menu, that is the menu's own modal loop, so the lambda inspects the popup while it is
    // still showing. Otherwise it is the qWaitFor loop below.
    QTimer::singleShot(0, [&] {
        looked = true;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no active popup the view opened no menu, and seen.opened stays false.
        if (!menu) return;
        seen.opened = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            // Separators are stored as "-" so that rowMenu's comparison also checks where the
            // separators fall.
            seen.entries << (a->isSeparator() ? QString("-") : a->text());
            seen.allEnabled = seen.allEnabled && a->isEnabled();
            seen.anyEnabled = seen.anyEnabled || (a->isEnabled() && !a->isSeparator());
            // An empty actionName never matches, so the menu is closed without a choice.
            if (!actionName.isEmpty() && a->objectName() == actionName) chosen = a;
        }
        if (chosen) {
            // The action is made active and Return is pressed on it, so it fires through the
            // menu's own triggered path, just as when a user picks it.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    // The global position is mapped from the viewport point so the event carries the same
    // coordinates a real right-click there would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view.viewport(), &event);
    // Spins the event loop until the timer has run, within QTest's default timeout. If the timer
    // never runs, only a warning is printed and the untouched MenuSeen is returned.
    if (!QTest::qWaitFor([&] { return looked; })) qWarning("menu timer never ran");
    return seen;
}

// Every signal of the view, as "signal:payload".
struct Signals {
    QStringList seen;
    explicit Signals(PieView& v) {
        QObject::connect(&v, &PieView::EnterInFolder, [this](QString n) { seen << "enter:" + n; });
        QObject::connect(&v, &PieView::OpenFolder, [this](QString n) { seen << "open:" + n; });
        QObject::connect(&v, &PieView::TrashFolder, [this](QString n) { seen << "trash:" + n; });
        QObject::connect(&v, &PieView::DeleteFolder, [this](QString n) { seen << "delete:" + n; });
        QObject::connect(&v, &PieView::CopyPath, [this](QString n) { seen << "copy:" + n; });
        QObject::connect(&v, &PieView::Back, [this] { seen << "back"; });
    }
};

// A set of (row, column) pairs makes the comparisons ignore selection order and repeated indexes.
QSet<QPair<int, int>> selectedCells(const PieView& view) {
    QSet<QPair<int, int>> cells;
    for (const QModelIndex& i : view.selectionModel()->selectedIndexes())
        cells.insert({i.row(), i.column()});
    return cells;
}

// Presses and then sends moves to the midpoint and to the end, but never releases. The caller
// releases, so it can inspect the rubber band while the drag is still in progress.
void dragWithLeftButton(QWidget* viewport, QPoint from, QPoint to) {
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const QPoint mid = (from + to) / 2;
    for (QPoint p : {mid, to}) {
        // The move is built by hand so its held-buttons state is LeftButton. The button argument
        // is NoButton because a move changes no button.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), viewport->mapToGlobal(QPointF(p)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
}

} // namespace

// Each X_data slot fills the table that QTest runs slot X once per row of.
class TestPieInteraction : public QObject {
    Q_OBJECT
private slots:
    void pressInBackArea_data();
    void pressInBackArea();
    void doubleClick_data();
    void doubleClick();
    void rowMenu_data();
    void rowMenu();
    void menuChoiceWithoutMenuDoesNothing();
    void rowKindDecidesNotLabel_data();
    void rowKindDecidesNotLabel();
    void removedRowActsNoMore();
    void dragSelectsRange_data();
    void dragSelectsRange();
    void clickOnSliceSelectsItsRow();
    void keyboardCursor_data();
    void keyboardCursor();
    void cursorWithoutCurrentIndex();
    void cursorSkipsUndrawnRows();
    void keysWithoutModel();
    void selectionByRectangle();
    void selectionRegion();
    void noGestureOpensAnEditor_data();
    void noGestureOpensAnEditor();
};

// The back area is the lower right corner from (610, 375) on. It is tried with each button, both
// with the test rows and on an empty chart.
void TestPieInteraction::pressInBackArea_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("slices");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("backs");
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // The button's enum value keeps the row names distinct across the three buttons.
        const QByteArray name = QByteArray::number(int(b));
        QTest::newRow("corner, button " + name) << b << true << QPoint(610, 375) << 1;
        QTest::newRow("far corner, empty chart, button " + name)
            << b << false << QPoint(700, 430) << 1;
    }
    // The x = 609 and y = 374 rows lie one pixel outside the area's edges, so they pin both
    // borders exactly.
    QTest::newRow("left of the area") << Qt::LeftButton << true << QPoint(609, 375) << 0;
    QTest::newRow("above the area") << Qt::LeftButton << true << QPoint(610, 374) << 0;
    QTest::newRow("on a slice") << Qt::LeftButton << true << onCircle(90, 100) << 0;
}

void TestPieInteraction::pressInBackArea() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, slices);
    QFETCH(QPoint, pos);
    QFETCH(int, backs);
    // An empty chart draws no slices, yet its back area must still answer.
    ShownChart c(slices ? gestureRows() : QList<chart::Row>{});
    QSignalSpy back(&c.view, &PieView::Back);
    QTest::mousePress(c.view.viewport(), button, {}, pos);
    // Back must already be emitted on the press; the second comparison checks that the release
    // adds nothing.
    QCOMPARE(back.count(), backs); // at once, on the press
    QTest::mouseRelease(c.view.viewport(), button, {}, pos);
    QCOMPARE(back.count(), backs);
}

// Only real folder rows enter on a double-click, whether on the slice or on the legend line.
// Pseudo rows and empty places emit nothing.
void TestPieInteraction::doubleClick_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("slice") << "slice alpha" << QStringList{"enter:alpha"};
    QTest::newRow("its legend row") << "legend alpha" << QStringList{"enter:alpha"};
    QTest::newRow("later slice") << "slice beta" << QStringList{"enter:beta"};
    QTest::newRow("later legend row") << "legend beta" << QStringList{"enter:beta"};
    QTest::newRow("files row") << "slice files" << QStringList{};
    QTest::newRow("other row") << "legend other" << QStringList{};
    QTest::newRow("centre") << "centre" << QStringList{};
    QTest::newRow("outside circle") << "outside circle" << QStringList{};
    QTest::newRow("below legend") << "below legend" << QStringList{};
}

void TestPieInteraction::doubleClick() {
    QFETCH(QString, where);
    QFETCH(QStringList, expected);
    ShownChart c(gestureRows());
    Signals sig(c.view);
    // place() needs the fixture's legend line height c.h to find legend points.
    QTest::mouseDClick(c.view.viewport(), Qt::LeftButton, {}, place(where, c.h));
    QCOMPARE(sig.seen, expected);
    QVERIFY(!c.view.findChild<QLineEdit*>()); // never starts editing
}

// A menu opens only over real folder rows. Files, other, the centre and the space below the legend
// open none, so the chosen action there must have no effect.
void TestPieInteraction::rowMenu_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected"); // empty with no menu
    QTest::addColumn<bool>("opens");
    QTest::newRow("Show on slice") << "slice alpha"
                                   << "actionShow" << QStringList{"enter:alpha"} << true;
    QTest::newRow("Open on legend") << "legend alpha"
                                    << "actionOpen" << QStringList{"open:alpha"} << true;
    QTest::newRow("Delete on slice") << "slice beta"
                                     << "actionDelete" << QStringList{"delete:beta"} << true;
    QTest::newRow("Move to Trash on legend") << "legend alpha"
                                             << "actionTrash" << QStringList{"trash:alpha"} << true;
    QTest::newRow("Copy Path on legend") << "legend alpha"
                                         << "actionCopyPath" << QStringList{"copy:alpha"} << true;
    QTest::newRow("Show on legend") << "legend beta"
                                    << "actionShow" << QStringList{"enter:beta"} << true;
    // An empty action name closes the open menu without a choice, so no signal is expected.
    QTest::newRow("closed without choice") << "slice beta"
                                           << "" << QStringList{} << true;
    QTest::newRow("files slice") << "slice files"
                                 << "actionShow" << QStringList{} << false;
    QTest::newRow("files legend") << "legend files"
                                  << "actionShow" << QStringList{} << false;
    QTest::newRow("other slice") << "slice other"
                                 << "actionDelete" << QStringList{} << false;
    QTest::newRow("other legend") << "legend other"
                                  << "actionOpen" << QStringList{} << false;
    QTest::newRow("centre") << "centre"
                            << "actionShow" << QStringList{} << false;
    QTest::newRow("below legend") << "below legend"
                                  << "actionShow" << QStringList{} << false;
}

void TestPieInteraction::rowMenu() {
    QFETCH(QString, where);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    QFETCH(bool, opens);
    ShownChart c(gestureRows());
    Signals sig(c.view);
    const QPoint pos = place(where, c.h);
    const MenuSeen seen = contextMenu(c.view, pos, action);
    QCOMPARE(seen.opened, opens);
    if (opens) {
        // All seven entries are listed, "&" marks included, so renamed, reordered or missing items
        // all fail.
        QCOMPARE(seen.entries, (QStringList{"&Show", "&Open", "-", "Move to &Trash", "&Delete", "-",
                                            "Copy &Path"}));
        QVERIFY(seen.allEnabled);
        // The row the menu acts on is column 0 of the row under the click, whether the click hit a
        // slice (column 1) or a legend line.
        QCOMPARE(PieViewProbe::menuIndex(c.view), c.cell(c.view.indexAt(pos).row(), 0));
    }
    QCOMPARE(sig.seen, expected);
}

void TestPieInteraction::menuChoiceWithoutMenuDoesNothing() {
    ShownChart c(gestureRows());
    Signals sig(c.view);
    auto* menu = c.view.findChild<QMenu*>();
    QAction* show = c.view.findChild<QAction*>("actionShow");
    // triggered is emitted by hand, as a shortcut might fire it, before any row menu has recorded
    // a row.
    emit menu->triggered(show); // no row menu was ever opened
    QVERIFY(sig.seen.isEmpty());

    // The last row stays the menu's row; the choice is known by its action.
    contextMenu(c.view, place("legend beta", c.h), "");
    emit menu->triggered(c.view.findChild<QAction*>("actionDelete"));
    QAction foreign("&Rename");
    // An action that is not one of the view's own is ignored, so only "delete:beta" is recorded.
    emit menu->triggered(&foreign);
    QCOMPARE(sig.seen, QStringList{"delete:beta"});
}

// A removed folder's row keeps its menu, with every item off, and answers no
// gesture, key or screen-reader action; the next row is untouched by that.
void TestPieInteraction::removedRowActsNoMore() {
    QList<chart::Row> rows = gestureRows();
    // Row 0 is alpha, the half-circle slice and the first legend line.
    rows[0].removed = true; // alpha
    ShownChart c(rows);
    Signals sig(c.view);

    const MenuSeen seen = contextMenu(c.view, place("slice alpha", c.h), "");
    QVERIFY(seen.opened);
    // The menu keeps all seven entries but greys them, and anyEnabled proves that not one item is
    // on.
    QCOMPARE(seen.entries.size(), 7);
    QVERIFY(!seen.anyEnabled);
    // Chosen all the same (a stale shortcut), an item does nothing.
    emit c.view.findChild<QMenu*>()->triggered(c.view.findChild<QAction*>("actionDelete"));
    QTest::mouseDClick(c.view.viewport(), Qt::LeftButton, {}, place("legend alpha", c.h));
    // Return, Delete, Shift+Delete and Ctrl+C are all tried on the removed row's cell. The final
    // check expects none of them to emit.
    c.view.setCurrentIndex(c.cell(0, 0));
    QTest::keyClick(&c.view, Qt::Key_Return);
    QTest::keyClick(&c.view, Qt::Key_Delete);
    QTest::keyClick(&c.view, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(&c.view, Qt::Key_C, Qt::ControlModifier);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&c.view);
    // The removed row offers screen readers only the set-focus action. The press tried next must
    // emit nothing either.
    QCOMPARE(list->child(0)->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::setFocusAction()});
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(sig.seen, QStringList());

    // Its menu gave the items back: the live row acts as before.
    const MenuSeen live = contextMenu(c.view, place("slice beta", c.h), "actionDelete");
    QVERIFY(live.allEnabled);
    c.view.setCurrentIndex(c.cell(2, 0));
    QTest::keyClick(&c.view, Qt::Key_Return);
    // The order is Delete from beta's menu first, then Return on the current cell, which enters
    // beta.
    QCOMPARE(sig.seen, (QStringList{"delete:beta", "enter:beta"}));
}

// Only the row's kind decides whether it acts. A Folder row named like a pseudo row, even in
// translation, still acts, and its signals carry its key when that differs from its label. Pseudo
// kinds and None do nothing, even when they are named like a folder.
void TestPieInteraction::rowKindDecidesNotLabel_data() {
    QTest::addColumn<chart::Row>("row");
    QTest::addColumn<QStringList>("expected"); // Delete from the menu, then a double-click
    using K = ChartRowKind;
    // chart::row gives a plain folder row. Kind and key are then overwritten, and an empty key
    // leaves the label as the payload in the other rows.
    auto make = [](const QString& name, K kind, const QString& key = QString()) {
        chart::Row r = chart::row(name, 2000);
        r.kind = kind;
        r.key = key;
        return r;
    };
    for (const char* name : {"[[Files]]", "[[Other]]", "[[Файлы]]", "[[Остальное]]"})
        QTest::newRow(name) << make(name, K::Folder)
                            << QStringList{"delete:" + QString(name), "enter:" + QString(name)};
    QTest::newRow("key differs from label")
        << make("shown", K::Folder, "on disk") << QStringList{"delete:on disk", "enter:on disk"};
    QTest::newRow("files row named like a folder")
        << make("alpha", K::FilesInFolder) << QStringList{};
    QTest::newRow("gathered row named like a folder")
        << make("alpha", K::GatheredFolders) << QStringList{};
    QTest::newRow("row with no kind") << make("alpha", K::None) << QStringList{};
}

void TestPieInteraction::rowKindDecidesNotLabel() {
    QFETCH(chart::Row, row);
    QFETCH(QStringList, expected);
    // The pseudo labels in the language some of the folders are named in.
    TableTranslator russian;
    for (const char* context : {"PieView", "QObject"}) {
        russian.table[QString(context) + "|[[Files]]"] = QStringLiteral("[[Файлы]]");
        russian.table[QString(context) + "|[[Other]]"] = QStringLiteral("[[Остальное]]");
    }
    QCoreApplication::installTranslator(&russian);
    // The guard removes the translator on every exit, including an early return from a failed
    // QCOMPARE, so later tests see untranslated labels.
    auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&russian); });
    ShownChart c({row, chart::row("beta", 500)});
    // Re-translates after the translator is installed, so the view's own pseudo labels become the
    // Russian ones.
    c.view.retranslateUi();
    Signals sig(c.view);
    const MenuSeen seen = contextMenu(c.view, place("slice alpha", c.h), "actionDelete");
    // A menu is expected exactly when the row should act.
    QCOMPARE(seen.opened, !expected.isEmpty());
    QTest::mouseDClick(c.view.viewport(), Qt::LeftButton, {}, place("legend alpha", c.h));
    QCOMPARE(sig.seen, expected);
}

void TestPieInteraction::dragSelectsRange_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QString>("to"); // a place, or "legend top"
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("columns");
    // The drag touches only alpha and other; the rows between come too.
    QTest::newRow("across the three o'clock line")
        << onCircle(30, 120) << "slice other" << QList<int>{0, 1, 2, 3} << QList<int>{1};
    QTest::newRow("slice into legend rows")
        << onCircle(292, 100) << "legend top" << QList<int>{0, 1, 2, 3} << QList<int>{0, 1};
    QTest::newRow("within legend")
        << QPoint(400, 8 + 1) << "legend beta" << QList<int>{0, 1, 2} << QList<int>{0};
}

void TestPieInteraction::dragSelectsRange() {
    QFETCH(QPoint, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, columns);
    ShownChart c(gestureRows());
    const QPoint end = to == "legend top" ? QPoint(400, 10) : place(to, c.h);
    QSignalSpy back(&c.view, &PieView::Back);

    dragWithLeftButton(c.view.viewport(), from, end);
    auto* band = c.view.viewport()->findChild<QRubberBand*>();
    QVERIFY(band);
    QVERIFY(band->isVisible());
    // The band matches the rectangle from press to last move, normalized because a drag may run up
    // or left of its start.
    QCOMPARE(band->geometry(), QRect(from, end).normalized());
    QTest::mouseRelease(c.view.viewport(), Qt::LeftButton, {}, end);
    QVERIFY(!band->isVisible());

    QSet<QPair<int, int>> expected;
    for (int r : rows)
        for (int col : columns)
            expected.insert({r, col});
    QCOMPARE(selectedCells(c.view), expected);
    // A drag must never count as a press in the back area.
    QCOMPARE(back.count(), 0);
}

void TestPieInteraction::clickOnSliceSelectsItsRow() {
    ShownChart c(gestureRows());
    Signals sig(c.view);
    QTest::mouseClick(c.view.viewport(), Qt::LeftButton, {}, place("slice beta", c.h));
    // A click on a slice makes the slice cell, column 1 of row 2, current.
    QCOMPARE(c.view.currentIndex(), c.cell(2, 1));
    QCOMPARE(selectedCells(c.view), (QSet<QPair<int, int>>{{2, 1}}));
    QVERIFY(sig.seen.isEmpty());

    // The row's legend line is drawn selected, the others are not.
    const QImage image = c.view.viewport()->grab().toImage();
    const QRgb base = c.view.palette().color(QPalette::Base).rgb();
    // Counts the 80 pixels from x = 600 to 679 on line k's middle row that differ from the Base
    // colour. All 80 differ only on the selected line.
    auto highlighted = [&](int k) { // past the short names: only a selection fills it
        int n = 0;
        for (int x = 600; x < 680; ++x)
            if (image.pixel(x, 8 + k * c.h + c.h / 2) != base) ++n;
        return n;
    };
    QCOMPARE(highlighted(2), 80);
    QCOMPARE(highlighted(0), 0);
    QCOMPARE(highlighted(3), 0);
}

void TestPieInteraction::keyboardCursor_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedRow");
    // Up and Left at the top and Right at the bottom stay put. Right and Left also move down and
    // up, and no key lands on the zero row 4.
    QTest::newRow("up at top") << 0 << 1 << int(Qt::Key_Up) << 0;
    QTest::newRow("left at top") << 0 << 0 << int(Qt::Key_Left) << 0;
    // From the undrawn row 4, Down goes to row 3, the last drawn row, and never further down.
    QTest::newRow("down from the undrawn last row: last drawn") << 4 << 1 << int(Qt::Key_Down) << 3;
    QTest::newRow("right at bottom") << 3 << 0 << int(Qt::Key_Right) << 3;
    QTest::newRow("down in the middle") << 1 << 0 << int(Qt::Key_Down) << 2;
    QTest::newRow("down never onto the zero row") << 3 << 1 << int(Qt::Key_Down) << 3;
    QTest::newRow("home") << 3 << 1 << int(Qt::Key_Home) << 0;
    QTest::newRow("end: the last drawn row") << 1 << 0 << int(Qt::Key_End) << 3;
    // Page Down from row 0 stops at row 3 because fewer than a page of drawn rows follow.
    QTest::newRow("page down: a page of rows, at most the last")
        << 0 << 0 << int(Qt::Key_PageDown) << 3;
    QTest::newRow("page up") << 3 << 0 << int(Qt::Key_PageUp) << 0;
    QTest::newRow("up in the middle") << 2 << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("right moves down") << 2 << 0 << int(Qt::Key_Right) << 3;
    QTest::newRow("left moves up") << 2 << 1 << int(Qt::Key_Left) << 1;
}

void TestPieInteraction::keyboardCursor() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, expectedRow);
    ShownChart c(gestureRows());
    c.view.setCurrentIndex(c.cell(row, column));
    QTest::keyClick(&c.view, Qt::Key(key));
    // Every move keeps the starting column; only the row changes.
    QCOMPARE(c.view.currentIndex(), c.cell(expectedRow, column));
}

void TestPieInteraction::cursorWithoutCurrentIndex() {
    ShownChart c(gestureRows());
    c.view.selectionModel()->clearCurrentIndex();
    // With no current row, a move starts before the first drawn row.
    QCOMPARE(c.view.moveCursor(OpenPieView::Down, {}), c.cell(0, 0));
    QCOMPARE(c.view.moveCursor(OpenPieView::Up, {}), c.cell(0, 0));
    QCOMPARE(c.view.moveCursor(OpenPieView::End, {}), c.cell(3, 0));
    c.view.setCurrentIndex(c.cell(2, 0));
    QCOMPARE(c.view.moveCursor(OpenPieView::Home, {}), c.cell(0, 0));
    // rows() counts all five model rows, the undrawn zero row included.
    QCOMPARE(c.view.rows(c.cell(2, 0)), 5);
}

// A zero row between two slices is never current: moves step over it, and
// from it (set by a program) they go to its drawn neighbours.
void TestPieInteraction::cursorSkipsUndrawnRows() {
    // Row 1 is the zero row, lying between the drawn alpha at 0 and beta at 2.
    ShownChart c(threeSlices()); // alpha, zero, beta, gamma
    struct Move {
        int from;
        OpenPieView::CursorAction action;
        int to;
    };
    // Down from 0 steps over row 1 to row 2, and Up from 2 returns to 0. Set on row 1 itself, Up
    // and Down go to 0 and 2. At either end, a further move stays put.
    const Move moves[] = {
        {0, OpenPieView::Down, 2}, {2, OpenPieView::Up, 0},  {1, OpenPieView::Up, 0},
        {1, OpenPieView::Down, 2}, {0, OpenPieView::End, 3}, {3, OpenPieView::Down, 3},
        {2, OpenPieView::Home, 0}, {0, OpenPieView::Up, 0},
    };
    for (const Move& move : moves) {
        c.view.setCurrentIndex(c.cell(move.from, 1));
        QCOMPARE(c.view.moveCursor(move.action, {}), c.cell(move.to, 1));
    }
}

// A view that was never given a model takes keys without touching one.
void TestPieInteraction::keysWithoutModel() {
    // No model is ever set, so key handling and moveCursor run with nothing to index.
    OpenPieView view;
    view.resize(400, 300);
    view.show();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_End})
        QTest::keyClick(&view, key);
    // Asked to move without a model, the view returns an invalid index.
    QVERIFY(!view.moveCursor(OpenPieView::Down, {}).isValid());
    QVERIFY(!view.currentIndex().isValid());
}

void TestPieInteraction::selectionByRectangle() {
    // In the smaller 400-by-250 viewport, scrolled 100 to the right, content x 300 to 360 shows at
    // viewport x 200 to 260.
    ShownChart c(gestureRows(), QSize(400, 250));
    c.scroll(100, 0);
    // Viewport rectangle over the beta legend row only, given back to front.
    const QRect legendBeta(QPoint(360 - 100, 8 + 2 * c.h + 5), QPoint(300 - 100, 8 + 2 * c.h + 1));
    c.view.setSelection(legendBeta, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(selectedCells(c.view), (QSet<QPair<int, int>>{{2, 0}}));

    // Nothing under the rectangle: a clearing command empties the selection.
    c.view.setSelection(QRect(600, 200, 5, 5), QItemSelectionModel::ClearAndSelect);
    QVERIFY(c.view.selectionModel()->selectedIndexes().isEmpty());
}

void TestPieInteraction::selectionRegion() {
    ShownChart c(gestureRows());
    QVERIFY(c.view.visualRegionForSelection(QItemSelection()).isEmpty());
    const QItemSelection legendRows(c.cell(0, 0), c.cell(2, 0));
    // Legend rows 0 to 2 map to one rectangle at x 350, width 342, starting at y 8 and three line
    // heights tall.
    QCOMPARE(c.view.visualRegionForSelection(legendRows), QRegion(QRect(350, 8, 342, 3 * c.h)));
    // A slice cell stands for the whole viewport.
    QCOMPARE(c.view.visualRegionForSelection(QItemSelection(c.cell(1, 1), c.cell(1, 1))),
             QRegion(c.view.viewport()->rect()));
}

// A label edited in place would no longer name its folder, and the row menu
// would act on the typed name.
void TestPieInteraction::noGestureOpensAnEditor_data() {
    // Gestures that would start an editor in a plain item view; edit call runs the edit methods
    // directly.
    QTest::addColumn<QString>("gesture");
    for (const char* g : {"F2", "typing", "double-click", "click selected", "edit call"})
        QTest::newRow(g) << QString(g);
}

void TestPieInteraction::noGestureOpensAnEditor() {
    QFETCH(QString, gesture);
    ShownChart c(gestureRows());
    Signals sig(c.view);
    const QPoint alpha = place("legend alpha", c.h);
    // Clicking alpha's legend line first gives each gesture a current item to act on.
    QTest::mouseClick(c.view.viewport(), Qt::LeftButton, {}, alpha);
    QCOMPARE(c.view.currentIndex(), c.cell(0, 0));
    if (gesture == "F2") {
        QTest::keyClick(&c.view, Qt::Key_F2);
    } else if (gesture == "typing") {
        // Typed text must not open an editor on the current row.
        QTest::keyClicks(&c.view, "beta");
    } else if (gesture == "double-click") {
        QTest::mouseDClick(c.view.viewport(), Qt::LeftButton, {}, alpha);
    } else if (gesture == "click selected") {
        // Waiting past the double-click interval makes the next click a fresh click on the already
        // selected item, not a double-click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(c.view.viewport(), Qt::LeftButton, {}, alpha);
    } else {
        // edit() must refuse both cells under the broad and the key-press triggers. Then the base
        // class's one-argument edit is called by its qualified name.
        for (auto trigger : {QAbstractItemView::AllEditTriggers, QAbstractItemView::EditKeyPressed})
            for (int column : {0, 1})
                QVERIFY(!c.view.edit(c.cell(0, column), trigger, nullptr));
        c.view.QAbstractItemView::edit(c.cell(0, 0));
    }
    // Gives any queued or deferred editor a chance to appear before the check.
    QTest::qWait(20);
    QVERIFY(!c.view.findChild<QLineEdit*>());
    // The model's label is unchanged, so no editor wrote into it.
    QCOMPARE(c.model.index(0, 0).data().toString(), QStringLiteral("alpha"));

    // The menu still acts on the clicked row.
    sig.seen.clear();
    // After the gesture, the row menu still acts on alpha by its model name.
    contextMenu(c.view, place("slice alpha", c.h), "actionDelete");
    QCOMPARE(sig.seen, QStringList{"delete:alpha"});
}

// QTEST_MAIN builds the application object and runs each slot. The .moc include is needed because
// this Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestPieInteraction)
#include "test_pie_interaction.moc"
