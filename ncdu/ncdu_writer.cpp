#include "ncdu_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t kFlushAt = 256 * 1024;

// Writes the escaped bytes at `out` (room for six times their size); returns the end.
char* escapeInto(char* out, QByteArrayView bytes) {
    static const char hex[] = "0123456789abcdef";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = char(c);
        } else if (c < 0x20 || c == 0x7f) {
            const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            std::memcpy(out, esc, sizeof esc);
            out += sizeof esc;
        } else {
            *out++ = char(c);
        }
    }
    return out;
}

} // namespace

NcduWriter::NcduWriter(int fd) : fd(fd) {
    buffer.reserve(kFlushAt + 64 * 1024);
}

void NcduWriter::Begin(QByteArrayView progname, QByteArrayView progver, qint64 timestamp) {
    text("[1,2,{\"progname\":\"");
    QByteArray escaped;
    AppendEscaped(escaped, progname);
    escaped += "\",\"progver\":\"";
    AppendEscaped(escaped, progver);
    escaped += '"';
    raw(escaped.constData(), escaped.size());
    if (timestamp >= 0) {
        text(",\"timestamp\":");
        number(quint64(timestamp));
    }
    text("}");
    depth = 1;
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
    text("{\"name\":\"");
    const std::size_t at = buffer.size();
    // Escaping may at most sextuple the name.
    buffer.resize(at + std::size_t(item.name.size()) * 6);
    char* out = escapeInto(buffer.data() + at, item.name);
    buffer.resize(std::size_t(out - buffer.data()));
    text("\"");
    if (item.asize >= 0) {
        text(",\"asize\":");
        number(quint64(item.asize));
    }
    if (item.dsize >= 0) {
        text(",\"dsize\":");
        number(quint64(item.dsize));
    }
    if (item.hasDev) {
        text(",\"dev\":");
        number(item.dev);
    }
    if (item.nlink > 1) {
        text(",\"ino\":");
        number(item.ino);
        text(",\"hlnkc\":true,\"nlink\":");
        number(item.nlink);
    }
    if (item.readError) text(",\"read_error\":true");
    if (item.notreg) text(",\"notreg\":true");
    if (!item.excluded.isEmpty()) {
        text(",\"excluded\":\"");
        const std::size_t end = buffer.size();
        buffer.resize(end + std::size_t(item.excluded.size()) * 6);
        buffer.resize(std::size_t(escapeInto(buffer.data() + end, item.excluded) - buffer.data()));
        text("\"");
    }
    raw(item.extra.data(), item.extra.size());
    text("}");
}

void NcduWriter::AppendEscaped(QByteArray& out, QByteArrayView bytes) {
    const qsizetype at = out.size();
    out.resize(at + bytes.size() * 6);
    out.resize(escapeInto(out.data() + at, bytes) - out.constData());
}

void NcduWriter::raw(const char* data, qsizetype size) {
    buffer.insert(buffer.end(), data, data + size);
}

void NcduWriter::number(quint64 value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n > 0)
        buffer.push_back(digits[--n]);
}

void NcduWriter::flushIfFull() {
    if (buffer.size() >= kFlushAt) flush();
}

bool NcduWriter::flush() {
    std::size_t done = 0;
    while (error == 0 && done < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
        } else if (n == 0) {
            error = EIO;
        } else {
            done += std::size_t(n);
        }
    }
    buffer.clear();
    return error == 0;
}
