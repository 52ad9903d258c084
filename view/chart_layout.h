#pragma once

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QStringList>

// One row with a size above zero, and where it sits: its pie slice (degrees,
// counter-clockwise from three o'clock) and its legend line (0, 1, ...).
struct ChartSlice {
    int row;
    double value;
    double start;
    double sweep;
    int line;
};

// Where every part of the chart sits: the pie's slices and the legend's lines
// (contents coordinates: they scroll), the totals and the Back control
// (viewport coordinates: they stay put), with the hit tests on them.
// Painting, the mouse, the keys and screen readers all read one such value,
// made by Make from the model's values.
class ChartLayout {
public:
    // The fixed frame: the pie square's offset from the corner and the top of
    // the legend (margin), the square's side, which is also the legend's left
    // edge and the anchor of the totals and of Back (chartSize), the pie's
    // diameter (pieSize).
    struct Frame {
        int margin;
        int chartSize;
        int pieSize;
    };
    // The legend room the rows may fill, in pixels: 290 / the line height is
    // how many lines fit.
    static constexpr double LegendRoom = 290.0;

    // `values`: each model row's value; rows not above zero get no slice.
    // `total`: the sum the sweeps are shares of. `lineHeight`: a legend
    // line's height. The totals lines and the word beside the Back arrow are
    // measured in their fonts.
    static ChartLayout Make(const QList<double>& values, double total, const Frame& frame,
                            int lineHeight, const QStringList& totalsLines, const QFont& totalsFont,
                            const QString& backWord, const QFont& backFont);

    QList<ChartSlice> Slices() const { return slices; }
    // The slice of model row `row`; null when the row is not drawn.
    const ChartSlice* SliceOfRow(int row) const;

    // Contents coordinates.
    QRect PieRect() const;
    QPoint PieCentre() const;
    QRect LegendLine(const ChartSlice& slice) const;
    QRegion SliceRegion(const ChartSlice& slice) const;

    // What a contents point hits: the slice under it on the pie side (column
    // 1), the legend line on the right (column 0), or nothing (row -1).
    struct Hit {
        int row = -1;
        int column = -1;
    };
    Hit At(QPoint contents) const;
    // The Back control takes every press at or right of and below its corner,
    // drawn or not; the area moves with the contents.
    bool OnBack(QPoint contents) const;

    // Viewport coordinates: they stay put while the contents scroll.
    QRect TotalsRect() const { return totals; }
    QRect TotalLine() const { return totalLine; }
    // Baseline start of totals line `i`.
    QPoint TotalsBaseline(int i) const;
    // The arrow and the word beside it.
    QRect BackRect() const { return back; }
    QPoint BackImageAt() const { return back.topLeft(); }
    QPoint BackWordBaseline() const;

private:
    Frame frame{};
    int lineHeight = 0;
    QList<ChartSlice> slices;
    QRect totals;
    QRect totalLine;
    QRect back;
};
