/*
 * Draws a busy spinner. startAnimation starts a timer whose ticks advance the shared angle by 30
 * degrees and repaint; paintEvent draws twelve capsules round the widget's centre, each 30 degrees
 * behind the one before and fainter. stopAnimation kills the timer, after which nothing is drawn
 * unless displayedWhenStopped is set.
 */
#include "q_progress_indicator.h"

#include <QPainter>

// For w = 20: outerRadius 9, innerRadius 3, height 6, width 2 (6 × 0.35 truncated), radius 1, rect
// (-1, -9, 2, 6).
QProgressIndicator::CapsuleGeometry QProgressIndicator::capsuleGeometry(int w) {
    CapsuleGeometry g;
    g.outerRadius = static_cast<int>((w - 1) * 0.5);
    g.innerRadius = static_cast<int>((w - 1) * 0.5 * 0.38);
    g.height = g.outerRadius - g.innerRadius;
    // Small rings get fatter capsules so they stay visible.
    g.width = static_cast<int>(w > 32 ? g.height * 0.23 : g.height * 0.35);
    g.radius = g.width / 2;
    g.rect =
        QRect(static_cast<int>(-g.width * 0.5), -(g.innerRadius + g.height), g.width, g.height);
    return g;
}

QProgressIndicator::QProgressIndicator(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize QProgressIndicator::sizeHint() const {
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const {
    return w;
}

void QProgressIndicator::startAnimation() {
    angle = 0;
    if (timerId == -1) timerId = startTimer(delay);
}

void QProgressIndicator::stopAnimation() {
    if (timerId != -1) killTimer(timerId);
    timerId = -1;
    update();
}

void QProgressIndicator::setAnimationDelay(int newDelay) {
    if (timerId != -1) killTimer(timerId);
    delay = newDelay;
    // timerId still holds the killed id only as a flag that the spinner was running, so it
    // restarts with the new delay.
    if (timerId != -1) timerId = startTimer(delay);
}

void QProgressIndicator::setDisplayedWhenStopped(bool state) {
    displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor& color) {
    capsuleColor = color;
    update();
}

void QProgressIndicator::timerEvent(QTimerEvent*) {
    angle = (angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent*) {
    if (!displayedWhenStopped && !isAnimated()) return;

    // The smaller side keeps the ring inside a non-square widget.
    const int w = qMin(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const CapsuleGeometry g = capsuleGeometry(w);
    for (int i = 0; i < 12; ++i) {
        QColor color = capsuleColor;
        // Alpha falls from 1.0 for the leading capsule to 1/12 for the last.
        color.setAlphaF(1.0f - (i / 12.0f));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate(rect().center());
        p.rotate(angle - i * 30.0f);
        p.drawRoundedRect(g.rect, g.radius, g.radius, Qt::AbsoluteSize);
        p.restore();
    }
}

#include "moc_q_progress_indicator.cpp"
