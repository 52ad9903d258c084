#pragma once

#include "ncdu_item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <memory>

// Writes ncdu's JSON export to a file descriptor through a buffer of its own.
// The first failed write is remembered and stops all later ones, so a full
// disk or a closed pipe ends in Finish() returning false, never in a file
// that looks complete.
class NcduWriter : public NcduSink {
public:
    explicit NcduWriter(int fd); // not owned
    NcduWriter(const NcduWriter&) = delete;
    NcduWriter& operator=(const NcduWriter&) = delete;

    // A negative timestamp (unknown) is left out.
    void Begin(QByteArrayView progname, QByteArrayView progver, qint64 timestamp) override;
    // A folder: its info object; its entries follow until CloseFolder.
    void OpenFolder(const NcduItem& info) override;
    void CloseFolder() override;
    // Anything that is not an entered folder.
    void Item(const NcduItem& item) override;
    // Closes the document and writes out the buffer; false on any write error.
    bool Finish();
    // errno of the first failed write; 0 when all went well.
    int Error() const { return error; }
    bool Failed() const override { return error != 0; }

    // An entry as Item writes it (the separator, then its object) at `out`,
    // which has ItemRoom(item) bytes; returns its end. Safe on any thread: a
    // walk formats ahead where it lists, and hands the text over to Items.
    static std::size_t ItemRoom(const NcduItem& item);
    static char* FormatItem(char* out, const NcduItem& item);
    // Entries of the open folder, as FormatItem wrote them, in their order.
    void Items(const char* text, std::size_t size);

    // JSON string body of raw bytes: '"', '\\' and control characters
    // escaped, every other byte (0x80 and above too) as it is.
    static void AppendEscaped(QByteArray& out, QByteArrayView bytes);

private:
    void object(const NcduItem& item);
    void separator();
    // Room for `size` more bytes; returns where they go (end them with `done`).
    char* room(std::size_t size) {
        if (used + size > capacity) grow(used + size);
        return data.get() + used;
    }
    void done(const char* end) { used = std::size_t(end - data.get()); }
    void raw(const char* bytes, std::size_t size) { done(std::copy_n(bytes, size, room(size))); }
    template <std::size_t N> void text(const char (&literal)[N]) { raw(literal, N - 1); }
    void grow(std::size_t size);
    void flushIfFull();
    bool flush();
    void writeAll(const char* bytes, std::size_t size);

    int fd;
    int error = 0;
    int depth = 0;     // open arrays: the document's, then one per folder
    bool first = true; // nothing written yet at this depth
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
};
