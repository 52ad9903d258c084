#include "name_codec.h"

#include <cstring>

namespace name_codec {
namespace {

bool isAscii(const char* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// Length of the valid UTF-8 sequence at s (RFC 3629: no overlongs, no
// surrogates, nothing above U+10FFFF), or 0 if the first byte starts none.
int sequenceLength(const unsigned char* s, qsizetype left, char32_t& cp) {
    const unsigned char c = s[0];
    int len;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len) return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

QString Decode(const char* bytes, qsizetype size) {
    if (isAscii(bytes, size)) return QString::fromLatin1(bytes, size);
    QString out;
    out.reserve(size);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < size;) {
        if (s[i] < 0x80) {
            out.append(QChar(s[i++]));
            continue;
        }
        char32_t cp = 0;
        const int len = sequenceLength(s + i, size - i, cp);
        if (len == 0) {
            out.append(QChar(char16_t(0xDC00 + s[i++])));
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
    }
    return out;
}

QByteArray Encode(QStringView name) {
    QByteArray out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode());
        if (!pair && u >= 0xDC80 && u <= 0xDCFF) {
            out.append(char(u - 0xDC00));
            continue;
        }
        char32_t cp = u;
        if (pair)
            cp = QChar::surrogateToUcs4(u, name[++i].unicode());
        else if (QChar::isSurrogate(u))
            cp = 0xFFFD; // a lone surrogate no decoding made
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

int Compare(const char* a, qsizetype aSize, const char* b, qsizetype bSize) {
    if (isAscii(a, aSize) && isAscii(b, bSize)) {
        // For ASCII, byte order is UTF-16 code unit order.
        const int c = std::memcmp(a, b, size_t(std::min(aSize, bSize)));
        if (c != 0) return c;
        return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
    }
    return Decode(a, aSize).compare(Decode(b, bSize));
}

} // namespace name_codec
