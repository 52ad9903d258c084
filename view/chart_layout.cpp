/*
 * Works out where each part of a pie chart and its legend sits, and which part a point falls on.
 * Make turns row values into slices with start and sweep angles in degrees, and places the totals
 * and Back rectangles. The other methods read only the layout Make stored: its frame, its line
 * height and its slices. From these they give paint rectangles, slice regions and hit results.
 */
#include "chart_layout.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr double degreesPerRadian = 57.29577951308232;
constexpr int backArrowSide = 30; // the word starts this far right of the arrow
constexpr int totalsLineStep = 20;
} // namespace

ChartLayout ChartLayout::Make(const QList<double>& values, double total, const Frame& frame,
                              int lineHeight, const QStringList& totalsLines,
                              const QFont& totalsFont, const QString& backWord,
                              const QFont& backFont) {
    ChartLayout layout;
    layout.frame = frame;
    layout.lineHeight = lineHeight;
    double start = 0.0;
    for (int row = 0; row < values.size(); ++row) {
        const double value = values[row];
        if (value <= 0.0) continue;
        const double sweep = total > 0.0 ? 360.0 * value / total : 0.0;
        layout.slices.append(ChartSlice{row, value, start, sweep, int(layout.slices.size())});
        start += sweep;
    }

    // Below the pie's square, right of its middle: the totals, then Back.
    const QFontMetrics totalsMetrics(totalsFont);
    const QPoint firstBaseline(frame.chartSize + 15, frame.chartSize + 5);
    int width = 0;
    for (const QString& line : totalsLines)
        width = std::max(width, totalsMetrics.horizontalAdvance(line));
    const int top = firstBaseline.y() - totalsMetrics.ascent();
    // Each line after the first steps down by totalsLineStep, so the box is that step times the
    // extra lines plus one font height tall. With no lines it is one font height tall.
    layout.totals = QRect(firstBaseline.x(), top, width,
                          totalsLineStep * int(std::max<qsizetype>(totalsLines.size() - 1, 0)) +
                              totalsMetrics.height());
    layout.totalLine =
        QRect(firstBaseline.x(), top,
              totalsLines.isEmpty() ? 0 : totalsMetrics.horizontalAdvance(totalsLines.first()),
              totalsMetrics.height());

    const QFontMetrics backMetrics(backFont);
    layout.back = QRect(frame.chartSize + 260, frame.chartSize + 25,
                        backArrowSide + backMetrics.horizontalAdvance(backWord),
                        backArrowSide + backMetrics.descent());
    return layout;
}

// Returns null for a row that had no positive value and so got no slice.
const ChartSlice* ChartLayout::SliceOfRow(int row) const {
    for (const ChartSlice& slice : slices)
        if (slice.row == row) return &slice;
    return nullptr;
}

QRect ChartLayout::PieRect() const {
    return QRect(frame.margin, frame.margin, frame.pieSize, frame.pieSize);
}

QPoint ChartLayout::PieCentre() const {
    return QPoint(frame.chartSize / 2, frame.chartSize / 2);
}

QRect ChartLayout::LegendLine(const ChartSlice& slice) const {
    return QRect(frame.chartSize, static_cast<int>(frame.margin + slice.line * double(lineHeight)),
                 frame.chartSize - frame.margin, lineHeight);
}

QRegion ChartLayout::SliceRegion(const ChartSlice& slice) const {
    QPainterPath path;
    path.moveTo(PieCentre());
    path.arcTo(QRectF(PieRect()), slice.start, slice.sweep);
    path.closeSubpath();
    return QRegion(path.toFillPolygon().toPolygon());
}

ChartLayout::Hit ChartLayout::At(QPoint contents) const {
    if (contents.x() < frame.chartSize) {
        // Y is flipped so angles run counterclockwise from three o'clock, the way arcTo draws the
        // slices. A point below the centre has cy < 0 and gets 360 minus the acos angle.
        const double cx = contents.x() - frame.chartSize / 2;
        const double cy = frame.chartSize / 2 - contents.y();
        const double d = std::sqrt(cx * cx + cy * cy);
        // The exact centre has no angle, and points past the pie's radius hit no slice.
        if (d == 0 || d > frame.pieSize / 2) return {};
        double angle = std::acos(cx / d) * degreesPerRadian;
        if (cy < 0) angle = 360.0 - angle;
        // The untruncated angles: a point on a boundary belongs to the later slice.
        for (const ChartSlice& slice : slices)
            if (angle >= slice.start && angle < slice.start + slice.sweep) return {slice.row, 1};
        return {};
    }
    if (lineHeight <= 0) return {};
    // Truncated toward zero: just above the first line still hits it.
    const int line = static_cast<int>((contents.y() - frame.margin) / double(lineHeight));
    for (const ChartSlice& slice : slices)
        if (slice.line == line) return {slice.row, 0};
    return {};
}

bool ChartLayout::OnBack(QPoint contents) const {
    // Only the top-left corner is compared, so any point right of and below it counts as on Back.
    return contents.x() >= back.left() && contents.y() >= back.top();
}

QPoint ChartLayout::TotalsBaseline(int i) const {
    // This uses the same first baseline Make measured the totals box from, moved down i steps, so
    // the two must change together.
    return QPoint(frame.chartSize + 15, frame.chartSize + 5 + totalsLineStep * i);
}

QPoint ChartLayout::BackWordBaseline() const {
    return back.topLeft() + QPoint(backArrowSide, backArrowSide);
}
