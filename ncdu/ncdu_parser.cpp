/*
 * Reads an ncdu JSON export from a QIODevice in 256 KiB blocks and passes each entry to the sink
 * in file order, without keeping the document. Impl holds the block, the read position and a stack
 * of open folders. run reads the header and opens the root folder, then loops: a ',' brings an
 * entry, and a ']' closes the innermost folder, so nesting depth needs no recursion. Each folder's
 * names are gathered and checked for repeats when it closes. Only the first error is kept, with
 * its byte offset. A stop check runs before every block is read.
 */
#include "ncdu_parser.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Each refill reads at most this many bytes, and the stop check and the progress callback run once
// per block.
constexpr qint64 kBlock = 256 * 1024;
// The largest value readNumber accepts, so every number it returns still fits a qint64 when it is
// cast.
constexpr quint64 kMaxNumber = quint64(std::numeric_limits<qint64>::max());

// Encodes a code point as one to four UTF-8 bytes; for example 0xE9 becomes 0xC3 0xA9. readEscape
// never passes a lone surrogate.
void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Returns -1 for anything else, including -1 at the end of input, so readHex4 stops there.
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

struct NcduParser::Impl {
    // The names met in one open folder, for the check against repeats.
    struct Name {
        quint32 start;
        quint32 size;
        // Where the name's opening quote lay in the input, so a repeat can be reported there.
        qint64 offset;
    };
    // bytes holds the folder's names back to back with no separator; each Name indexes into it.
    struct Folder {
        std::vector<char> bytes;
        std::vector<Name> names;
    };

    NcduParser& owner;
    QIODevice& input;
    std::vector<char> buffer = std::vector<char>(std::size_t(kBlock));
    std::size_t pos = 0;
    std::size_t end = 0;
    // With pos this gives offset(); it is counted from where this Read began, not from the
    // device's start.
    qint64 base = 0; // file offset of buffer[0]
    bool failed = false;

    // folders.size() can exceed depth; the entries past depth are stale and are cleared when they
    // are reused.
    std::vector<Folder> folders; // one per open folder; kept for their capacity
    std::size_t depth = 0;
    QByteArray key;
    QByteArray name;
    QByteArray excluded;
    QByteArray scratch;
    // The offset of the last name string's opening quote, used by checkName's errors.
    qint64 nameOffset = 0;
    // The text of the member being read, across refills, while `capturing`.
    bool capturing = false;
    std::size_t captureFrom = 0;
    QByteArray captured;
    QByteArray extra; // the entry's unknown members, each after a ','

    Impl(NcduParser& owner, QIODevice& input) : owner(owner), input(input) {}

    qint64 offset() const { return base + qint64(pos); }

    // Keeps only the first error, so a later failure from unwinding code never hides the cause. It
    // always returns false, so callers can write return fail(...).
    bool fail(qint64 at, const QString& what) {
        if (!failed) {
            failed = true;
            owner.errorOffset = at;
            owner.errorText = what;
        }
        return false;
    }

    // Called only when pos == end. It returns false at a clean end of input without failing. A
    // read error or a stop request sets failed instead, and every later call then returns false at
    // once.
    bool refill() {
        if (failed) return false;
        if (owner.stopCheck && owner.stopCheck()) {
            owner.cancelled = true;
            return fail(offset(), QStringLiteral("stopped"));
        }
        // The block is about to be overwritten, so the captured member's text so far is saved, and
        // the capture goes on from the new block's start.
        if (capturing) {
            captured.append(buffer.data() + captureFrom, qsizetype(end - captureFrom));
            captureFrom = 0;
        }
        // base grows by the old block's size before pos resets, which keeps offset() continuous
        // across blocks.
        base += qint64(end);
        pos = end = 0;
        const qint64 n = input.read(buffer.data(), kBlock);
        if (n < 0) return fail(base, QStringLiteral("cannot read: ") + input.errorString());
        end = std::size_t(n);
        if (owner.onProgress) owner.onProgress(base + n);
        return n > 0;
    }

    // The next byte, or -1 at the end of the input.
    int peek() {
        // The byte is returned as unsigned, so bytes of 0x80 and above are never mistaken for the
        // -1 end marker.
        if (pos == end && !refill()) return -1;
        return static_cast<unsigned char>(buffer[pos]);
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos;
        return c;
    }

    void skipSpace() {
        for (;;) {
            if (pos == end && !refill()) return;
            const char c = buffer[pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++pos;
        }
    }

    // Tells a truncated file apart from a wrong byte. When an error is already recorded, it is
    // kept.
    bool endOrFail(const QString& what) {
        if (failed) return false;
        return peek() < 0 ? fail(offset(), QStringLiteral("the file ends too early"))
                          : fail(offset(), what);
    }

    bool expect(char c, const char* what) {
        skipSpace();
        if (peek() == static_cast<unsigned char>(c)) {
            ++pos;
            return true;
        }
        return endOrFail(QStringLiteral("expected ") + QLatin1String(what));
    }

    // After an object's member: ',' goes on to the next, '}' closes the object.
    bool afterMember(bool& closed) {
        skipSpace();
        const int c = get();
        closed = c == '}';
        if (closed || c == ',') return true;
        // The byte is put back so the error offset points at it rather than past it.
        if (c >= 0) --pos;
        return endOrFail(QStringLiteral("expected ',' or '}'"));
    }

    // A string, at its opening quote, as raw bytes with the escapes undone.
    bool readString(QByteArray& out) {
        // Copies runs of plain bytes in one append each and stops only at a quote, a backslash or
        // a control byte. Bytes of 0x80 and above pass through unchecked, so names need not be
        // valid UTF-8.
        const qint64 start = offset();
        if (peek() != '"') return endOrFail(QStringLiteral("expected a string"));
        ++pos;
        out.resize(0); // keeps the buffer: clear() would free it for every string
        for (;;) {
            // At the end of input with no error yet, the string is unterminated. After a read
            // error or a stop, that first error stands.
            if (pos == end && !refill())
                return failed ? false
                              : fail(offset(), QStringLiteral("the file ends inside a string"));
            const std::size_t from = pos;
            while (pos < end) {
                const auto c = static_cast<unsigned char>(buffer[pos]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++pos;
            }
            out.append(buffer.data() + from, qsizetype(pos - from));
            // Checked after each run, so an oversized string fails as soon as it passes the limit.
            // The error points at its opening quote.
            if (out.size() > kMaxString)
                return fail(start, QStringLiteral("a string longer than %1 bytes").arg(kMaxString));
            // The run reached the block's end, so the next turn refills and goes on with the same
            // string.
            if (pos == end) continue;
            const auto c = static_cast<unsigned char>(buffer[pos]);
            if (c == '"') {
                ++pos;
                return true;
            }
            // JSON forbids raw bytes below 0x20 inside strings; they must be escaped.
            if (c < 0x20) return fail(offset(), QStringLiteral("a control character in a string"));
            if (!readEscape(out)) return false;
        }
    }

    bool readEscape(QByteArray& out) {
        // Every escape error is reported at the backslash.
        const qint64 at = offset();
        ++pos; // the backslash
        const int e = get();
        switch (e) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        // -1 means the input ended or a read failed. endOrFail reports the first as an early end
        // and keeps the second's error.
        case -1:
            return endOrFail(QString());
        default:
            return fail(at, QStringLiteral("an invalid escape"));
        }
        char32_t cp = 0;
        if (!readHex4(cp)) return fail(at, QStringLiteral("an invalid escape"));
        // A low surrogate may only follow a high one, so one met first is rejected.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(at, QStringLiteral("an invalid escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (get() != '\\' || get() != 'u' || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                return fail(at, QStringLiteral("an invalid escape"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, cp);
        return true;
    }

    // Shifts each hex digit into cp, which callers start at 0. For example, "00e9" gives 0xE9. It
    // fails on the first non-hex byte.
    bool readHex4(char32_t& cp) {
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(get());
            if (h < 0) return false;
            cp = (cp << 4) | char32_t(h);
        }
        return true;
    }

    // A whole number from 0 to 2^63 - 1.
    bool readNumber(quint64& value) {
        const qint64 start = offset();
        int c = peek();
        if (c == '-') return fail(start, QStringLiteral("a negative number"));
        if (c < '0' || c > '9') return endOrFail(QStringLiteral("expected a number"));
        value = 0;
        int digits = 0;
        while ((c = peek()) >= '0' && c <= '9') {
            // A second digit after a first digit of 0 fails, so "0" alone is accepted but "07" is
            // not.
            if (digits == 1 && value == 0)
                return fail(start, QStringLiteral("a number with a leading zero"));
            // Rejects before multiplying, so nothing wraps. With value 922337203685477580, a next
            // digit of 7 gives exactly 2^63 - 1, while 8 fails because (max - 8) / 10 is
            // 922337203685477579.
            if (value > (kMaxNumber - quint64(c - '0')) / 10)
                return fail(start, QStringLiteral("a number beyond 2^63 - 1"));
            value = value * 10 + quint64(c - '0');
            ++digits;
            ++pos;
        }
        if (c == '.' || c == 'e' || c == 'E')
            return fail(start, QStringLiteral("expected a whole number"));
        // peek may have ended the digits because a read failed; that failure must not pass as a
        // number.
        return !failed;
    }

    bool readLiteral(const char* word) {
        const qint64 start = offset();
        for (const char* w = word; *w; ++w)
            if (get() != static_cast<unsigned char>(*w))
                return failed ? false : fail(start, QStringLiteral("an unknown word"));
        return true;
    }

    bool readBool(bool& value) {
        const int c = peek();
        // value is set before the word is checked, but a mismatch fails the whole read, so it is
        // only used when the literal matched.
        value = c == 't';
        if (c == 't') return readLiteral("true");
        if (c == 'f') return readLiteral("false");
        return endOrFail(QStringLiteral("expected true or false"));
    }

    // Any JSON number; its text goes to `text` when given.
    bool skipNumber(QByteArray* text = nullptr) {
        const qint64 start = offset();
        int c = peek();
        if (c != '-' && (c < '0' || c > '9')) return endOrFail(QStringLiteral("expected a value"));
        bool digit = false;
        while ((c = peek()) == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' ||
               (c >= '0' && c <= '9')) {
            digit |= c >= '0' && c <= '9';
            if (text) *text += char(c);
            ++pos;
        }
        return digit ? !failed : fail(start, QStringLiteral("a number without digits"));
    }

    // Any JSON value, nested as deep as it likes, with a stack of its own.
    bool skipValue() {
        std::vector<char> closers;
        for (;;) {
            skipSpace();
            bool done = false;
            switch (peek()) {
            case '{':
                ++pos;
                skipSpace();
                if (peek() == '}') {
                    ++pos;
                    done = true;
                } else {
                    closers.push_back('}');
                    if (!readString(scratch) || !expect(':', "':'")) return false;
                }
                break;
            case '[':
                ++pos;
                skipSpace();
                if (peek() == ']') {
                    ++pos;
                    done = true;
                } else {
                    closers.push_back(']');
                }
                break;
            case '"':
                if (!readString(scratch)) return false;
                done = true;
                break;
            case 't':
                done = readLiteral("true");
                break;
            case 'f':
                done = readLiteral("false");
                break;
            case 'n':
                done = readLiteral("null");
                break;
            default:
                done = skipNumber();
                break;
            }
            if (failed) return false;
            if (!done) continue; // a container was opened: its first value follows
            for (;;) {
                if (closers.empty()) return true;
                skipSpace();
                const int c = get();
                if (c == ',') {
                    if (closers.back() == '}') {
                        skipSpace();
                        if (!readString(scratch) || !expect(':', "':'")) return false;
                    }
                    break;
                }
                if (c != static_cast<unsigned char>(closers.back())) {
                    if (c >= 0) --pos;
                    return endOrFail(QStringLiteral("wrong nesting"));
                }
                closers.pop_back();
            }
        }
    }

    // The keys readEntry reads itself. Their text never goes into extra, even when unknown members
    // are kept.
    static bool isKnownKey(const QByteArray& k) {
        return k == "name" || k == "asize" || k == "dsize" || k == "dev" || k == "ino" ||
               k == "nlink" || k == "hlnkc" || k == "read_error" || k == "notreg" ||
               k == "excluded";
    }

    // The fields of an entry, after its '{'.
    bool readEntry(NcduItem& item) {
        // The '{' was already consumed by the caller, so the entry's error offset points back at
        // it.
        const qint64 start = offset() - 1;
        item = NcduItem();
        bool hasName = false;
        bool hardLinked = false;
        skipSpace();
        if (peek() == '}') {
            ++pos;
            return fail(start, QStringLiteral("an entry without a name"));
        }
        // A key given twice keeps its last value, while an unknown key given twice is captured
        // twice.
        excluded.resize(0);
        extra.resize(0);
        for (;;) {
            skipSpace();
            // A member is taken in from its key on, before it is known whether it is kept.
            capturing = owner.keepUnknown;
            captureFrom = pos;
            captured.resize(0);
            const bool readKey = readString(key) && expect(':', "':'");
            // Known keys stop the capture once the key is read. The bytes taken so far are dropped
            // when the next member resets captured.
            capturing = capturing && !isKnownKey(key);
            if (!readKey) return false;
            skipSpace();
            quint64 n = 0;
            bool ok = true;
            if (key == "name") {
                nameOffset = offset();
                ok = readString(name);
                hasName = ok;
            } else if (key == "asize") {
                ok = readNumber(n);
                // readNumber caps at 2^63 - 1, so the cast never gives a negative size, which
                // would mean absent.
                item.asize = qint64(n);
            } else if (key == "dsize") {
                ok = readNumber(n);
                item.dsize = qint64(n);
            } else if (key == "dev") {
                ok = readNumber(item.dev);
                item.hasDev = true;
            } else if (key == "ino") {
                ok = readNumber(item.ino);
            } else if (key == "nlink") {
                ok = readNumber(item.nlink);
            } else if (key == "hlnkc") {
                ok = readBool(hardLinked);
            } else if (key == "read_error") {
                ok = readBool(item.readError);
            } else if (key == "notreg") {
                ok = readBool(item.notreg);
            } else if (key == "excluded") {
                ok = readString(excluded);
            } else {
                ok = skipValue();
                if (ok && capturing) {
                    // Adds the part of the member in the current block; refill already saved any
                    // earlier blocks' part in captured.
                    captured.append(buffer.data() + captureFrom, qsizetype(pos - captureFrom));
                    extra += ',';
                    extra += captured;
                }
            }
            // Capture ends before afterMember, so the ',' or '}' is never taken into the member's
            // text.
            capturing = false;
            bool closed = false;
            if (!ok || !afterMember(closed)) return false;
            if (closed) break;
        }
        if (!hasName) return fail(start, QStringLiteral("an entry without a name"));
        // hlnkc true with nlink absent or 1 becomes nlink 2, so the item counts as hard-linked by
        // NcduItem's nlink > 1 rule.
        if (hardLinked && item.nlink < 2) item.nlink = 2;
        // These views point into Impl's buffers and are overwritten by the next entry, so a sink
        // must copy them during its call.
        item.name = name;
        item.excluded = excluded;
        item.extra = extra;
        return true;
    }

    // The root's name is a path, so only emptiness and NUL bytes are checked for it. Any other
    // name must be a single path component. It is recorded in the parent, folders[depth - 1],
    // because openFolder raises depth only afterwards.
    bool checkName(bool root) {
        if (name.isEmpty()) return fail(nameOffset, QStringLiteral("an empty name"));
        if (name.contains('\0')) return fail(nameOffset, QStringLiteral("a name with a NUL byte"));
        if (root) return true;
        if (name == "." || name == "..")
            return fail(nameOffset, QStringLiteral("the name \"%1\"").arg(QLatin1String(name)));
        if (name.contains('/')) return fail(nameOffset, QStringLiteral("a name with \"/\""));
        Folder& f = folders[depth - 1];
        f.names.push_back({quint32(f.bytes.size()), quint32(name.size()), nameOffset});
        f.bytes.insert(f.bytes.end(), name.constData(), name.constData() + name.size());
        return true;
    }

    // Sorts the names bytewise, with a prefix before its longer name, then compares neighbours.
    // Names "b", "a", "b" sort as a, b, b, and the error points at the later "b". Files and
    // sub-folders share one namespace here.
    bool checkRepeats(Folder& f) {
        if (f.names.size() < 2) return true;
        const char* bytes = f.bytes.data();
        auto less = [bytes](const Name& a, const Name& b) {
            const int c = std::memcmp(bytes + a.start, bytes + b.start, std::min(a.size, b.size));
            return c != 0 ? c < 0 : a.size < b.size;
        };
        std::sort(f.names.begin(), f.names.end(), less);
        for (std::size_t i = 1; i < f.names.size(); ++i) {
            const Name& a = f.names[i - 1];
            const Name& b = f.names[i];
            if (a.size == b.size && std::memcmp(bytes + a.start, bytes + b.start, a.size) == 0)
                return fail(std::max(a.offset, b.offset),
                            QStringLiteral("a name that is already in the same folder"));
        }
        return true;
    }

    bool openFolder(bool root) {
        skipSpace();
        if (peek() != '{') return endOrFail(QStringLiteral("expected a folder's info object"));
        ++pos;
        NcduItem info;
        if (!readEntry(info) || !checkName(root)) return false;
        // A Folder left from a shallower earlier branch is reused with its vectors cleared,
        // keeping their capacity.
        if (folders.size() == depth) folders.emplace_back();
        Folder& f = folders[depth++];
        f.bytes.clear();
        f.names.clear();
        // The sink sees the folder only after its name passed the checks and was recorded in its
        // parent.
        owner.sink.OpenFolder(info);
        return true;
    }

    bool closeFolder() {
        // A folder with a repeated name never gets its CloseFolder; the read fails first.
        if (!checkRepeats(folders[depth - 1])) return false;
        --depth;
        owner.sink.CloseFolder();
        return true;
    }

    // run already consumed the '{'.
    bool readItem() {
        NcduItem item;
        if (!readEntry(item) || !checkName(false)) return false;
        owner.sink.Item(item);
        return true;
    }

    // The expected shape is [1, minor, {metadata}, [root ...]]. Any minor version is accepted, and
    // metadata keys other than these three are skipped.
    bool readHeader() {
        if (!expect('[', "'[' (this is not an ncdu export)")) return false;
        skipSpace();
        quint64 major = 0, minor = 0;
        const qint64 majorAt = offset();
        if (!readNumber(major)) return false;
        if (major != 1) return fail(majorAt, QStringLiteral("major version %1, not 1").arg(major));
        if (!expect(',', "','")) return false;
        skipSpace();
        if (!readNumber(minor) || !expect(',', "','") || !expect('{', "the metadata object"))
            return false;
        QByteArray progname, progver;
        qint64 timestamp = -1;
        skipSpace();
        if (peek() == '}') {
            ++pos;
        } else {
            for (;;) {
                skipSpace();
                if (!readString(key) || !expect(':', "':'")) return false;
                skipSpace();
                bool ok;
                if (key == "progname") {
                    ok = readString(progname);
                } else if (key == "progver") {
                    ok = readString(progver);
                } else if (key == "timestamp" &&
                           (peek() == '-' || (peek() >= '0' && peek() <= '9'))) {
                    // Only shown to the user: any number will do.
                    scratch.resize(0);
                    ok = skipNumber(&scratch);
                    bool whole = false;
                    const double seconds = scratch.toDouble(&whole);
                    if (whole && seconds >= 0 && seconds < 1e15) timestamp = qint64(seconds);
                } else {
                    ok = skipValue();
                }
                bool closed = false;
                if (!ok || !afterMember(closed)) return false;
                if (closed) break;
            }
        }
        // Begin comes before the root, with empty names when the metadata lacked them.
        owner.sink.Begin(progname, progver, timestamp);
        // The '[' opens the root folder's array; openFolder then reads its info object.
        return expect(',', "','") && expect('[', "the root folder");
    }

    // Each turn takes a ',' and then an entry ('{' for an item, '[' for a sub-folder), or a ']'
    // that closes the innermost folder. [{"name":"/r"},{"name":"f"},[{"name":"d"}]] opens /r,
    // passes item f, opens d, then closes d and /r, leaving depth 0.
    bool run() {
        if (!readHeader() || !openFolder(true)) return false;
        while (depth > 0) {
            skipSpace();
            const int c = get();
            if (c == ']') {
                if (!closeFolder()) return false;
                continue;
            }
            if (c != ',') {
                if (c >= 0) --pos;
                return endOrFail(QStringLiteral("expected ',' or ']'"));
            }
            skipSpace();
            const int next = get();
            if (next == '{') {
                if (!readItem()) return false;
            } else if (next == '[') {
                if (!openFolder(false)) return false;
            } else {
                if (next >= 0) --pos;
                // endOrFail always returns false here, so this always ends the read.
                if (!endOrFail(QStringLiteral("expected an entry"))) return false;
            }
        }
        // This ']' closes the outer array that began with the version number.
        if (!expect(']', "']' after the root folder")) return false;
        skipSpace();
        // Only whitespace may follow the export.
        if (peek() >= 0) return fail(offset(), QStringLiteral("more data after the export"));
        return !failed;
    }
};

NcduParser::NcduParser(NcduSink& sink) : sink(sink) {}

NcduParser::~NcduParser() = default;

// Each call resets the error state and uses a fresh Impl, so no buffer or folder stack carries
// over. On a false return the sink may already have taken part of the export.
bool NcduParser::Read(QIODevice& input) {
    cancelled = false;
    errorText.clear();
    errorOffset = -1;
    Impl impl(*this, input);
    return impl.run();
}

// Empty when the last Read succeeded; otherwise the byte offset, counted from where reading began,
// and the text of the first error.
QString NcduParser::Error() const {
    if (errorOffset < 0) return QString();
    return QStringLiteral("byte %1: %2").arg(errorOffset).arg(errorText);
}
