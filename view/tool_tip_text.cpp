#include "tool_tip_text.h"

#include <QFontMetrics>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>

// Breaks every line of `text` that is wider than `width` into lines that fit,
// after the last space or '/' that allows it, else between two characters:
// a long name shows whole, on as many lines as it needs.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
            qsizetype fit = 1;
            while (fit < line.size() && metrics.horizontalAdvance(line.left(fit + 1)) <= width)
                ++fit;
            if (line.at(fit - 1).isHighSurrogate()) fit = fit > 1 ? fit - 1 : fit + 1;
            for (qsizetype at = fit - 1; at > fit / 2; --at)
                if (line.at(at) == QLatin1Char(' ') || line.at(at) == QLatin1Char('/')) {
                    fit = at + 1;
                    break;
                }
            lines << line.left(fit);
            line.remove(0, fit);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString BreakLongWords(const QString& text, const QFontMetrics& metrics, int width) {
    QString result;
    QString word;
    const auto flush = [&] {
        result +=
            metrics.horizontalAdvance(word) > width ? WrapToWidth(word, metrics, width) : word;
        word.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            flush();
            result += c;
        } else {
            word += c;
        }
    }
    flush();
    return result;
}

QString ToolTipText(const QString& plain, const QScreen* screen) {
    // The screen's width less the tip's frame and margins.
    const int width = screen ? screen->availableGeometry().width() - 32 : 640;
    // Markup only to say "plain": the lines stay as they are broken here, as
    // Qt would otherwise wrap a tooltip at its own guess of a width.
    return QStringLiteral("<p style='white-space:pre'>") +
           WrapToWidth(plain, QFontMetrics(QToolTip::font()), width).toHtmlEscaped() +
           QStringLiteral("</p>");
}
