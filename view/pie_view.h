#pragma once

#include <QAbstractItemView>
#include <QModelIndex>
#include <QPoint>

class ChartLayout;
class QAction;
class QFont;
class QMenu;
class QLabel;
class QProgressIndicator;
class QRubberBand;

// Draws one folder level of the chart model as a pie with a legend, the
// folder's totals and a Back control, and turns mouse gestures on it into
// navigation requests. Column 0 of a row is its label (name, colour as
// decoration, and the row's kind and folder key, see chart_roles.h), column 1
// its size; rows whose size is not above zero are ignored everywhere. The
// signals carry a folder row's key, and only folder rows raise them.
//
// On the keyboard the current row (a drawn row) stands for the pointer: the
// cursor keys, Home, End and the page keys move it over the drawn rows,
// Enter shows its folder, Backspace and Alt+Up go back, Delete moves it to
// the trash, Shift+Delete asks to delete it, Ctrl+C copies its path, and the
// menu key or Shift+F10 opens its row menu.
//
// A drawn row's slice and legend line show its full name, exact size, share
// and counts as a plain-text tooltip, in the numbers of the view's locale
// (the window sets the interface language's). Screen readers see the chart
// as a list of the drawn rows, then the totals and the Back control
// (pie_view_accessible.h); the current row is their focus.
class PieView : public QAbstractItemView {
    Q_OBJECT

public:
    // Column 0, bool: what the row stands for holds a folder the scan could
    // not read; the legend marks such a row.
    static constexpr int HoldsUnreadableRole = Qt::UserRole + 2;

    explicit PieView(QWidget* parent = nullptr);

    void AddStatistics(unsigned int files, unsigned int dirs);
    void setDisable(bool busy);
    // The running counts shown under the spinner while it turns; empty hides them.
    void SetLiveCounts(const QString& text);
    // Open, Move to Trash and Delete on the row menu: off for a tree whose
    // folders are not on this disk.
    void SetDiskActionsEnabled(bool enabled);
    void retranslateUi();
    double SquareSize() const;
    // How many legend lines fit the room the chart's rows may fill.
    double LegendLines() const;
    QString fileSize(qint64 size) const;
    // Shown over the "Total:" line: what the sizes measure.
    void SetTotalToolTip(const QString& text);
    // The date of the earlier scan the rows' Before roles come from, as the
    // tooltips name it.
    void SetComparedDate(const QString& date) { comparedDate = date; }
    QString TotalToolTip() const { return totalToolTip; }
    // Where the "Total:" line is drawn, in viewport coordinates.
    QRect TotalLineRect() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // Geometry in contents coordinates (viewport plus scroll values).
    QRect itemRect(const QModelIndex& index) const;
    QRegion itemRegion(const QModelIndex& index) const;
    // Takes a viewport point.
    bool isBack(const QPoint& point) const;
    int rows(const QModelIndex& index) const;

    // The rows drawn (size above zero), in legend order.
    QList<int> DrawnRows() const;
    // What a drawn row stands for, a plain-text line each: its exact size, its
    // share of the shown folder, its files and folders, and how many of those
    // folders could not be read (only when some). Empty for other rows.
    QStringList RowDetails(int row) const;
    // The tooltip of a drawn row's slice and legend line: its full name, then
    // its details; empty for other rows.
    QString RowToolTip(int row) const;
    // The totals beside the pie, a line each, as drawn.
    QStringList TotalsLines() const;
    // Where the totals and the Back control are drawn, in viewport coordinates.
    QRect TotalsRect() const;
    QRect BackRect() const;
    // Names the chart after the folder it shows ("Chart of ..."), which
    // screen readers announce; the rows that follow are that folder's.
    void SetShownFolder(const QString& path);

    // Makes the drawn row of the folder `key` current, or the first drawn row
    // when no such row is drawn (or `key` is null); none when nothing is drawn.
    void PlaceCursor(const QString& key);

public slots:
    // What the Back control and a folder row's Enter do, for every way in
    // (mouse, keys, screen readers). The gathered row opens its folders'
    // chart; the files row, and a folder that was removed, are not entered.
    void GoBack();
    void EnterRow(int row);

signals:
    void EnterInFolder(QString name);
    // The gathered row ("[[Other]]") was entered: its folders get a chart of their own.
    void EnterGathered();
    // The files row ("[[Files]]") was entered: the folder's own files are listed.
    void EnterFiles();
    void OpenFolder(QString name);
    void TrashFolder(QString name);
    void DeleteFolder(QString name);
    void CopyPath(QString name);
    void Back();

protected slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void rowContextMenu(QAction* pAction);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend struct PieViewProbe; // tests read the running totals

    // Where everything sits, read afresh from the model on every call; the
    // sweeps follow totalValue. Painting, hit testing, the keys and screen
    // readers all use it.
    ChartLayout chartLayout() const;

    double valueOf(int row) const;
    QColor colourOf(int row) const;
    bool isRowSelected(int row) const;
    int legendHeight() const;
    QModelIndex labelCellAt(const QPoint& point) const;
    // Opens the row menu of the row of `label` at the global position `where`;
    // rows that are no folder get none.
    void openRowMenu(const QModelIndex& label, const QPoint& where);
    // The row menu of the current row, at its legend line.
    void openCurrentRowMenu();
    // True when the key was one of the chart's own and has been acted on.
    bool chartKey(QKeyEvent* event);
    void paintPie(QPainter& painter, const ChartLayout& chart);
    void paintLegend(QPainter& painter, const ChartLayout& chart);
    void paintTotals(QPainter& painter, const ChartLayout& chart);
    static QFont totalsFont();
    static QFont backFont(); // the word beside the Back arrow
    QString totalText() const;

    int margin;    // pie square's offset and the legend's top
    int chartSize; // pie square's side, the legend's left edge, anchor of totals and Back
    unsigned int totalFiles;
    unsigned int totalDirs;
    int pieSize;
    int sliceCount;     // rows with a value above zero, kept from the model's notifications
    double totalValue;  // sum of those rows' values
    QPoint pressOrigin; // viewport position of the last press
    QRubberBand* rubberBand = nullptr;           // owned by the viewport, made on the first press
    QMenu* rowMenu = nullptr;                    // owned by this view
    QAction* actionShow = nullptr;               // owned by this view
    QAction* actionOpen = nullptr;               // owned by this view
    QAction* actionTrash = nullptr;              // owned by this view
    QAction* actionDelete = nullptr;             // owned by this view
    QAction* actionCopyPath = nullptr;           // owned by this view
    QModelIndex menuIndex;                       // label cell the row menu was last opened on
    QProgressIndicator* busyIndicator = nullptr; // owned by this view
    QLabel* liveCounts = nullptr;                // owned by this view (Qt parent)
    QString totalToolTip;
    QString comparedDate;
    QString shownFolder; // the folder the rows belong to, for the accessible name
};
