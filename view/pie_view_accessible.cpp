/*
 * Builds what screen readers see of the chart view: a list over the PieView whose children are the
 * drawn rows in legend order, then the totals and the Back control. Children are made on demand by
 * childOfPart, registered with Qt's accessibility registry and kept by part number in partIds, so
 * repeated queries return the same id. Each part keeps only its view and part number and reads its
 * row, texts, geometry and state from the view on every call. Actions on parts go through the
 * view's GoBack, EnterRow and current index, the same paths the keys take.
 */
#include "pie_view_accessible.h"

#include "chart_roles.h"
#include "chart_texts.h"
#include "pie_view.h"

#include <QWidget>
#include <QWindow>

PieViewAccessible::PieViewAccessible(PieView* view) : QAccessibleWidget(view, QAccessible::List) {}

PieViewAccessible::~PieViewAccessible() {
    for (QAccessible::Id id : std::as_const(partIds))
        QAccessible::deleteAccessibleInterface(id);
}

// Only an object whose class name is PieView and that casts to it gets this interface; any other
// gets null.
QAccessibleInterface* PieViewAccessible::Factory(const QString& className, QObject* object) {
    if (className != QLatin1String("PieView")) return nullptr;
    auto* view = qobject_cast<PieView*>(object);
    return view ? new PieViewAccessible(view) : nullptr;
}

// widget() is the view given to the constructor, so the static_cast holds.
PieView* PieViewAccessible::view() const {
    return static_cast<PieView*>(widget());
}

// With three drawn rows there are five children: 0 to 2 the rows, 3 the totals, 4 Back. Nothing
// drawn means no children at all, not even the totals or Back.
int PieViewAccessible::childCount() const {
    const int rows = int(view()->DrawnRows().size());
    return rows > 0 ? rows + 2 : 0;
}

// The inverse of child(): a row part at or past the drawn count, as after rows went away, gives
// -1.
int PieViewAccessible::indexOfPart(int part) const {
    const int rows = int(view()->DrawnRows().size());
    if (rows == 0) return -1;
    switch (part) {
    case ChartPartAccessible::Totals:
        return rows;
    case ChartPartAccessible::Back:
        return rows + 1;
    default:
        return part < rows ? part : -1;
    }
}

QAccessibleInterface* PieViewAccessible::child(int index) const {
    const int rows = int(view()->DrawnRows().size());
    if (index < 0 || index >= childCount()) return nullptr;
    if (index < rows) return childOfPart(index);
    return childOfPart(index == rows ? ChartPartAccessible::Totals : ChartPartAccessible::Back);
}

// A part number keeps its child object, so the child at legend place 2 keeps its id even when a
// different row comes to be drawn there.
QAccessibleInterface* PieViewAccessible::childOfPart(int part) const {
    const auto known = partIds.constFind(part);
    if (known != partIds.cend()) {
        if (QAccessibleInterface* kept = QAccessible::accessibleInterface(*known)) return kept;
        // Deleted from Qt's registry by someone else: made anew below.
    }
    auto* made = new ChartPartAccessible(view(), part); // owned by Qt's registry
    partIds.insert(part, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Only parts of this same view are found; an interface of another view or of another kind gives
// -1.
int PieViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* part = dynamic_cast<const ChartPartAccessible*>(child);
    if (!part || part->View() != view()) return -1;
    return indexOfPart(part->Part());
}

// The point is global. The totals and Back are tested before the slices, so they win where they
// overlap, and a hit on a row that is not drawn gives no child.
QAccessibleInterface* PieViewAccessible::childAt(int x, int y) const {
    if (childCount() == 0) return nullptr;
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (view()->TotalsRect().contains(point)) return childOfPart(ChartPartAccessible::Totals);
    if (view()->BackRect().contains(point)) return childOfPart(ChartPartAccessible::Back);
    const QModelIndex hit = view()->indexAt(point);
    const int place = hit.isValid() ? int(view()->DrawnRows().indexOf(hit.row())) : -1;
    return place >= 0 ? childOfPart(place) : nullptr;
}

// Matches what currentChanged announces: no focus child without the keyboard focus or a current
// drawn row.
QAccessibleInterface* PieViewAccessible::focusChild() const {
    if (!view()->hasFocus() || !view()->currentIndex().isValid()) return nullptr;
    const int place = int(view()->DrawnRows().indexOf(view()->currentIndex().row()));
    return place >= 0 ? childOfPart(place) : nullptr;
}

// ---- one part ----------------------------------------------------------------

int ChartPartAccessible::row() const {
    // Totals and Back have negative part numbers, so both give -1 here.
    if (!chart || part < 0) return -1;
    const QList<int> rows = chart->DrawnRows();
    return part < rows.size() ? rows[part] : -1;
}

// Totals and Back are valid exactly while some row is drawn, as childCount has it.
bool ChartPartAccessible::isValid() const {
    if (!chart) return false;
    return part >= 0 ? row() >= 0 : !chart->DrawnRows().isEmpty();
}

QWindow* ChartPartAccessible::window() const {
    return chart ? chart->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ChartPartAccessible::parent() const {
    return chart ? QAccessible::queryAccessibleInterface(chart) : nullptr;
}

QString ChartPartAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return QString();
    if (part == Back) return t == QAccessible::Name ? ChartTexts::BackText() : QString();
    if (part == Totals)
        return t == QAccessible::Name ? chart->TotalsLines().join(QLatin1Char('\n')) : QString();
    // A row's name is its label cell's display text; the value joins the first two detail lines,
    // the size and the share, with a comma, and the description gives every detail line.
    const QStringList details = chart->RowDetails(row());
    switch (t) {
    case QAccessible::Name:
        return chart->model()->index(row(), 0, chart->rootIndex()).data().toString();
    case QAccessible::Value: // the size and the share
        return details.mid(0, 2).join(QStringLiteral(", "));
    case QAccessible::Description:
        return details.join(QLatin1Char('\n'));
    default:
        return QString();
    }
}

// Only the corner is mapped; the size stays that of the viewport rectangle.
QRect ChartPartAccessible::global(const QRect& rect) const {
    return QRect(chart->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

QRect ChartPartAccessible::rect() const {
    if (!isValid()) return QRect();
    if (part == Back) return global(chart->BackRect());
    if (part == Totals) return global(chart->TotalsRect());
    return global(chart->visualRect(chart->model()->index(row(), 0, chart->rootIndex())));
}

QAccessible::Role ChartPartAccessible::role() const {
    switch (part) {
    case Back:
        return QAccessible::Button;
    case Totals:
        return QAccessible::StaticText;
    default:
        return QAccessible::ListItem;
    }
}

QAccessible::State ChartPartAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.disabled = !chart->isEnabled();
    state.invisible = !chart->isVisible();
    // Totals and Back stop here: they are never focusable or selectable.
    if (part < 0) return state;
    state.focusable = true;
    state.selectable = true;
    state.focused = chart->hasFocus() && chart->currentIndex().row() == row();
    const QItemSelectionModel* selection = chart->selectionModel();
    // A row counts as selected when its whole row or either of its two cells is.
    state.selected =
        selection && (selection->isRowSelected(row(), chart->rootIndex()) ||
                      selection->isSelected(chart->model()->index(row(), 0, chart->rootIndex())) ||
                      selection->isSelected(chart->model()->index(row(), 1, chart->rootIndex())));
    state.offscreen = !chart->viewport()->rect().intersects(
        chart->visualRect(chart->model()->index(row(), 0, chart->rootIndex())));
    return state;
}

// The totals are static text and offer no actions; every other part is its own action interface.
void* ChartPartAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface && part != Totals)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

// Back goes back; a folder row, or the gathered row, goes in as Enter does; every row can be made
// current.
QStringList ChartPartAccessible::actionNames() const {
    if (!isValid() || part == Totals) return {};
    if (part == Back) return {pressAction()};
    const QModelIndex label = chart->model()->index(row(), 0, chart->rootIndex());
    if (chartActionKey(label).isNull() && chartRowKind(label) != ChartRowKind::GatheredFolders)
        return {setFocusAction()};
    return {pressAction(), setFocusAction()};
}

void ChartPartAccessible::doAction(const QString& actionName) {
    // Names that actionNames no longer offers are ignored, so a request made before the rows
    // changed does nothing; a disabled chart ignores every action.
    if (!isValid() || !chart->isEnabled() || !actionNames().contains(actionName)) return;
    if (part == Back) {
        chart->GoBack();
        return;
    }
    const QModelIndex label = chart->model()->index(row(), 0, chart->rootIndex());
    if (actionName == pressAction()) {
        chart->EnterRow(row());
    } else {
        // The focus comes first because currentChanged announces the new current row only while
        // the view has the focus.
        chart->setFocus(Qt::OtherFocusReason);
        chart->setCurrentIndex(label);
    }
}

// Only the press action has a key: Backspace for Back and Return for a row, the keys chartKey acts
// on.
QStringList ChartPartAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName != pressAction() || !actionNames().contains(actionName)) return {};
    return {part == Back ? QStringLiteral("Backspace") : QStringLiteral("Return")};
}
