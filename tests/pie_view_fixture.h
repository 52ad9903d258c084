#pragma once

// A chart view over a chart model, shown offscreen with a fixed legend font so
// that legend rows have a known height.

#include "chart_model_fixture.h"
#include "pie_view.h"

#include <QFont>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTranslator>

// A translator made from a table, that also notes every lookup as
// "context|source".
struct TableTranslator : QTranslator {
    QMap<QString, QString> table; // "context|source" -> translation
    mutable QStringList lookups;
    QString translate(const char* context, const char* source, const char*, int) const override {
        const QString key = QString::fromUtf8(context) + '|' + QString::fromUtf8(source);
        lookups << key;
        return table.value(key);
    }
    bool isEmpty() const override { return false; }
};

struct PieViewProbe {
    static int sliceCount(const PieView& v) { return v.sliceCount; }
    static double totalValue(const PieView& v) { return v.totalValue; }
    static QModelIndex menuIndex(const PieView& v) { return v.menuIndex; }
    static int chartSize(const PieView& v) { return v.chartSize; }
};

// Opens the framework hooks to the tests.
struct OpenPieView : PieView {
    using PieView::CursorAction;
    using PieView::edit;
    using PieView::moveCursor;
    using PieView::setSelection;
    using PieView::visualRegionForSelection;
    static constexpr CursorAction Up = MoveUp;
    static constexpr CursorAction Down = MoveDown;
    static constexpr CursorAction Home = MoveHome;
    static constexpr CursorAction End = MoveEnd;
};

struct ShownChart {
    QStandardItemModel model{8, 2}; // the window's initial shape: 8 empty rows
    OpenPieView view;
    int h = 0; // legend row height

    // A viewport large enough to need no scrolling unless told otherwise.
    explicit ShownChart(const QList<chart::Row>& rows, QSize viewportSize = QSize(720, 440));

    QModelIndex cell(int row, int column) const { return model.index(row, column); }
    void scroll(int dx, int dy) {
        view.horizontalScrollBar()->setValue(dx);
        view.verticalScrollBar()->setValue(dy);
    }
};

// Rows used across the chart tests: a zero row sits between two slices and
// must be skipped by everything. Slice angles: alpha 0-180, beta 180-270,
// gamma 270-360 (degrees counter-clockwise from three o'clock).
QList<chart::Row> threeSlices();
