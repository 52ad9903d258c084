#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

// A ring of twelve fading capsules that steps round by one capsule per timer
// tick while some work is running. Knows nothing about the rest of the program.
class QProgressIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay DESIGNABLE true STORED true)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped
                   DESIGNABLE true STORED true)
    Q_PROPERTY(QColor color READ color WRITE setColor DESIGNABLE true STORED true)

public:
    // Sizes of one capsule for a ring of side w, all truncated to whole pixels.
    struct CapsuleGeometry {
        int outerRadius;
        int innerRadius;
        int height;
        int width;
        int radius;
        QRect rect; // in the rotated frame whose origin is the ring's centre, pointing up
    };
    static CapsuleGeometry capsuleGeometry(int w);

    explicit QProgressIndicator(QWidget* parent = nullptr);

    int animationDelay() const { return delay; }
    bool isAnimated() const { return timerId != -1; }
    bool isDisplayedWhenStopped() const { return displayedWhenStopped; }
    QColor color() const { return capsuleColor; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

public slots:
    void startAnimation();
    void stopAnimation();
    void setAnimationDelay(int delay);
    void setDisplayedWhenStopped(bool state);
    void setColor(const QColor& color);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct QProgressIndicatorProbe; // tests read the angle and the timer id

    int angle = 0;    // degrees, a multiple of 30
    int timerId = -1; // -1 while stopped
    int delay = 40;   // ms between steps
    bool displayedWhenStopped = false;
    QColor capsuleColor = Qt::black;
};
