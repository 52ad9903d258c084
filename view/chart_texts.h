#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>

// Every word and number the chart writes: sizes, a row's tooltip lines, the
// totals beside the pie. Pure: the view hands in what it read from the model,
// in the numbers of its locale.
class ChartTexts {
    Q_DECLARE_TR_FUNCTIONS(PieView) // the catalogues keep these under the chart's name

public:
    // A size in whole units of 1024: "0B", "1023B", "1K", ... "1024T".
    static QString fileSize(qint64 size);
    // A chart value (a sum of sizes, as a double) back as a byte count,
    // truncated; past the largest qint64 it stays the largest.
    static qint64 ToBytes(double value);
    // tr() picks a plural form from an int, and counts pass 2^31.
    static int PluralCount(qint64 n);

    // What a drawn row stands for, a line each: its exact size, its share of
    // the shown folder (percent), its files and folders, and how many of those
    // folders could not be read (only when some).
    static QStringList RowDetails(qint64 bytes, double share, unsigned files, unsigned folders,
                                  unsigned unreadable, const QLocale& numbers);
    // A row's change since an earlier scan, as the legend writes it after
    // its size: "new", "+1G", "−3M", or nothing when the size is the same.
    static QString ChangeText(qint64 now, qint64 before, bool isNew);
    // The tooltip line that gives the earlier size and the earlier scan's date.
    static QString BeforeLine(qint64 before, bool isNew, const QString& date,
                              const QLocale& numbers);
    // A row's tooltip: its full name, then its details.
    static QString RowToolTip(const QString& name, const QStringList& details);

    // The "Total:" line, and all three totals lines as drawn.
    static QString TotalText(qint64 total);
    static QStringList TotalsLines(qint64 total, unsigned files, unsigned dirs,
                                   const QLocale& numbers);
    static QString BackText();
};
