#include "name_codec.h"

#include <algorithm>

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

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Reads a raw name as the UTF-16 code units that Decode would give, one at a
// time, without building the string.
class Utf16Units {
public:
    Utf16Units(const unsigned char* s, qsizetype size, qsizetype from)
        : s(s), size(size), i(from) {}
    // The next code unit, or -1 at the end.
    int Next() {
        if (pending) {
            const int u = pending;
            pending = 0;
            return u;
        }
        if (i >= size) return -1;
        if (s[i] < 0x80) return s[i++];
        char32_t cp = 0;
        const int len = sequenceLength(s + i, size - i, cp);
        if (len == 0) return 0xDC00 + s[i++];
        i += len;
        if (cp < 0x10000) return int(cp);
        pending = QChar::lowSurrogate(cp);
        return QChar::highSurrogate(cp);
    }

private:
    const unsigned char* s;
    qsizetype size;
    qsizetype i;
    int pending = 0;
};

} // namespace

int Compare(const char* a, qsizetype aSize, const char* b, qsizetype bSize) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    const qsizetype common = std::min(aSize, bSize);
    qsizetype i = 0;
    while (i < common && x[i] == y[i])
        ++i;
    const int xi = i < aSize ? x[i] : -1; // -1: the name ends here
    const int yi = i < bSize ? y[i] : -1;
    // Where the first differing byte is ASCII (or an end) in both names, both
    // decode alike up to it and byte order is UTF-16 order there.
    if (xi < 0x80 && yi < 0x80) return xi < yi ? -1 : (xi > yi ? 1 : 0);
    // Otherwise decode from the start of the character that differs. A byte
    // that is no continuation byte starts a step of the decoding in both
    // names, and everything before it decodes alike. The bytes from there on
    // (a character or two) decide; UTF-8 order and UTF-16 order part ways
    // where U+10000 and above (surrogates in UTF-16) meet U+E000..U+FFFF, and
    // where bytes that are not UTF-8 stand for U+DC80..U+DCFF.
    qsizetype from = i;
    const bool startsBoth =
        (xi < 0 || !isContinuation(uchar(xi))) && (yi < 0 || !isContinuation(uchar(yi)));
    if (!startsBoth) {
        while (from > 0 && isContinuation(x[from - 1]))
            --from;
        if (from > 0) --from;
    }
    Utf16Units ux(x, aSize, from), uy(y, bSize, from);
    for (;;) {
        const int p = ux.Next(), q = uy.Next();
        if (p != q) return p < q ? -1 : 1;
        if (p < 0) return 0;
    }
}

} // namespace name_codec
