// The chart view's answers to the mouse and the keys: selection, the rubber
// band, the row menu, the cursor over the drawn rows, and the requests
// (signals) they turn into. Where things are comes from the chart's layout.
#include "pie_view.h"

#include "chart_layout.h"
#include "chart_roles.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

QModelIndex PieView::labelCellAt(const QPoint& point) const {
    const QModelIndex hit = indexAt(point);
    if (!model()) return QModelIndex();
    return model()->index(hit.row(), 0, rootIndex());
}

void PieView::mousePressEvent(QMouseEvent* event) {
    QAbstractItemView::mousePressEvent(event);
    pressOrigin = event->position().toPoint();
    if (!rubberBand) rubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    rubberBand->setGeometry(QRect(pressOrigin, QSize()));
    rubberBand->show();
    if (isBack(pressOrigin)) GoBack();
}

void PieView::mouseMoveEvent(QMouseEvent* event) {
    if (rubberBand)
        rubberBand->setGeometry(QRect(pressOrigin, event->position().toPoint()).normalized());
    QAbstractItemView::mouseMoveEvent(event);
}

void PieView::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractItemView::mouseReleaseEvent(event);
    if (rubberBand) rubberBand->hide();
    viewport()->update();
}

void PieView::GoBack() {
    emit Back();
}

void PieView::EnterRow(int row) {
    if (!model()) return;
    const QModelIndex label = model()->index(row, 0, rootIndex());
    if (chartRowKind(label) == ChartRowKind::GatheredFolders) {
        emit EnterGathered();
        return;
    }
    if (chartRowKind(label) == ChartRowKind::FilesInFolder) {
        emit EnterFiles();
        return;
    }
    const QString key = chartActionKey(label);
    if (!key.isNull()) emit EnterInFolder(key);
}

// Deliberately not the base handler: a double-click never starts editing.
// What a row leads to follows its kind, whatever its label says.
void PieView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex label = labelCellAt(event->position().toPoint());
    if (label.isValid()) EnterRow(label.row());
}

// Rows that are no folder get no menu at all. From the keyboard the menu
// belongs to the current row and opens at its legend line.
void PieView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard)
        openCurrentRowMenu();
    else
        openRowMenu(labelCellAt(event->pos()), event->globalPos());
}

void PieView::openCurrentRowMenu() {
    const QModelIndex label = currentIndex().siblingAtColumn(0);
    const QRect line = visualRect(label);
    if (!line.isValid()) return;
    openRowMenu(label, viewport()->mapToGlobal(line.bottomLeft() + QPoint(40, 0)));
}

// A removed folder's row still gets its menu, with every item off: the row
// says what it was, and that nothing can be done with it any more.
void PieView::openRowMenu(const QModelIndex& label, const QPoint& where) {
    if (chartFolderKey(label).isNull()) return;
    menuIndex = label;
    const bool removed = chartRowRemoved(label);
    std::vector<std::pair<QAction*, bool>> before;
    for (QAction* action : rowMenu->actions()) {
        before.emplace_back(action, action->isEnabled());
        if (removed) action->setEnabled(false);
    }
    rowMenu->exec(where);
    for (const auto& [action, enabled] : before)
        action->setEnabled(enabled);
}

// The action is known by its QAction; the request names the folder by its
// key, never by the text shown.
void PieView::rowContextMenu(QAction* pAction) {
    const QString name = chartActionKey(menuIndex);
    if (name.isNull() || !pAction->isEnabled()) return;

    if (pAction == actionShow)
        emit EnterInFolder(name);
    else if (pAction == actionOpen)
        emit OpenFolder(name);
    else if (pAction == actionTrash)
        emit TrashFolder(name);
    else if (pAction == actionDelete)
        emit DeleteFolder(name);
    else if (pAction == actionCopyPath)
        emit CopyPath(name);
}

void PieView::keyPressEvent(QKeyEvent* event) {
    if (chartKey(event)) {
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

bool PieView::chartKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // A removed folder's row answers none of the row's keys.
    const QString folder = chartActionKey(currentIndex());

    if ((key == Qt::Key_Backspace && modifiers == Qt::NoModifier) ||
        (key == Qt::Key_Up && modifiers == Qt::AltModifier)) {
        GoBack();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        EnterRow(currentIndex().row());
        return true;
    }
    // Delete can be undone from the trash; Shift+Delete removes for good,
    // after the window's question.
    if (key == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        if (!folder.isNull() && actionTrash->isEnabled()) emit TrashFolder(folder);
        return true;
    }
    if (key == Qt::Key_Delete && modifiers == Qt::ShiftModifier) {
        if (!folder.isNull() && actionDelete->isEnabled()) emit DeleteFolder(folder);
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (!folder.isNull()) emit CopyPath(folder);
        return true;
    }
    if ((key == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        openCurrentRowMenu();
        return true;
    }
    return false;
}

// Screen readers follow the current row while the chart has the focus.
void PieView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid()) return;
    const int child = int(DrawnRows().indexOf(current.row()));
    if (child < 0) return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

// The current row shows only while the chart has the keyboard focus.
void PieView::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason)
        PlaceCursor(QString());
    viewport()->update();
}

void PieView::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}

void PieView::PlaceCursor(const QString& key) {
    if (!model() || !selectionModel()) return;
    const QList<ChartSlice> slices = chartLayout().Slices();
    if (slices.isEmpty()) return;
    int row = slices.first().row;
    for (const ChartSlice& slice : slices)
        if (!key.isNull() && chartFolderKey(model()->index(slice.row, 0, rootIndex())) == key)
            row = slice.row;
    selectionModel()->setCurrentIndex(model()->index(row, 0, rootIndex()),
                                      QItemSelectionModel::NoUpdate);
    viewport()->update();
}

// Moves over the drawn rows only, as in a list; rows of size zero are never
// current. With no current row every move starts before the first one.
QModelIndex PieView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    if (!model()) return QModelIndex();
    viewport()->update();
    const QList<ChartSlice> slices = chartLayout().Slices();
    const QModelIndex current = currentIndex();
    if (slices.isEmpty()) return current;

    // Position of the current row among the drawn ones; a row that is not
    // drawn sits between its neighbours: `above` drawn rows come before it.
    int above = 0, at = -1;
    for (int i = 0; i < slices.size(); ++i) {
        if (current.isValid() && slices[i].row < current.row()) above = i + 1;
        if (current.isValid() && slices[i].row == current.row()) at = i;
    }
    const int last = int(slices.size()) - 1;
    const int page = std::max(1, viewport()->height() / std::max(1, legendHeight()));
    const int up = at >= 0 ? at : above;       // from here one step up lands above
    const int down = at >= 0 ? at : above - 1; // from here one step down lands below
    if (!current.isValid() && cursorAction != MoveEnd)
        return model()->index(slices[0].row, 0, rootIndex());

    int target = at;
    switch (cursorAction) {
    case MoveUp:
    case MoveLeft:
    case MovePrevious:
        target = up - 1;
        break;
    case MoveDown:
    case MoveRight:
    case MoveNext:
        target = down + 1;
        break;
    case MovePageUp:
        target = up - page;
        break;
    case MovePageDown:
        target = down + page;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = last;
        break;
    }
    target = std::clamp(target, 0, last);
    const int column = current.isValid() ? current.column() : 0;
    return model()->index(slices[target].row, column, rootIndex());
}

int PieView::rows(const QModelIndex& index) const {
    if (!model()) return 0;
    return model()->rowCount(model()->parent(index));
}

bool PieView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void PieView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect contentsRect = rect.translated(horizontalOffset(), verticalOffset()).normalized();

    int firstRow = INT_MAX, lastRow = -1, firstColumn = INT_MAX, lastColumn = -1;
    const int rowCount = model()->rowCount(rootIndex());
    const int columnCount = model()->columnCount(rootIndex());
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column) {
            const QModelIndex cell = model()->index(row, column, rootIndex());
            if (itemRegion(cell).intersected(contentsRect).isEmpty()) continue;
            firstRow = std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
            firstColumn = std::min(firstColumn, column);
            lastColumn = std::max(lastColumn, column);
        }
    }

    if (lastRow >= 0) {
        const QItemSelection selection(model()->index(firstRow, firstColumn, rootIndex()),
                                       model()->index(lastRow, lastColumn, rootIndex()));
        selectionModel()->select(selection, command);
    } else {
        const QModelIndex none;
        selectionModel()->select(QItemSelection(none, none), command);
    }
    update();
}

QRegion PieView::visualRegionForSelection(const QItemSelection& selection) const {
    if (selection.isEmpty()) return QRegion(QRect());
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            for (int column = range.left(); column <= range.right(); ++column)
                region += visualRect(model()->index(row, column, rootIndex()));
    }
    return region;
}

// No cell is editable: an edited label would no longer name its folder.
bool PieView::edit(const QModelIndex&, EditTrigger, QEvent*) {
    return false;
}
