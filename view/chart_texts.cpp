#include "chart_texts.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

QString ChartTexts::fileSize(qint64 size) {
    static const char units[] = "BKMGT";
    int i = 0;
    while (size > 1023 && i <= 3) {
        size /= 1024;
        ++i;
    }
    return QString::number(size) + QLatin1Char(units[i]);
}

// Sparse files can make sizes (and sums of them, as doubles) reach 2^63, one
// past the largest qint64, where a plain cast is undefined.
qint64 ChartTexts::ToBytes(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<qint64>::max();
    if (value < -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// The plural rules of the catalogues' languages look only at the last two
// digits (English: at whether the number is 1), so a large number stands in
// by its last six digits above a million.
int ChartTexts::PluralCount(qint64 n) {
    return n < 1000000 ? int(std::max<qint64>(n, 0)) : 1000000 + int(n % 1000000);
}

QStringList ChartTexts::RowDetails(qint64 bytes, double share, unsigned files, unsigned folders,
                                   unsigned unreadable, const QLocale& numbers) {
    QStringList lines{
        tr("%1 bytes", nullptr, PluralCount(bytes)).arg(numbers.toString(bytes)),
        tr("%1% of the folder").arg(numbers.toString(share, 'f', 1)),
        tr("%1 files", nullptr, PluralCount(files)).arg(numbers.toString(files)) +
            QStringLiteral(", ") +
            tr("%1 folders", nullptr, PluralCount(folders)).arg(numbers.toString(folders))};
    if (unreadable > 0)
        lines << tr("%1 folders could not be read", nullptr, PluralCount(unreadable))
                     .arg(numbers.toString(unreadable));
    return lines;
}

QString ChartTexts::ChangeText(qint64 now, qint64 before, bool isNew) {
    if (isNew) return tr("new");
    if (now == before) return QString();
    // A true minus sign: it lines up with the plus.
    return now > before ? QLatin1Char('+') + fileSize(now - before)
                        : QChar(0x2212) + fileSize(before - now);
}

QString ChartTexts::BeforeLine(qint64 before, bool isNew, const QString& date,
                               const QLocale& numbers) {
    if (isNew) return tr("Not there on %1").arg(date);
    return tr("%1 bytes on %2", nullptr, PluralCount(before)).arg(numbers.toString(before), date);
}

QString ChartTexts::RowToolTip(const QString& name, const QStringList& details) {
    return name + QLatin1Char('\n') + details.join(QLatin1Char('\n'));
}

QString ChartTexts::TotalText(qint64 total) {
    return QObject::tr("Total: ") + fileSize(total);
}

// Counts grouped as the interface language groups digits.
QStringList ChartTexts::TotalsLines(qint64 total, unsigned files, unsigned dirs,
                                    const QLocale& numbers) {
    return {TotalText(total), QObject::tr("Files: ") + numbers.toString(files),
            QObject::tr("Directories: ") + numbers.toString(dirs)};
}

QString ChartTexts::BackText() {
    return QObject::tr("Back");
}
