/*
 * Shows a chart view over a model filled from rows, with a 20-pixel legend font, and supplies the
 * sample rows shared by chart tests.
 */
#include "pie_view_fixture.h"

#include "pie_view_accessible.h"

#include <QAccessible>

ShownChart::ShownChart(const QList<chart::Row>& rows, QSize viewportSize) {
    // As the window does; installing twice adds it once.
    QAccessible::installFactory(&PieViewAccessible::Factory);
    QFont font = view.font();
    font.setPixelSize(20);
    view.setFont(font);
    view.setModel(&model);
    chart::fill(model, rows);
    // The frame is added on each side, so the viewport itself gets `viewportSize`.
    view.resize(viewportSize + QSize(2, 2) * view.frameWidth());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("chart view not exposed");
    // Read only after the view is exposed and laid out.
    h = static_cast<int>(view.SquareSize());
}

QList<chart::Row> threeSlices() {
    return {chart::row("alpha", 2000, Qt::red), chart::row("zero", 0, Qt::yellow),
            chart::row("beta", 1000, Qt::green), chart::row("gamma", 1000, Qt::blue)};
}
