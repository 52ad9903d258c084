/*
 * Encodes a FileSystemEntry tree in the record format and decodes it back. Write emits the magic
 * and version byte, then feeds encodeHeader and encodeTree through an Encoder whose chunks are
 * deflated straight to a file descriptor; FromTree uses the same Encoder into memory and decodes
 * the bytes at once. ScanRecordDecoder checks the lead bytes, inflates the device in chunks,
 * parses the header and then the folders, checks their shape and names, and turns each folder's
 * own share back into subtree sums. Read replaces the record only after the whole stream has
 * checked out.
 */
#include "scan_record.h"

#include "file_system_entry.h"
#include "name_codec.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>
#include <zlib.h>

namespace {

// The Encoder flushes once its buffer reaches about this size. The decoder reads input in chunks
// of this size and inflates into four times as much.
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kStopEvery = 1024; // folders between two questions to `stop`

QString recordText(const char* text) {
    return QCoreApplication::translate("ScanRecord", text);
}

// Maps signed values to unsigned so that small magnitudes stay short varints: 0→0, -1→1, 1→2,
// -2→3. unzigzag below is its exact inverse.
quint64 zigzag(qint64 v) {
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
qint64 unzigzag(quint64 v) {
    return qint64(v >> 1) ^ -qint64(v & 1);
}

// The encoding's bytes, handed on in chunks.
class Encoder {
public:
    explicit Encoder(std::function<bool(const char*, std::size_t)> flush)
        : flush(std::move(flush)) {
        buffer.reserve(kChunk + 1024);
    }
    // Seven bits a byte, low bits first, with the high bit set on every byte but the last; for
    // example, 300 is written as 0xAC 0x02.
    void Varint(quint64 v) {
        while (v >= 0x80) {
            buffer.push_back(char(v | 0x80));
            v >>= 7;
        }
        buffer.push_back(char(v));
    }
    void Signed(qint64 v) { Varint(zigzag(v)); }
    void Byte(quint8 b) { buffer.push_back(char(b)); }
    // Only Bytes checks the size, so flushes happen right after a name, and the buffer may run
    // somewhat past kChunk.
    void Bytes(QByteArrayView bytes) {
        Varint(quint64(bytes.size()));
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        if (buffer.size() >= kChunk) Flush();
    }
    // After a failed flush the buffer is still cleared and later flushes are skipped. The encoder
    // keeps accepting data but hands on nothing, so callers must check Failed.
    bool Flush() {
        if (!failed && !buffer.empty()) failed = !flush(buffer.data(), buffer.size());
        buffer.clear();
        return !failed;
    }
    bool Failed() const { return failed; }

private:
    std::function<bool(const char*, std::size_t)> flush;
    std::vector<char> buffer;
    bool failed = false;
};

// The field order must match ScanRecordDecoder::Header exactly. An invalid date is written as flag
// 0 and value 0, and the two boolean options share one byte as bits 1 and 2.
void encodeHeader(Encoder& out, const ScanRecord::Header& header) {
    out.Bytes(header.rootPath);
    out.Byte(header.date.isValid() ? 1 : 0);
    out.Signed(header.date.isValid() ? header.date.toMSecsSinceEpoch() : 0);
    out.Byte(quint8(header.options.sizeMode));
    out.Byte(
        quint8((header.options.oneFileSystem ? 1 : 0) | (header.options.excludeCaches ? 2 : 0)));
    out.Varint(quint64(header.options.excludes.size()));
    for (const QByteArray& pattern : header.options.excludes)
        out.Bytes(pattern);
    out.Byte(quint8(header.source));
}

// Every folder depth first, each with its own share of the sums: its
// subtree's less its sub-folders' (wrapping, so that any sums come back
// exactly).
bool encodeTree(Encoder& out, const FileSystemEntry& root, const std::function<bool()>& stop) {
    // Uses an explicit stack, so depth needs no recursion. Each node is written before its
    // sub-folders, which gives depth-first order.
    std::vector<const FileSystemEntry*> stack{&root};
    quint64 count = 0;
    while (!stack.empty()) {
        const FileSystemEntry* node = stack.back();
        stack.pop_back();
        const quint32 children = node->SubFolderCount();
        quint64 apparent = quint64(node->GetTotalSize(SizeMode::Apparent));
        quint64 allocated = quint64(node->GetTotalSize(SizeMode::Allocated));
        quint32 files = node->GetTotalFiles();
        // Subtracting the sub-folder count here and each child's total below leaves the node's own
        // share. For root→A→B, the root's share is 2 − 1 − 1 = 0 and A's is 1 − 1 − 0 = 0; the
        // decoder adds each child's total plus one back.
        quint32 folders = node->GetTotalDirs() - children;
        for (quint32 i = 0; i < children; ++i) {
            const FileSystemEntry& child = node->SubFolderAt(i);
            apparent -= quint64(child.GetTotalSize(SizeMode::Apparent));
            allocated -= quint64(child.GetTotalSize(SizeMode::Allocated));
            files -= child.GetTotalFiles();
            folders -= child.GetTotalDirs();
        }
        out.Varint(children);
        out.Bytes(node->NameBytes());
        // Wrapped unsigned shares are cast to signed, so a share that wrapped below zero stays a
        // small zigzag number.
        out.Signed(qint64(apparent));
        out.Signed(qint64(allocated));
        out.Signed(qint32(files));
        out.Signed(qint32(folders));
        for (quint32 i = children; i-- > 0;) // the first name on top
            stack.push_back(&node->SubFolderAt(i));
        // `stop` is asked once every kStopEvery folders, after the 1024th, the 2048th and so on,
        // rather than at every folder.
        if (++count % kStopEvery == 0 && stop && stop()) return false;
        if (out.Failed()) return false;
    }
    // The folder count ends the stream so the decoder can check the shape it rebuilt against it.
    out.Varint(count);
    return true;
}

// Repeats after short writes and EINTR; any other error leaves its errno in `error`.
bool writeAll(int fd, const char* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// Takes a record's bytes apart: from memory, or inflated from a device.
class ScanRecordDecoder {
public:
    // Device mode inflates through refill. Memory mode below sets at/end over the given bytes;
    // with no device, refill always returns false, and Start is never called.
    explicit ScanRecordDecoder(QIODevice* device) : device(device) {}
    ScanRecordDecoder(const char* data, std::size_t size)
        : at(reinterpret_cast<const uchar*>(data)), end(at + size) {}
    // inflateEnd is called only when Start's inflateInit succeeded, which is what `started`
    // records.
    ~ScanRecordDecoder() {
        if (started) inflateEnd(&z);
    }

    // The magic and the version, before the stream.
    bool Start() {
        // Reads the magic without its terminating NUL, then one version byte: 8 bytes are
        // compared, and the ninth byte is the version.
        char lead[sizeof ScanRecord::kMagic] = {};
        const qint64 n = device->read(lead, sizeof lead);
        if (n != qint64(sizeof lead) ||
            std::memcmp(lead, ScanRecord::kMagic, sizeof ScanRecord::kMagic - 1) != 0)
            return fail(recordText("not a scan record"));
        if (quint8(lead[sizeof lead - 1]) != ScanRecord::kVersion)
            return fail(recordText("a scan record of another version"));
        std::memset(&z, 0, sizeof z);
        if (inflateInit(&z) != Z_OK) return fail(recordText("not enough memory"));
        started = true;
        input.resize(kChunk);
        output.resize(4 * kChunk);
        return true;
    }

    // Reads the fields in encodeHeader's order. It rejects a mode beyond Allocated, a date flag
    // other than 0 or 1, flag bits other than the two options, and a source beyond Export.
    // Patterns are read one at a time, so a count larger than the stream ends as a truncation.
    bool Header(ScanRecord::Header& header) {
        quint8 hasDate = 0, mode = 0, flags = 0, source = 0;
        qint64 msecs = 0;
        quint64 patterns = 0;
        if (!bytes(header.rootPath) || !byte(hasDate) || !signedNumber(msecs) || !byte(mode) ||
            !byte(flags) || !varint(patterns))
            return false;
        if (mode > quint8(SizeMode::Allocated) || hasDate > 1 || flags > 3)
            return fail(recordText("a damaged scan record"));
        header.date = hasDate ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC) : QDateTime();
        header.options.sizeMode = SizeMode(mode);
        header.options.oneFileSystem = flags & 1;
        header.options.excludeCaches = flags & 2;
        header.options.excludes.clear();
        for (quint64 i = 0; i < patterns; ++i) {
            QByteArray pattern;
            if (!bytes(pattern)) return false;
            header.options.excludes.append(pattern);
        }
        if (!byte(source)) return false;
        if (source > quint8(ScanRecord::Source::Export))
            return fail(recordText("a damaged scan record"));
        header.source = ScanRecord::Source(source);
        return true;
    }

    // Rebuilds depth-first order with a stack of open folders, each tracking how many sub-folders
    // remain. A folder is closed, and its SubtreeEnd set to the current count, once none remain.
    bool Folders(ScanRecord& r) {
        struct Open {
            quint32 index;
            quint32 left; // sub-folders still to come
            quint32 last; // the sub-folder read last, or kNone
        };
        std::vector<Open> stack;
        if (!folder(r, ScanRecord::kNone)) return false;
        // Only the root may have an empty name; Path relies on this when it joins names onto the
        // root's path.
        if (!r.Name(0).isEmpty()) return fail(recordText("a damaged scan record"));
        stack.push_back({0, pendingChildren, ScanRecord::kNone});
        while (!stack.empty()) {
            Open& top = stack.back();
            if (top.left == 0) {
                r.ends[top.index] = r.Count();
                stack.pop_back();
                continue;
            }
            --top.left;
            // The sibling read last is kept so each new name can be checked to sort strictly after
            // it.
            const quint32 previous = top.last;
            if (!folder(r, top.index)) return false;
            const quint32 index = r.Count() - 1;
            const QByteArrayView name = r.Name(index);
            // Names as a tree holds them: nothing a folder cannot be called,
            // in name order without repeats.
            if (name.isEmpty() || name.size() > 65535 || name == "." || name == ".." ||
                name.contains('/') || name.contains('\0') ||
                (previous != ScanRecord::kNone &&
                 name_codec::Compare(r.Name(previous).data(), r.Name(previous).size(), name.data(),
                                     name.size()) >= 0))
                return fail(recordText("a damaged scan record"));
            // Written through stack.back() before the push, because the push may move the vector
            // and leave `top` dangling.
            stack.back().last = index;
            // pendingChildren is the child count that folder() just read for this folder.
            stack.push_back({index, pendingChildren, ScanRecord::kNone});
        }
        quint64 count = 0;
        if (!varint(count)) return false;
        if (count != r.Count()) return fail(recordText("a damaged scan record"));
        // Nothing after the end: a stream that goes on is no record of ours.
        uchar extra = 0;
        if (get(extra)) return fail(recordText("a damaged scan record"));
        // get also returns false when refill has set an error, so an error found at the end is
        // reported here.
        if (!error.isEmpty()) return false;
        if (device && !ended) return endsEarly(); // the stream's checksum is missing
        // Bytes left over after the zlib stream ends mean the file is not one record.
        if (device && (z.avail_in > 0 || !device->atEnd()))
            return fail(recordText("a damaged scan record"));
        // Own shares back to subtree sums, children before parents.
        for (quint32 i = r.Count(); i-- > 1;) {
            const quint32 p = r.parents[i];
            r.apparent[p] = qint64(quint64(r.apparent[p]) + quint64(r.apparent[i]));
            r.allocated[p] = qint64(quint64(r.allocated[p]) + quint64(r.allocated[i]));
            r.files[p] += r.files[i];
            r.folders[p] += r.folders[i] + 1;
        }
        for (auto* v : {&r.apparent, &r.allocated})
            v->shrink_to_fit();
        for (auto* v : {&r.nameAt, &r.files, &r.folders, &r.parents, &r.ends})
            v->shrink_to_fit();
        r.names.shrink_to_fit();
        return true;
    }

    // Keeps the first error, so a later, more general message does not hide the cause.
    bool fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return false;
    }
    QString error;

private:
    // Appends one folder to every array in step. nameAt receives the end offset, so Name(i) spans
    // nameAt[i] to nameAt[i+1]. Child counts and folder counts that would reach kNone, and name
    // storage past 32 bits, are refused, so every index and offset fits in quint32.
    bool folder(ScanRecord& r, quint32 parent) {
        quint64 children = 0;
        QByteArray name;
        qint64 apparent = 0, allocated = 0, files = 0, folders = 0;
        if (!varint(children) || !bytes(name) || !signedNumber(apparent) ||
            !signedNumber(allocated) || !signedNumber(files) || !signedNumber(folders))
            return false;
        if (children >= ScanRecord::kNone || r.Count() >= ScanRecord::kNone - 1 ||
            quint64(r.names.size()) + quint64(name.size()) > 0xffffffffu)
            return fail(recordText("a damaged scan record"));
        pendingChildren = quint32(children);
        r.names.insert(r.names.end(), name.begin(), name.end());
        r.nameAt.push_back(quint32(r.names.size()));
        r.apparent.push_back(apparent);
        r.allocated.push_back(allocated);
        // Files and folders are stored as the quint32 bits of the signed 32-bit values that were
        // written, so the encoder's wrapping subtraction is undone exactly by the wrapping sums.
        r.files.push_back(quint32(files));
        r.folders.push_back(quint32(folders));
        r.parents.push_back(parent);
        r.ends.push_back(ScanRecord::kNone);
        return true;
    }

    bool get(uchar& c) {
        if (at == end && !refill()) return false;
        c = *at++;
        return true;
    }
    bool byte(quint8& b) {
        uchar c = 0;
        if (!get(c)) return endsEarly();
        b = c;
        return true;
    }
    // At most ten bytes, for shifts 0 to 63; a tenth byte that still has its high bit set counts
    // as damage.
    bool varint(quint64& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uchar c = 0;
            if (!get(c)) return endsEarly();
            v |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80)) return true;
        }
        return fail(recordText("a damaged scan record"));
    }
    bool signedNumber(qint64& v) {
        quint64 u = 0;
        if (!varint(u)) return false;
        v = unzigzag(u);
        return true;
    }
    bool bytes(QByteArray& out) {
        quint64 size = 0;
        if (!varint(size)) return false;
        // The 65535 limit matches the name-size limit that Folders checks and the 16-bit nameSize
        // used in a tree.
        if (size > 65535) return fail(recordText("a damaged scan record"));
        out.resize(qsizetype(size));
        for (quint64 i = 0; i < size; ++i) {
            uchar c = 0;
            if (!get(c)) return endsEarly();
            out[qsizetype(i)] = char(c);
        }
        return true;
    }
    bool endsEarly() { return fail(recordText("a truncated scan record")); }

    // More bytes of the stream; false at its end or on an error (`error`).
    bool refill() {
        // Each call inflates until it has at least one output byte, reading more input whenever
        // zlib has used up what it had. Z_BUF_ERROR only means no progress this round, so the loop
        // tries again.
        if (!device || ended || !error.isEmpty()) return false;
        for (;;) {
            if (z.avail_in == 0 && !inputDone) {
                const qint64 n =
                    device->read(reinterpret_cast<char*>(input.data()), qint64(input.size()));
                if (n < 0) return fail(recordText("cannot read the scan record"));
                inputDone = n == 0;
                z.next_in = input.data();
                z.avail_in = uInt(n);
            }
            z.next_out = output.data();
            z.avail_out = uInt(output.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = output.size() - z.avail_out;
            if (status == Z_STREAM_END) {
                ended = true;
            } else if (status == Z_MEM_ERROR) {
                return fail(recordText("not enough memory"));
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                return fail(recordText("a damaged scan record"));
            }
            if (produced > 0) {
                at = output.data();
                end = at + produced;
                return true;
            }
            // Once the stream has ended with nothing more produced, a false return here is the
            // normal end of the data.
            if (ended) return false;
            if (inputDone && z.avail_in == 0) return false; // truncated: the caller says so
        }
    }

    QIODevice* device = nullptr;
    z_stream z;
    bool started = false;
    bool ended = false;
    bool inputDone = false;
    std::vector<uchar> input;
    std::vector<uchar> output;
    const uchar* at = nullptr;
    const uchar* end = nullptr;
    // The child count of the folder that folder() read last, handed to the stack by Folders.
    quint32 pendingChildren = 0;
};

// Walks up the parents to the root, then joins the names from the top down. A '/' is added only
// when the path lacks one, so a root of "/" gives "/a" rather than "//a".
QByteArray ScanRecord::Path(quint32 i) const {
    std::vector<quint32> chain;
    for (quint32 f = i; f != 0 && f != kNone; f = parents[f])
        chain.push_back(f);
    QByteArray path = header.rootPath;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.endsWith('/')) path += '/';
        path += Name(*it);
    }
    return path;
}

// Encodes into memory and decodes straight back, reusing the decoder's sum rebuilding. The header
// is assigned directly and never encoded.
ScanRecord ScanRecord::FromTree(const FileSystemEntry& root, const Header& header) {
    std::vector<char> bytes;
    Encoder out([&bytes](const char* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    encodeTree(out, root, {});
    out.Flush();
    ScanRecord record;
    record.header = header;
    ScanRecordDecoder in(bytes.data(), bytes.size());
    in.Folders(record); // its own encoding: always whole
    return record;
}

bool ScanRecord::Write(const FileSystemEntry& root, const Header& header, int fd,
                       const std::function<bool()>& stop, int* error) {
    int failure = 0;
    // Reports failure through *error on every exit; it stays zero for a stop.
    auto done = [&](bool ok) {
        if (error) *error = failure;
        return ok;
    };
    char lead[sizeof kMagic];
    std::memcpy(lead, kMagic, sizeof kMagic - 1);
    lead[sizeof lead - 1] = char(kVersion);
    if (!writeAll(fd, lead, sizeof lead, failure)) return done(false);

    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        failure = ENOMEM;
        return done(false);
    }
    std::vector<char> compressed(kChunk);
    // Loops while deflate fills the whole output buffer, since more may be pending; with Z_FINISH
    // it also loops until the stream end, so the checksum gets written.
    auto pump = [&](const char* data, std::size_t size, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(size);
        int status = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(compressed.data());
            z.avail_out = uInt(compressed.size());
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) {
                failure = EIO;
                return false;
            }
            const std::size_t made = compressed.size() - z.avail_out;
            if (!writeAll(fd, compressed.data(), made, failure)) return false;
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        return true;
    };
    Encoder out([&](const char* data, std::size_t size) { return pump(data, size, Z_NO_FLUSH); });
    encodeHeader(out, header);
    // The order matters: the tree first, then whatever the Encoder still holds, then the finish
    // that closes the zlib stream.
    const bool whole = encodeTree(out, root, stop) && out.Flush() && pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return done(whole);
}

bool ScanRecord::Read(QIODevice& in, QString* error) {
    // Decodes into a local record, so `this` is untouched when decoding fails. std::bad_alloc from
    // the growing arrays becomes an error message.
    ScanRecord read;
    ScanRecordDecoder decoder(&in);
    bool ok = false;
    try {
        ok = decoder.Start() && decoder.Header(read.header) && decoder.Folders(read);
    } catch (const std::bad_alloc&) {
        decoder.fail(recordText("not enough memory"));
    }
    if (!ok) {
        if (error) *error = decoder.error;
        return false;
    }
    *this = std::move(read);
    return true;
}

bool ScanRecord::ReadHeader(QIODevice& in, Header& header, QString* error) {
    // Stops after the header, so only the start of the stream is inflated and the checksum at its
    // end is never checked.
    ScanRecordDecoder decoder(&in);
    Header read;
    if (!decoder.Start() || !decoder.Header(read)) {
        if (error) *error = decoder.error;
        return false;
    }
    header = read;
    return true;
}
