/*
 * Writes an ncdu JSON export (major version 1, minor 2) to a file descriptor, as the sink of a
 * read: Begin writes the header, OpenFolder, Item and CloseFolder append objects and brackets in
 * call order, and Finish closes the arrays still open and flushes. Each object is formatted
 * straight into one byte buffer after room for its worst case is asked for. `first` decides
 * whether a ",\n" separator goes before the next entry, and `depth` counts the open arrays. The
 * first write error is kept in `error`, stops every later write, and is reported by Finish.
 */
#include "ncdu_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Buffered bytes at which the buffer is written out; the constructor reserves 64 KiB beyond this
// as headroom.
constexpr std::size_t kFlushAt = 256 * 1024;
// An object's bytes but for its strings: the keys and the numbers (211 at most).
constexpr std::size_t kObjectFrame = 256;

// The bytes that a JSON string cannot hold as they are.
struct Escapes {
    // Indexed by byte value: control bytes, DEL, quote and backslash are escaped, while bytes 0x80
    // and up pass as they are, so names that are not UTF-8 keep their bytes.
    bool needed[256] = {};
    constexpr Escapes() {
        for (int c = 0; c < 0x20; ++c)
            needed[c] = true;
        needed[int('"')] = needed[int('\\')] = needed[0x7f] = true;
    }
};
constexpr Escapes kEscapes;

// Writes the escaped bytes at `out` (room for six times their size); returns the end.
char* escapeInto(char* out, QByteArrayView bytes) {
    static const char hex[] = "0123456789abcdef";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (!kEscapes.needed[c]) {
            *out++ = char(c);
        } else if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = char(c);
        } else {
            const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            std::memcpy(out, esc, sizeof esc);
            out += sizeof esc;
        }
    }
    return out;
}

template <std::size_t N> char* put(char* out, const char (&literal)[N]) {
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
}

// Counts the digits first, then fills them from the right: 305 has 3 digits, written '5', '0', '3'
// backwards; the do loop writes "0" for zero.
char* putNumber(char* out, quint64 value) {
    std::size_t digits = 1;
    for (quint64 v = value; v >= 10; v /= 10)
        ++digits;
    char* end = out + digits;
    do {
        *--end = char('0' + value % 10);
        value /= 10;
    } while (value);
    return out + digits;
}

// Bytes enough for the object of `item`; escaping may at most sextuple a string.
std::size_t objectRoom(const NcduItem& item) {
    return kObjectFrame + std::size_t(item.name.size() + item.excluded.size()) * 6 +
           std::size_t(item.extra.size());
}

char* writeObject(char* out, const NcduItem& item) {
    out = put(out, "{\"name\":\"");
    out = escapeInto(out, item.name);
    *out++ = '"';
    if (item.asize >= 0) {
        out = put(out, ",\"asize\":");
        out = putNumber(out, quint64(item.asize));
    }
    if (item.dsize >= 0) {
        out = put(out, ",\"dsize\":");
        out = putNumber(out, quint64(item.dsize));
    }
    if (item.hasDev) {
        out = put(out, ",\"dev\":");
        out = putNumber(out, item.dev);
    }
    if (item.nlink > 1) {
        out = put(out, ",\"ino\":");
        out = putNumber(out, item.ino);
        out = put(out, ",\"hlnkc\":true,\"nlink\":");
        out = putNumber(out, item.nlink);
    }
    if (item.readError) out = put(out, ",\"read_error\":true");
    if (item.notreg) out = put(out, ",\"notreg\":true");
    if (!item.excluded.isEmpty()) {
        out = put(out, ",\"excluded\":\"");
        out = escapeInto(out, item.excluded);
        *out++ = '"';
    }
    // Appended right after the last member with no comma of its own, so `extra` has to begin with
    // its own comma.
    if (!item.extra.isEmpty()) out = std::copy_n(item.extra.data(), item.extra.size(), out);
    *out++ = '}';
    return out;
}

} // namespace

NcduWriter::NcduWriter(int fd) : fd(fd) {
    grow(kFlushAt + 64 * 1024);
}

void NcduWriter::grow(std::size_t size) {
    if (size <= capacity) return;
    // Doubling keeps repeated growth cheap; only the `used` bytes move to the new block.
    const std::size_t bigger = std::max(size, capacity * 2);
    std::unique_ptr<char[]> moved(new char[bigger]);
    std::copy_n(data.get(), used, moved.get());
    data = std::move(moved);
    capacity = bigger;
}

void NcduWriter::Begin(QByteArrayView progname, QByteArrayView progver, qint64 timestamp) {
    // Major version 1, minor 2, then the metadata object; depth 1 stands for the outer array that
    // Finish closes.
    text("[1,2,{\"progname\":\"");
    QByteArray escaped;
    AppendEscaped(escaped, progname);
    escaped += "\",\"progver\":\"";
    AppendEscaped(escaped, progver);
    escaped += '"';
    raw(escaped.constData(), std::size_t(escaped.size()));
    if (timestamp >= 0) {
        text(",\"timestamp\":");
        done(putNumber(room(20), quint64(timestamp)));
    }
    text("}");
    depth = 1;
    // The metadata counts as an entry, so the root folder gets its ",\n".
    first = false;
}

void NcduWriter::separator() {
    if (!first) text(",\n");
    first = false;
}

void NcduWriter::OpenFolder(const NcduItem& info) {
    separator();
    text("[");
    object(info);
    ++depth;
}

void NcduWriter::CloseFolder() {
    text("]");
    --depth;
    // A sibling after this "]" needs a comma.
    first = false;
    flushIfFull();
}

void NcduWriter::Item(const NcduItem& item) {
    separator();
    object(item);
    flushIfFull();
}

bool NcduWriter::Finish() {
    while (depth-- > 0)
        text("]");
    text("\n");
    return flush();
}

void NcduWriter::object(const NcduItem& item) {
    done(writeObject(room(objectRoom(item)), item));
}

std::size_t NcduWriter::ItemRoom(const NcduItem& item) {
    // The 2 is for the ",\n" that FormatItem puts before every object, so text from FormatItem can
    // go to Items as it is.
    return 2 + objectRoom(item);
}

char* NcduWriter::FormatItem(char* out, const NcduItem& item) {
    return writeObject(put(out, ",\n"), item);
}

void NcduWriter::Items(const char* text, std::size_t size) {
    if (size == 0) return;
    first = false;
    // A batch that would pass kFlushAt flushes the buffer first and is then written directly,
    // which keeps the bytes in order.
    if (used + size <= kFlushAt) {
        raw(text, size);
        return;
    }
    flush();
    writeAll(text, size);
}

void NcduWriter::AppendEscaped(QByteArray& out, QByteArrayView bytes) {
    const qsizetype at = out.size();
    // Sized for the worst case first, then cut back to the end that escapeInto returns.
    out.resize(at + bytes.size() * 6);
    out.resize(escapeInto(out.data() + at, bytes) - out.constData());
}

void NcduWriter::flushIfFull() {
    if (used >= kFlushAt) flush();
}

bool NcduWriter::flush() {
    writeAll(data.get(), used);
    used = 0;
    // The buffer is emptied even when a write fails; the result tells whether any write so far
    // failed.
    return error == 0;
}

void NcduWriter::writeAll(const char* bytes, std::size_t size) {
    std::size_t written = 0;
    // Short writes continue from where they stopped and EINTR retries. A zero-byte write counts as
    // EIO so the loop cannot spin, and once `error` is set, nothing more is written.
    while (error == 0 && written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
        } else if (n == 0) {
            error = EIO;
        } else {
            written += std::size_t(n);
        }
    }
}
