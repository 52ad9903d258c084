// What the chart says about a row beside its slice: the tooltip's full name,
// exact size, share and counts, in the interface language's numbers and
// plural forms, shown as plain text.

#include "chart_roles.h"
#include "fixture_tree.h"
#include "main_window_probe.h"
#include "pie_view_fixture.h"

#include <QHelpEvent>
#include <QScreen>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <cmath>
#include <memory>

using namespace window_test;

namespace {

const QString nbsp = QString(QChar(0x00A0));

// Groups digits as Russian does: "1 234" with no-break spaces.
QString ru(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('_'), nbsp);
}

struct Counts {
    unsigned files, folders, unreadable;
};

// Sizes, files, folders and unreadable folders that run through the plural
// forms of 1, 2, 5 and 21, a name that looks like markup, and a zero row.
std::unique_ptr<ShownChart> countedChart() {
    auto c = std::make_unique<ShownChart>(QList<chart::Row>{
        chart::row("alpha", 1234567), chart::row("<b>R&D</b>", 700002), chart::row("zero", 0),
        chart::row("gamma", 50021), chart::pseudo(ChartRowKind::FilesInFolder, 1)});
    const Counts counts[] = {{1, 21, 5}, {2, 5, 0}, {0, 0, 0}, {5, 1, 2}, {21, 0, 1}};
    for (int r = 0; r < 5; ++r) {
        c->model.setData(c->cell(r, 0), counts[r].files, ChartRoles::Files);
        c->model.setData(c->cell(r, 0), counts[r].folders, ChartRoles::Folders);
        c->model.setData(c->cell(r, 0), counts[r].unreadable, ChartRoles::Unreadable);
    }
    return c;
}

// Installs a compiled catalogue of the build for the lifetime of the object.
struct Catalogue {
    QTranslator translator;
    explicit Catalogue(bool russian) {
        if (!translator.load(russian ? QStringLiteral("rus.qm") : QStringLiteral("eng.qm"),
                             QStringLiteral(VENDRIAL_BUILD_DIR)))
            qWarning("catalogue not found");
        QCoreApplication::installTranslator(&translator);
    }
    ~Catalogue() { QCoreApplication::removeTranslator(&translator); }
};

QLocale localeOf(bool russian) {
    return russian ? QLocale(QLocale::Russian, QLocale::Russia)
                   : QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

class TestChartTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void toolTipsInBothLanguages_data();
    void toolTipsInBothLanguages();
    void sizesPastTheIntRange_data();
    void sizesPastTheIntRange();
    void toolTipIsShownAsPlainText();
    void longNamesWrapAtTheScreensWidth();
    void windowCountsAndLanguage();
};

// The window finds its catalogues in the working folder.
void TestChartTexts::initTestCase() {
    QVERIFY(QDir::setCurrent(QStringLiteral(VENDRIAL_BUILD_DIR)));
}

void TestChartTexts::toolTipsInBothLanguages_data() {
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QStringList>("tips"); // rows 0..4; row 2 is not drawn
    QTest::newRow("en") << false
                        << QStringList{"alpha\n1,234,567 bytes\n62.2% of the folder\n"
                                       "1 file, 21 folders\n5 folders could not be read",
                                       "<b>R&D</b>\n700,002 bytes\n35.3% of the folder\n"
                                       "2 files, 5 folders",
                                       "",
                                       "gamma\n50,021 bytes\n2.5% of the folder\n"
                                       "5 files, 1 folder\n2 folders could not be read",
                                       "[[Files]]\n1 byte\n0.0% of the folder\n"
                                       "21 files, 0 folders\n1 folder could not be read"};
    QTest::newRow("ru") << true
                        << QStringList{ru("alpha\n1_234_567 байт\n62,2% папки\n"
                                          "1 файл, 21 папка\n5 папок не удалось прочитать"),
                                       ru("<b>R&D</b>\n700_002 байта\n35,3% папки\n"
                                          "2 файла, 5 папок"),
                                       "",
                                       ru("gamma\n50_021 байт\n2,5% папки\n"
                                          "5 файлов, 1 папка\n2 папки не удалось прочитать"),
                                       ru("[[Files]]\n1 байт\n0,0% папки\n"
                                          "21 файл, 0 папок\n1 папку не удалось прочитать")};
}

void TestChartTexts::toolTipsInBothLanguages() {
    QFETCH(bool, russian);
    QFETCH(QStringList, tips);
    Catalogue catalogue(russian);
    // The system's locale plays no part: the view's is the language's.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto c = countedChart();
    c->view.setLocale(localeOf(russian));
    for (int r = 0; r < tips.size(); ++r)
        QCOMPARE(c->view.RowToolTip(r), tips[r]);
    QLocale::setDefault(QLocale::c());
}

// Plural forms are picked from an int: larger sizes keep their last digits.
void TestChartTexts::sizesPastTheIntRange_data() {
    QTest::addColumn<bool>("russian");
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<QString>("line");
    QTest::newRow("en 2^31+1") << false << 2147483649LL << "2,147,483,649 bytes";
    QTest::newRow("en ...000001") << false << 3000000001LL << "3,000,000,001 bytes";
    QTest::newRow("ru ...001") << true << 3000000001LL << ru("3_000_000_001 байт");
    QTest::newRow("ru ...002") << true << 3000000002LL << ru("3_000_000_002 байта");
    QTest::newRow("ru ...012") << true << 3000000012LL << ru("3_000_000_012 байт");
    QTest::newRow("ru ...022") << true << 4294967322LL << ru("4_294_967_322 байта");
}

void TestChartTexts::sizesPastTheIntRange() {
    QFETCH(bool, russian);
    QFETCH(qlonglong, size);
    QFETCH(QString, line);
    Catalogue catalogue(russian);
    ShownChart c({chart::row("big", size)});
    c.view.setLocale(localeOf(russian));
    QCOMPARE(c.view.RowDetails(0).value(0), line);
}

void TestChartTexts::toolTipIsShownAsPlainText() {
    Catalogue catalogue(false);
    auto c = countedChart();
    c->view.setLocale(localeOf(false));
    c->view.SetTotalToolTip(QStringLiteral("what the sizes measure"));
    auto tipAt = [&](QPoint pos) {
        QToolTip::hideText(); // it fades out
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("stuck");
        QHelpEvent event(QEvent::ToolTip, pos, c->view.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(c->view.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString shown = tipAt(c->view.visualRect(c->cell(1, 0)).center());
    QCOMPARE(QTextDocumentFragment::fromHtml(shown).toPlainText(), c->view.RowToolTip(1));
    QVERIFY(shown.contains(QStringLiteral("&lt;b&gt;R&amp;D&lt;/b&gt;")));
    QVERIFY(!shown.contains(QStringLiteral("<b>")));

    // Row 1's slice runs from 223.9 to 350.9 degrees: its tip is the legend line's.
    const int centre = PieViewProbe::chartSize(c->view) / 2;
    const double a = qDegreesToRadians(290.0);
    const QPoint slice(centre + int(100 * std::cos(a)), centre - int(100 * std::sin(a)));
    QCOMPARE(c->view.indexAt(slice).row(), 1);
    QCOMPARE(tipAt(slice), shown);
    QCOMPARE(tipAt(QPoint(centre, centre)), QString()); // the centre hits no slice
    QCOMPARE(tipAt(QPoint(600, 300)), QString());       // below the legend
    // The "Total:" line keeps its own tip.
    QCOMPARE(tipAt(c->view.TotalLineRect().center()), QStringLiteral("what the sizes measure"));
}

// A name far wider than the screen, with and without places to break: the tip
// stays on the screen and shows every character.
void TestChartTexts::longNamesWrapAtTheScreensWidth() {
    Catalogue catalogue(false);
    const QString unbroken = QString(200, QLatin1Char('w'));
    QString spaced;
    for (int i = 0; i < 40; ++i)
        spaced += QStringLiteral("word ");
    QString hyphened; // Qt's own wrapping breaks after '-'
    for (int i = 0; i < 30; ++i)
        hyphened += QStringLiteral("level-%1-of-a-tree-").arg(i);
    for (const QString& name : {unbroken, spaced, hyphened}) {
        ShownChart c({chart::row(name, 1000)});
        QToolTip::hideText();
        QVERIFY(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint pos = c.view.visualRect(c.cell(0, 0)).center();
        QHelpEvent event(QEvent::ToolTip, pos, c.view.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(c.view.viewport(), &event);
        QVERIFY(QToolTip::isVisible());
        QWidget* label = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) label = w;
        QVERIFY(label);
        const int screenWidth = label->screen()->availableGeometry().width();
        QVERIFY2(label->width() <= screenWidth,
                 qPrintable(QStringLiteral("%1 > %2").arg(label->width()).arg(screenWidth)));
        QVERIFY(QFontMetrics(QToolTip::font()).horizontalAdvance(name) > screenWidth);
        // Lines as wide as the screen allows, not Qt's narrow guess for markup.
        QVERIFY2(label->width() > screenWidth / 2, qPrintable(QString::number(label->width())));
        // Every character is there, in order; only line breaks were added.
        QString shown = QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
        shown.remove(QLatin1Char('\n')).remove(QChar::LineSeparator);
        QString whole = c.view.RowToolTip(0);
        QCOMPARE(shown.replace(QChar::Nbsp, QLatin1Char(' ')), whole.remove(QLatin1Char('\n')));
    }
}

// The window gives every row its counts, pseudo rows too, and the chart
// writes numbers as the chosen language does.
void TestChartTexts::windowCountsAndLanguage() {
    QTemporaryDir dir;
    // Eight rows of their own cover the folder; s1 and s2 are gathered.
    fixture::make(dir.path(),
                  {"loose=2000", "a/f=600", "a/in/g=400", "b/f=1000", "c/f=1000", "d/f=1000",
                   "e/f=1000", "f/f=1000", "g/f=1000", "s1/x=5", "s1/sub/y=5", "s2/z=3"});
    MainWindow window;
    MainWindowProbe probe(window);
    QVERIFY(probe.scan(dir.path()));
    const QStringList names = namesOf(probe.model());
    QCOMPARE(names.size(), 9);
    auto tipOf = [&](const char* name) {
        return probe.view()->RowToolTip(int(names.indexOf(QString::fromUtf8(name))));
    };
    QCOMPARE(tipOf("a"), QStringLiteral("a\n1,000 bytes\n11.1% of the folder\n2 files, 1 folder"));
    QCOMPARE(tipOf("[[Files]]"),
             QStringLiteral("[[Files]]\n2,000 bytes\n22.2% of the folder\n1 file, 0 folders"));
    QCOMPARE(tipOf("[[Other]]"),
             QStringLiteral("[[Other]]\n13 bytes\n0.1% of the folder\n3 files, 3 folders"));

    probe.ui().actionRussian->trigger();
    QTRY_COMPARE(tipOf("a"), ru("a\n1_000 байт\n11,1% папки\n2 файла, 1 папка"));
    probe.ui().actionEnglish->trigger();
    QTRY_COMPARE(tipOf("a"),
                 QStringLiteral("a\n1,000 bytes\n11.1% of the folder\n2 files, 1 folder"));
}

int main(int argc, char** argv) {
    return runIsolated<TestChartTexts>(argc, argv);
}

#include "test_chart_texts.moc"
