/*
 * Draws a folder's sizes as a pie chart with a legend beside it, and answers the mouse, tooltips,
 * scrolling and the row menu for it. Nothing about placement is cached: each paint, hit test and
 * rectangle query rebuilds a ChartLayout from the model's current values, the running totalValue
 * and the fixed frame. Only totalValue and sliceCount are kept between calls; the row hooks keep
 * them in step with the slices. The pie and legend scroll, while the totals and the Back control
 * stay fixed in the viewport.
 */
#include "pie_view.h"

#include "chart_layout.h"
#include "chart_roles.h"
#include "chart_texts.h"
#include "q_progress_indicator.h"
#include "tool_tip_text.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>

namespace {

// A small warning triangle with an exclamation mark, filling `box`.
void paintWarningMark(QPainter& painter, const QRectF& box) {
    // save and restore keep the pens and brush set here from leaking into the caller's painting.
    painter.save();
    // Inset by 1.5 px on every side so the 1 px outline and the round-capped stroke stay inside
    // the box.
    const QRectF r = box.adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath triangle;
    triangle.moveTo(r.center().x(), r.top());
    triangle.lineTo(r.right(), r.bottom());
    triangle.lineTo(r.left(), r.bottom());
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(140, 90, 0), 1.0));
    painter.setBrush(QColor(250, 190, 20));
    painter.drawPath(triangle);
    const qreal x = r.center().x();
    // The stroke widens with the box, but never below 1.5 px, so small marks stay visible.
    painter.setPen(
        QPen(Qt::black, std::max<qreal>(1.5, r.width() / 8), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(x, r.top() + r.height() * 0.35),
                     QPointF(x, r.top() + r.height() * 0.68));
    painter.drawPoint(QPointF(x, r.top() + r.height() * 0.84));
    painter.restore();
}

} // namespace

// The ranges start empty; updateGeometries sets them once the viewport has a size.
PieView::PieView(QWidget* parent) : QAbstractItemView(parent) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    // The rows stand for folders on disk; their labels are never edited.
    setEditTriggers(NoEditTriggers);

    rowMenu = new QMenu(this);
    actionShow = new QAction(this);
    actionShow->setObjectName(QStringLiteral("actionShow"));
    actionShow->setIcon(QIcon(QStringLiteral(":/images/quorrel_mini/action_forward.gif")));
    actionOpen = new QAction(this);
    actionOpen->setObjectName(QStringLiteral("actionOpen"));
    actionOpen->setIcon(QIcon(QStringLiteral(":/images/quorrel_mini/folder.gif")));
    actionTrash = new QAction(this);
    actionTrash->setObjectName(QStringLiteral("actionTrash"));
    actionTrash->setIcon(QIcon::fromTheme(QStringLiteral("user-trash")));
    actionDelete = new QAction(this);
    actionDelete->setObjectName(QStringLiteral("actionDelete"));
    actionDelete->setIcon(QIcon(QStringLiteral(":/images/quorrel_mini/folder_delete.gif")));
    actionCopyPath = new QAction(this);
    actionCopyPath->setObjectName(QStringLiteral("actionCopyPath"));
    rowMenu->addAction(actionShow);
    rowMenu->addAction(actionOpen);
    rowMenu->addSeparator();
    rowMenu->addAction(actionTrash);
    rowMenu->addAction(actionDelete);
    rowMenu->addSeparator();
    rowMenu->addAction(actionCopyPath);
    // The menu shows the keys the chart answers (keyPressEvent). As shortcuts
    // they act only inside the open menu, on the row it was opened for.
    actionTrash->setShortcut(QKeySequence(Qt::Key_Delete));
    actionDelete->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    actionCopyPath->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // WidgetShortcut ties each key to the menu, so Delete or Ctrl+C pressed elsewhere never
    // triggers these actions.
    for (QAction* action : rowMenu->actions())
        action->setShortcutContext(Qt::WidgetShortcut);
    // Gives the actions their texts; it runs before the menu can be shown.
    retranslateUi();
    connect(rowMenu, &QMenu::triggered, this, &PieView::rowContextMenu);

    // The pie square is 350 px with an 8 px margin, so the pie's diameter is 350 - 2 * 8 = 334 px.
    margin = 8;
    chartSize = 350;
    totalFiles = 0;
    totalDirs = 0;
    pieSize = chartSize - 2 * margin;
    sliceCount = 0;
    totalValue = 0.0;
    // Set to null here; nothing in this file creates it.
    rubberBand = nullptr;

    busyIndicator = new QProgressIndicator(this);
    busyIndicator->setAnimationDelay(50);
    busyIndicator->setMinimumSize(50, 50);
    // Fixed geometry, independent of the chart's frame; the counts label sits just below the
    // indicator.
    busyIndicator->setGeometry(345, 180, 50, 50);
    busyIndicator->hide();
    liveCounts = new QLabel(this);
    liveCounts->setObjectName(QStringLiteral("liveCounts"));
    liveCounts->setTextFormat(Qt::PlainText);
    liveCounts->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    liveCounts->setGeometry(170, 236, 400, 24);
    // The view is disabled while it counts; the counts stay readable all the same.
    QPalette readable = liveCounts->palette();
    readable.setColor(QPalette::Disabled, QPalette::WindowText,
                      readable.color(QPalette::Active, QPalette::WindowText));
    liveCounts->setPalette(readable);
    liveCounts->hide();
}

// Only stores the counts; they reach the screen at the next paint, through TotalsLines.
void PieView::AddStatistics(unsigned int files, unsigned int dirs) {
    totalFiles = files;
    totalDirs = dirs;
}

void PieView::SetDiskActionsEnabled(bool enabled) {
    actionOpen->setEnabled(enabled);
    actionTrash->setEnabled(enabled);
    actionDelete->setEnabled(enabled);
}

// Clearing the counts when work ends means stale numbers are gone before the next run starts.
void PieView::setDisable(bool busy) {
    if (busy) {
        busyIndicator->show();
        busyIndicator->startAnimation();
    } else {
        busyIndicator->stopAnimation();
        busyIndicator->hide();
        SetLiveCounts(QString());
    }
}

void PieView::SetLiveCounts(const QString& text) {
    liveCounts->setText(text);
    // Shown only while the indicator is visible, so counts sent before setDisable(true) are stored
    // but stay hidden until they are set again.
    liveCounts->setVisible(!text.isEmpty() && busyIndicator->isVisible());
}

void PieView::retranslateUi() {
    actionShow->setText(tr("&Show"));
    actionOpen->setText(tr("&Open"));
    actionTrash->setText(tr("Move to &Trash"));
    actionDelete->setText(tr("&Delete"));
    actionCopyPath->setText(tr("Copy &Path"));
    // Re-applies the folder so its accessible name is rebuilt in the new language; a null path
    // means no folder has been shown yet.
    if (!shownFolder.isNull()) SetShownFolder(shownFolder);
}

void PieView::SetShownFolder(const QString& path) {
    shownFolder = path;
    setAccessibleName(tr("Chart of %1").arg(QDir::toNativeSeparators(path)));
    // The name's change is announced by Qt; the children are new rows now.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

// The legend's colour square is one line high.
double PieView::SquareSize() const {
    return legendHeight();
}

// For example, with a 16 px line, 290 / 16 gives 18.125 lines.
double PieView::LegendLines() const {
    return ChartLayout::LegendRoom / SquareSize();
}

QString PieView::fileSize(qint64 size) const {
    return ChartTexts::fileSize(size);
}

// ---- model reading -------------------------------------------------------

double PieView::valueOf(int row) const {
    // The value comes from column 1's display data; a value that does not convert gives 0.0, which
    // gets no slice.
    if (!model()) return 0.0;
    return model()->data(model()->index(row, 1, rootIndex())).toDouble();
}

// The colour is stored as a colour name under the decoration role of the label cell.
QColor PieView::colourOf(int row) const {
    return QColor(
        model()->data(model()->index(row, 0, rootIndex()), Qt::DecorationRole).toString());
}

// totalValue must already be current, because it is the sum the slices' sweeps are shares of.
ChartLayout PieView::chartLayout() const {
    QList<double> values;
    if (model()) {
        const int count = model()->rowCount(rootIndex());
        for (int row = 0; row < count; ++row)
            values.append(valueOf(row));
    }
    return ChartLayout::Make(values, totalValue, {margin, chartSize, pieSize}, legendHeight(),
                             TotalsLines(), totalsFont(), ChartTexts::BackText(), backFont());
}

bool PieView::isRowSelected(int row) const {
    // A row counts as selected when either of its two cells is.
    const QItemSelectionModel* selection = selectionModel();
    if (!selection) return false;
    return selection->isSelected(model()->index(row, 1, rootIndex())) ||
           selection->isSelected(model()->index(row, 0, rootIndex()));
}

// One legend line is the height of the item font, as the view's option supplies it.
int PieView::legendHeight() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return QFontMetrics(option.font).height();
}

// ---- totals ----------------------------------------------------------------

void PieView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                          const QList<int>& roles) {
    // Any row's value may have changed, so both totals are recounted from every drawn slice rather
    // than adjusted.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    sliceCount = 0;
    totalValue = 0.0;
    for (const ChartSlice& slice : chartLayout().Slices()) {
        totalValue += slice.value;
        ++sliceCount;
    }
    viewport()->update();
}

// Only slices inside the inserted range are added; older rows are already counted. The model holds
// the new rows by now, so they can be read.
void PieView::rowsInserted(const QModelIndex& parent, int start, int end) {
    for (const ChartSlice& slice : chartLayout().Slices()) {
        if (slice.row < start || slice.row > end) continue;
        totalValue += slice.value;
        ++sliceCount;
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

// Subtracted before the removal, while the leaving rows can still be read from the model.
void PieView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    for (const ChartSlice& slice : chartLayout().Slices()) {
        if (slice.row < start || slice.row > end) continue;
        totalValue -= slice.value;
        --sliceCount;
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

// ---- painting --------------------------------------------------------------

void PieView::paintEvent(QPaintEvent* event) {
    // The item option gives the palette the delegate uses, so the background and the text match
    // the drawn labels.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QBrush background = option.palette.base();
    const QPen foreground(option.palette.color(QPalette::WindowText));

    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), background);
    painter.setPen(foreground);

    // With no slice the view stays blank: no pie, no legend, no totals and no Back control.
    if (sliceCount <= 0) return;

    const ChartLayout chart = chartLayout();
    paintPie(painter, chart);
    paintLegend(painter, chart);
    paintTotals(painter, chart);
}

void PieView::paintPie(QPainter& painter, const ChartLayout& chart) {
    painter.save();
    // The origin moves to the pie square's corner less the scroll, so the pie's coordinates start
    // at 0.
    painter.translate(margin - horizontalScrollBar()->value(),
                      margin - verticalScrollBar()->value());
    painter.drawEllipse(0, 0, pieSize, pieSize);

    for (const ChartSlice& slice : chart.Slices()) {
        const QColor colour = colourOf(slice.row);
        painter.setBrush(isRowSelected(slice.row) ? QBrush(colour, Qt::Dense3Pattern)
                                                  : QBrush(colour));
        // Qt takes angles in sixteenths of a degree: a start of 90 degrees becomes 1440.
        painter.drawPie(0, 0, pieSize, pieSize, static_cast<int>(slice.start * 16),
                        static_cast<int>(slice.sweep * 16));
    }
    // The keyboard's current row: its slice outlined, drawn last so that no
    // neighbour covers the outline.
    if (hasFocus() && currentIndex().isValid()) {
        if (const ChartSlice* slice = chart.SliceOfRow(currentIndex().row())) {
            painter.setBrush(Qt::NoBrush);
            QPen outline(palette().color(QPalette::Highlight), 3);
            outline.setJoinStyle(Qt::RoundJoin);
            painter.setPen(outline);
            // Inset by half the 3 px pen, so the outline stays within the pie square.
            const QRectF ring(1.5, 1.5, pieSize - 3, pieSize - 3);
            // A single slice spanning 360 degrees would otherwise be outlined with a radius line
            // through the full circle.
            if (slice->sweep >= 360.0)
                painter.drawEllipse(ring); // the whole pie: no radius to draw
            else
                painter.drawPie(ring, int(slice->start * 16), int(slice->sweep * 16));
        }
    }
    painter.restore();
}

void PieView::paintLegend(QPainter& painter, const ChartLayout& chart) {
    // The size column widens for changes only when some row has one to show.
    const auto changeOf = [this](const ChartSlice& slice) {
        const QModelIndex label = model()->index(slice.row, 0, rootIndex());
        if (!label.data(ChartRoles::Before).isValid()) return QString();
        return ChartTexts::ChangeText(ChartTexts::ToBytes(slice.value),
                                      label.data(ChartRoles::Before).toLongLong(),
                                      label.data(ChartRoles::New).toBool());
    };
    QStringList changes;
    bool comparing = false;
    // First pass: every change is needed before drawing, because one non-empty change widens the
    // size column of every line.
    for (const ChartSlice& slice : chart.Slices()) {
        changes << changeOf(slice);
        comparing = comparing || !changes.last().isEmpty();
    }
    // Second pass walks the slices in the same order, so line indexes the change collected for
    // each slice.
    qsizetype line = 0;
    for (const ChartSlice& slice : chart.Slices()) {
        const QModelIndex label = model()->index(slice.row, 0, rootIndex());
        const QString& change = changes.at(line++);
        const QModelIndex valueCell = model()->index(slice.row, 1, rootIndex());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // LegendLine is in contents coordinates; subtracting the scroll offsets places it in the
        // viewport.
        option.rect = chart.LegendLine(slice).translated(-horizontalOffset(), -verticalOffset());
        QString size = fileSize(ChartTexts::ToBytes(slice.value));
        if (!change.isEmpty()) size += QLatin1Char(' ') + change;
        // The size is drawn at the line's left; the label is then moved right so the two do not
        // overlap.
        painter.drawText(QRectF(option.rect), size, QTextOption());
        if (isRowSelected(slice.row)) option.state |= QStyle::State_Selected;
        if (hasFocus() && (currentIndex() == valueCell || currentIndex() == label))
            option.state |= QStyle::State_HasFocus;
        // The first 40 px of the line hold the size text (and its change, when
        // compared, 90); the label takes the rest, after the warning mark if
        // any, and ends where the line ends.
        option.rect.setLeft(option.rect.left() + (comparing ? 90 : 40));
        // The mark is a square as high as the line, and the label starts after it.
        if (label.data(HoldsUnreadableRole).toBool()) {
            const int side = option.rect.height();
            paintWarningMark(painter, QRectF(option.rect.topLeft(), QSizeF(side, side)));
            option.rect.setLeft(option.rect.left() + side);
        }
        // The delegate draws the label cell with the selected and focus states set above.
        itemDelegate()->paint(&painter, option, label);
    }
}

// Static fonts: the layout measures the totals and the Back word with these same fonts, so
// measuring and drawing agree.
QFont PieView::totalsFont() {
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}

QFont PieView::backFont() {
    QFont font = totalsFont();
    font.setPixelSize(25);
    font.setBold(false);
    font.setItalic(true);
    font.setUnderline(true);
    return font;
}

QString PieView::totalText() const {
    // ToBytes caps the double sum at the largest qint64 before it is shown as a size.
    return ChartTexts::TotalText(ChartTexts::ToBytes(totalValue));
}

// These three helpers build a whole layout for one rectangle each.
QRect PieView::TotalLineRect() const {
    return chartLayout().TotalLine();
}

QStringList PieView::TotalsLines() const {
    return ChartTexts::TotalsLines(ChartTexts::ToBytes(totalValue), totalFiles, totalDirs,
                                   locale());
}

QRect PieView::TotalsRect() const {
    return chartLayout().TotalsRect();
}

QRect PieView::BackRect() const {
    return chartLayout().BackRect();
}

void PieView::SetTotalToolTip(const QString& text) {
    totalToolTip = text;
}

// Only tooltip events are handled here; every other event goes to the base class.
bool PieView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QAbstractItemView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QRect line = TotalLineRect();
    // The totals line has its own tip, which takes priority over any row under the point.
    if (line.contains(help->pos()) && !totalToolTip.isEmpty()) {
        QToolTip::showText(help->globalPos(), totalToolTip, viewport(), line);
        return true;
    }
    const QModelIndex hit = indexAt(help->pos());
    const QString tip = hit.isValid() ? RowToolTip(hit.row()) : QString();
    // Rows that are not drawn give no details and so an empty tip; the event is ignored but
    // reported handled, so no other tip appears.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Names are data: shown as they are, never as markup. A legend line's tip
    // goes when the pointer leaves the line; a slice's when another is shown.
    const QScreen* screen = QGuiApplication::screenAt(help->globalPos());
    // The tip is formatted for the screen under the pointer, or the viewport's screen when none is
    // found there.
    QToolTip::showText(help->globalPos(), ToolTipText(tip, screen ? screen : viewport()->screen()),
                       viewport(), hit.column() == 0 ? visualRect(hit) : QRect());
    return true;
}

// ---- texts -------------------------------------------------------------------

QList<int> PieView::DrawnRows() const {
    // The rows in slice order, which is the legend's line order; rows with no value above zero are
    // left out.
    QList<int> rows;
    for (const ChartSlice& slice : chartLayout().Slices())
        rows.append(slice.row);
    return rows;
}

QStringList PieView::RowDetails(int row) const {
    const ChartLayout chart = chartLayout();
    const ChartSlice* slice = chart.SliceOfRow(row);
    // An empty list tells callers that the row has no slice.
    if (!slice) return {};
    const QModelIndex label = model()->index(row, 0, rootIndex());
    // The share is a percent of the total: a slice of 250 in a total of 1000 gives 25.0. A zero
    // total gives 0 rather than a division by zero.
    QStringList details = ChartTexts::RowDetails(
        ChartTexts::ToBytes(slice->value),
        totalValue > 0.0 ? 100.0 * slice->value / totalValue : 0.0,
        label.data(ChartRoles::Files).toUInt(), label.data(ChartRoles::Folders).toUInt(),
        label.data(ChartRoles::Unreadable).toUInt(), locale());
    // The earlier size is added only while the model carries Before values, dated by comparedDate.
    if (label.data(ChartRoles::Before).isValid())
        details << ChartTexts::BeforeLine(label.data(ChartRoles::Before).toLongLong(),
                                          label.data(ChartRoles::New).toBool(), comparedDate,
                                          locale());
    return details;
}

QString PieView::RowToolTip(int row) const {
    const QStringList details = RowDetails(row);
    if (details.isEmpty()) return QString();
    // The name is the label cell's display text.
    return ChartTexts::RowToolTip(model()->index(row, 0, rootIndex()).data().toString(), details);
}

// The totals and the Back control stay put while the contents scroll.
void PieView::paintTotals(QPainter& painter, const ChartLayout& chart) {
    // Baselines come from the layout in viewport coordinates, so no scroll offset is applied here.
    painter.setFont(totalsFont());
    const QStringList lines = TotalsLines();
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(chart.TotalsBaseline(i), lines[i]);

    painter.setFont(backFont());
    painter.drawImage(chart.BackImageAt(), QImage(QStringLiteral(":/images/back3.png")));
    painter.drawText(chart.BackWordBaseline(), ChartTexts::BackText());
}

// ---- geometry --------------------------------------------------------------

QRect PieView::itemRect(const QModelIndex& index) const {
    // Rows without a slice, such as those with no size above zero, have no rectangle.
    if (!index.isValid()) return QRect();
    const ChartLayout chart = chartLayout();
    const ChartSlice* slice = chart.SliceOfRow(index.row());
    if (!slice) return QRect();
    switch (index.column()) {
    case 0:
        return chart.LegendLine(*slice);
    case 1:
        // The value column stands for the pie, and its rectangle is taken as the whole viewport;
        // itemRegion narrows it to the slice's wedge.
        return viewport()->rect();
    default:
        return QRect();
    }
}

QRect PieView::visualRect(const QModelIndex& index) const {
    const QRect rect = itemRect(index);
    // An empty rectangle is passed on as it is, so callers can still test its validity.
    if (!rect.isValid()) return rect;
    return rect.translated(-horizontalOffset(), -verticalOffset());
}

QRegion PieView::itemRegion(const QModelIndex& index) const {
    if (!index.isValid()) return QRegion();
    // Only the value column has a wedge-shaped region; the label column's region is its legend
    // line.
    if (index.column() != 1) return QRegion(itemRect(index));
    const ChartLayout chart = chartLayout();
    const ChartSlice* slice = chart.SliceOfRow(index.row());
    return slice ? chart.SliceRegion(*slice) : QRegion();
}

QModelIndex PieView::indexAt(const QPoint& point) const {
    // With nothing drawn, no point hits a row, and the layout is not built.
    if (sliceCount == 0) return QModelIndex();
    // Viewport points become contents points by adding the scroll values; the layout tests in
    // contents coordinates.
    const ChartLayout::Hit hit = chartLayout().At(
        point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    if (hit.row < 0) return QModelIndex();
    return model()->index(hit.row, hit.column, rootIndex());
}

bool PieView::isBack(const QPoint& point) const {
    // The same conversion as indexAt: the Back area is tested in contents coordinates.
    return chartLayout().OnBack(
        point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

// ---- scrolling -------------------------------------------------------------

void PieView::updateGeometries() {
    horizontalScrollBar()->setPageStep(viewport()->width());
    // The contents are two chart squares wide (pie, then legend) and one high. For example, a 500
    // px wide viewport gives a range of 0 to 700 - 500 = 200.
    horizontalScrollBar()->setRange(0, qMax(0, 2 * chartSize - viewport()->width()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, chartSize - viewport()->height()));
}

void PieView::resizeEvent(QResizeEvent*) {
    // The scroll ranges depend on the viewport's size, so they are recomputed on every resize.
    updateGeometries();
}

// The offsets are the scroll bar values, since the contents are never moved pixel by pixel.
int PieView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int PieView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Not a pixel scroll: the totals and the Back image stay put while the pie
// and the legend move, so moved pixels would carry them along.
void PieView::scrollContentsBy(int, int) {
    viewport()->update();
}

void PieView::scrollTo(const QModelIndex& index, ScrollHint) {
    const QRect area = viewport()->rect();
    const QRect rect = visualRect(index);

    // An item starting left of the view is scrolled until its left edge meets the view's left
    // edge.
    if (rect.left() < area.left()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + rect.left() - area.left());
    } else if (rect.right() > area.right()) {
        // Scrolling by the smaller of the two overhangs keeps the left edge visible. With the view
        // at 0 to 399 and an item at 350 to 449, it scrolls by 50. With an item at 450 to 950, it
        // scrolls by 450, so the left edge comes to the view's edge.
        horizontalScrollBar()->setValue(
            horizontalScrollBar()->value() +
            qMin(rect.left() - area.left(), rect.right() - area.right()));
    }

    // Vertical scrolling follows the same rules, with the top edge kept visible.
    if (rect.top() < area.top()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - area.top());
    } else if (rect.bottom() > area.bottom()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                      qMin(rect.top() - area.top(), rect.bottom() - area.bottom()));
    }
    update();
}

#include "moc_pie_view.cpp"
