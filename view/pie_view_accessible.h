#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class PieView;

// The chart as screen readers see it: a list whose items are the drawn rows
// in legend order (name: the row's label; value: its size and share;
// description: its tooltip's details), then the totals as static text and
// the Back control as a button that goes back. The current row is the focused
// item while the chart has the focus. Nothing is listed while nothing is drawn.
class PieViewAccessible : public QAccessibleWidget {
public:
    explicit PieViewAccessible(PieView* view);
    ~PieViewAccessible() override;

    // For QAccessible::installFactory, which the window calls (the view
    // itself knows nothing of screen readers): makes every PieView's interface.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    PieView* view() const;
    int indexOfPart(int part) const;
    // The child of `part`, made on first use and then kept: screen readers
    // tell children apart by their ids.
    QAccessibleInterface* childOfPart(int part) const;

    mutable QHash<int, QAccessible::Id> partIds; // the children's; deleted with this one
};

// One child of the chart's list. Holds no row of its own: it looks its part
// up in the view afresh on every call, so rows that come and go leave it
// invalid at worst, never dangling.
class ChartPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A part is a drawn row's place in the legend (0, 1, ...) or one of these.
    static constexpr int Totals = -1;
    static constexpr int Back = -2;

    ChartPartAccessible(PieView* view, int part) : chart(view), part(part) {}

    int Part() const { return part; }
    const PieView* View() const { return chart; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    // The model row of a row part; -1 for the other parts and for a place no
    // row is drawn at (any more).
    int row() const;
    // A viewport rectangle on the screen.
    QRect global(const QRect& rect) const;

    QPointer<PieView> chart; // not owned
    int part;
};
