/*
 * Turns raw path bytes into text that a shell reads back to the same bytes, and back again.
 * ShellQuoted returns valid, control-free UTF-8 unchanged; otherwise it builds a $'...' string,
 * keeping each multi-byte UTF-8 character, escaping backslash and quote, and writing each other
 * unreadable or control byte as \xHH. ShellUnquoted undoes these and the other C escapes.
 */
#include "shell_quote.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// Bytes of the valid UTF-8 sequence that starts at `at`; 0 when none does.
qsizetype utf8Length(const QByteArray& bytes, qsizetype at) {
    const auto lead = static_cast<unsigned char>(bytes.at(at));
    // The lead byte sets the length. Continuation bytes and the overlong leads 0xc0 and 0xc1 start
    // nothing, and neither does any lead from 0xf5 up.
    const qsizetype length = lead < 0x80   ? 1
                             : lead < 0xc2 ? 0
                             : lead < 0xe0 ? 2
                             : lead < 0xf0 ? 3
                             : lead < 0xf5 ? 4
                                           : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    // Decoding just these bytes rejects what the lead alone allows, such as a bad continuation
    // byte or a surrogate.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes.mid(at, length));
    return decoder.hasError() ? 0 : length;
}

} // namespace

QString ShellQuoted(const QByteArray& path) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString plain = decoder(path);
    const bool hasControl = std::any_of(path.cbegin(), path.cend(), [](char c) {
        return isControl(static_cast<unsigned char>(c));
    });
    if (!decoder.hasError() && !hasControl) return plain;

    QByteArray quoted = "$'";
    for (qsizetype at = 0; at < path.size();) {
        const auto byte = static_cast<unsigned char>(path.at(at));
        const qsizetype length = utf8Length(path, at);
        if (length > 1) { // a readable character stays as it is
            quoted += path.mid(at, length);
            at += length;
            continue;
        }
        ++at;
        if (byte == '\\' || byte == '\'')
            quoted += '\\' + QByteArray(1, char(byte));
        else if (byte == '\n')
            quoted += "\\n";
        else if (byte == '\t')
            quoted += "\\t";
        else if (length == 1 && !isControl(byte))
            quoted += char(byte);
        else
            quoted += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    quoted += '\'';
    return QString::fromUtf8(quoted);
}

std::optional<QByteArray> ShellUnquoted(const QString& text) {
    // Size 3 is the least, $''. In $' alone, the closing quote is the opening one.
    if (!text.startsWith(QLatin1String("$'")) || !text.endsWith(QLatin1Char('\'')) ||
        text.size() < 3)
        return std::nullopt;
    // Non-ASCII characters become their UTF-8 bytes, just as ShellQuoted kept them.
    const QByteArray body = text.mid(2, text.size() - 3).toUtf8();
    QByteArray bytes;
    for (qsizetype at = 0; at < body.size(); ++at) {
        const char c = body.at(at);
        if (c == '\'') return std::nullopt; // the quote ends before the text does
        if (c != '\\') {
            bytes += c;
            continue;
        }
        // A backslash at the very end escapes nothing.
        if (++at == body.size()) return std::nullopt;
        const char e = body.at(at);
        // Index just past up to most hex digits, counting from from.
        const auto hexDigits = [&](qsizetype from, int most) {
            qsizetype end = from;
            while (end < body.size() && end - from < most && std::isxdigit(uchar(body.at(end))))
                ++end;
            return end;
        };
        if (e == 'x') {
            const qsizetype end = hexDigits(at + 1, 2);
            // A \x with no digit after it is refused.
            if (end == at + 1) return std::nullopt;
            bytes += char(body.mid(at + 1, end - at - 1).toInt(nullptr, 16));
            at = end - 1;
        } else if (e >= '0' && e <= '7') {
            qsizetype end = at;
            while (end < body.size() && end - at < 3 && body.at(end) >= '0' && body.at(end) <= '7')
                ++end;
            bytes += char(body.mid(at, end - at).toInt(nullptr, 8));
            // at is left on the last digit read, since the loop's ++at moves past it.
            at = end - 1;
        } else {
            static const char from[] = "abefnrtv\\'\"?";
            static const char to[] = "\a\b\x1b\f\n\r\t\v\\'\"?";
            const char* found = std::strchr(from, e);
            // strchr also finds the string's terminator, so a NUL after the backslash must be
            // refused by hand.
            if (!found || e == '\0') return std::nullopt;
            bytes += to[found - from];
        }
    }
    return bytes;
}
