// The spinner: timer handling, what it paints and the size of its capsules.
#include "q_progress_indicator.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

struct QProgressIndicatorProbe {
    static int angle(const QProgressIndicator& w) { return w.angle; }
    static int timerId(const QProgressIndicator& w) { return w.timerId; }
};

namespace {

// Collects the ids of the timer events an object receives.
struct TimerWatch : QObject {
    QList<int> ids;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) ids << static_cast<QTimerEvent*>(e)->timerId();
        return false;
    }
};

void tick(QProgressIndicator& w, int times) {
    for (int i = 0; i < times; ++i) {
        QTimerEvent e(QProgressIndicatorProbe::timerId(w));
        QCoreApplication::sendEvent(&w, &e);
    }
}

// The widget painted on a transparent image, without any background.
QImage paint(QProgressIndicator& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

bool allTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

} // namespace

class TestProgressIndicator : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void startTwiceRunsOneTimerAndResetsAngle();
    void stopKillsTimerAndKeepsAngle();
    void delayChangeKeepsState();
    void ticksTurnByThirtyDegrees();
    void eachTickRepaints();
    void paintsNothingWhenStopped();
    void paintsStoppedPatternWhenAsked();
    void leadingCapsuleFollowsAngle_data();
    void leadingCapsuleFollowsAngle();
    void ringSizedFromShorterSide();
    void capsuleGeometry_data();
    void capsuleGeometry();
};

void TestProgressIndicator::initialState() {
    QProgressIndicator w(nullptr);
    QCOMPARE(w.animationDelay(), 40);
    QVERIFY(!w.isAnimated());
    QVERIFY(!w.isDisplayedWhenStopped());
    QCOMPARE(w.color(), QColor(Qt::black));
    QCOMPARE(w.sizeHint(), QSize(20, 20));
    QCOMPARE(w.heightForWidth(37), 37);
    QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w.focusPolicy(), Qt::NoFocus);
    // The properties reach the same state as the accessors.
    QVERIFY(w.setProperty("delay", 70));
    QVERIFY(w.setProperty("displayedWhenStopped", true));
    QVERIFY(w.setProperty("color", QColor(Qt::red)));
    QCOMPARE(w.animationDelay(), 70);
    QVERIFY(w.isDisplayedWhenStopped());
    QCOMPARE(w.property("color").value<QColor>(), QColor(Qt::red));
}

void TestProgressIndicator::startTwiceRunsOneTimerAndResetsAngle() {
    QProgressIndicator w(nullptr);
    TimerWatch watch;
    w.installEventFilter(&watch);
    w.setAnimationDelay(5);
    w.startAnimation();
    const int firstId = QProgressIndicatorProbe::timerId(w);
    QTRY_VERIFY(QProgressIndicatorProbe::angle(w) != 0);

    w.startAnimation();
    QCOMPARE(QProgressIndicatorProbe::angle(w), 0);
    QCOMPARE(QProgressIndicatorProbe::timerId(w), firstId);

    watch.ids.clear();
    QTRY_VERIFY(watch.ids.size() >= 6); // a second timer would show up among these
    QCOMPARE(QSet<int>(watch.ids.begin(), watch.ids.end()), QSet<int>{firstId});
}

void TestProgressIndicator::stopKillsTimerAndKeepsAngle() {
    QProgressIndicator w(nullptr);
    TimerWatch watch;
    w.installEventFilter(&watch);
    w.setAnimationDelay(5);
    w.stopAnimation(); // stopping a stopped indicator is harmless
    QVERIFY(!w.isAnimated());
    w.startAnimation();
    QTRY_VERIFY(QProgressIndicatorProbe::angle(w) != 0);
    w.stopAnimation();
    QVERIFY(!w.isAnimated());
    const int angle = QProgressIndicatorProbe::angle(w);
    watch.ids.clear();
    QTest::qWait(40);
    QVERIFY(watch.ids.isEmpty());
    QCOMPARE(QProgressIndicatorProbe::angle(w), angle);
}

void TestProgressIndicator::delayChangeKeepsState() {
    QProgressIndicator w(nullptr);
    TimerWatch watch;
    w.installEventFilter(&watch);

    // Stopped: the delay is only stored.
    w.setAnimationDelay(5);
    QVERIFY(!w.isAnimated());
    QCOMPARE(w.animationDelay(), 5);
    QTest::qWait(30);
    QVERIFY(watch.ids.isEmpty());

    // Running: a new timer replaces the old one and keeps ticking.
    w.setAnimationDelay(1000);
    w.startAnimation();
    w.setAnimationDelay(5);
    QVERIFY(w.isAnimated());
    QCOMPARE(w.animationDelay(), 5);
    // Three ticks well within the old interval: the new one is in force.
    QTRY_VERIFY_WITH_TIMEOUT(watch.ids.size() >= 3, 500);
    QCOMPARE(watch.ids.last(), QProgressIndicatorProbe::timerId(w));
}

void TestProgressIndicator::ticksTurnByThirtyDegrees() {
    QProgressIndicator w(nullptr);
    w.startAnimation();
    w.setAnimationDelay(100000); // keep real ticks out of the count
    tick(w, 1);
    QCOMPARE(QProgressIndicatorProbe::angle(w), 30);
    tick(w, 11);
    QCOMPARE(QProgressIndicatorProbe::angle(w), 0);
    tick(w, 13);
    QCOMPARE(QProgressIndicatorProbe::angle(w), 30);
}

// A shown spinner paints itself anew after every tick, and only then.
void TestProgressIndicator::eachTickRepaints() {
    QProgressIndicator w(nullptr);
    w.resize(40, 40);
    w.setAnimationDelay(100000); // keep real ticks out of the count
    w.startAnimation();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20); // the first paint is done

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    w.installEventFilter(&counter);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    for (int i = 1; i <= 3; ++i) {
        tick(w, 1);
        QTRY_COMPARE(counter.paints, i);
    }
}

void TestProgressIndicator::paintsNothingWhenStopped() {
    QProgressIndicator w(nullptr);
    w.resize(50, 50);
    w.setColor(Qt::red);
    QVERIFY(allTransparent(paint(w)));

    w.startAnimation();
    QVERIFY(!allTransparent(paint(w)));
    w.stopAnimation();
    QVERIFY(allTransparent(paint(w)));
}

void TestProgressIndicator::paintsStoppedPatternWhenAsked() {
    QProgressIndicator w(nullptr);
    w.resize(50, 50);
    w.setDisplayedWhenStopped(true);
    w.startAnimation();
    w.setAnimationDelay(100000);
    tick(w, 3); // 90 degrees: the leading capsule points right
    w.stopAnimation();
    const QImage image = paint(w);
    // Centre (24, 24), capsules between radius 9 and 24.
    QCOMPARE(alphaAt(image, 40, 24), 255);
    // Trailing capsules fade: 9/12 straight up, 3/12 straight down.
    QVERIFY(qAbs(alphaAt(image, 24, 8) - 191) <= 2);
    QVERIFY(qAbs(alphaAt(image, 24, 40) - 64) <= 2);
}

void TestProgressIndicator::leadingCapsuleFollowsAngle_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QPoint>("opaque"); // middle of the leading capsule
    QTest::addColumn<QPoint>("faint");  // the capsule just ahead of it: the last of the trail
    QTest::newRow("0 up") << 0 << QPoint(24, 8) << QPoint(32, 10);
    QTest::newRow("90 right") << 3 << QPoint(40, 24) << QPoint(38, 32);
    QTest::newRow("180 down") << 6 << QPoint(24, 40) << QPoint(16, 38);
    QTest::newRow("270 left") << 9 << QPoint(8, 24) << QPoint(10, 16);
}

void TestProgressIndicator::leadingCapsuleFollowsAngle() {
    QFETCH(int, ticks);
    QFETCH(QPoint, opaque);
    QFETCH(QPoint, faint);
    QProgressIndicator w(nullptr);
    w.resize(50, 50);
    w.setColor(Qt::blue);
    w.startAnimation();
    w.setAnimationDelay(100000);
    tick(w, ticks);
    const QImage image = paint(w);
    QCOMPARE(alphaAt(image, opaque.x(), opaque.y()), 255);
    // The capsule 30 degrees clockwise ahead is the faintest one, alpha 1/12.
    QVERIFY2(alphaAt(image, faint.x(), faint.y()) <= 255 / 12 + 1,
             qPrintable(QString::number(alphaAt(image, faint.x(), faint.y()))));
    QVERIFY(alphaAt(image, faint.x(), faint.y()) > 0);
}

void TestProgressIndicator::ringSizedFromShorterSide() {
    QProgressIndicator w(nullptr);
    w.resize(100, 50);
    w.startAnimation();
    const QImage image = paint(w);
    // Centred at x 49: nothing painted at the far left or right.
    for (int y = 0; y < 50; ++y) {
        QCOMPARE(alphaAt(image, 10, y), 0);
        QCOMPARE(alphaAt(image, 89, y), 0);
    }
    QCOMPARE(alphaAt(image, 49, 8), 255);
}

void TestProgressIndicator::capsuleGeometry_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<QList<int>>("sizes"); // outer, inner, height, width, radius
    QTest::addColumn<QRect>("rect");
    QTest::newRow("20") << 20 << QList<int>{9, 3, 6, 2, 1} << QRect(-1, -9, 2, 6);
    QTest::newRow("32 narrow") << 32 << QList<int>{15, 5, 10, 3, 1} << QRect(-1, -15, 3, 10);
    QTest::newRow("33 wide") << 33 << QList<int>{16, 6, 10, 2, 1} << QRect(-1, -16, 2, 10);
    QTest::newRow("50") << 50 << QList<int>{24, 9, 15, 3, 1} << QRect(-1, -24, 3, 15);
    QTest::newRow("100") << 100 << QList<int>{49, 18, 31, 7, 3} << QRect(-3, -49, 7, 31);
    QTest::newRow("1") << 1 << QList<int>{0, 0, 0, 0, 0} << QRect(0, 0, 0, 0);
    QTest::newRow("2") << 2 << QList<int>{0, 0, 0, 0, 0} << QRect(0, 0, 0, 0);
    QTest::newRow("3") << 3 << QList<int>{1, 0, 1, 0, 0} << QRect(0, -1, 0, 1);
}

void TestProgressIndicator::capsuleGeometry() {
    QFETCH(int, w);
    QFETCH(QList<int>, sizes);
    QFETCH(QRect, rect);
    const auto g = QProgressIndicator::capsuleGeometry(w);
    QCOMPARE((QList<int>{g.outerRadius, g.innerRadius, g.height, g.width, g.radius}), sizes);
    QCOMPARE(g.rect, rect);
}

QTEST_MAIN(TestProgressIndicator)
#include "test_progress_indicator.moc"
