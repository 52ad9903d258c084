#pragma once

#include "ncdu_item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

#include <vector>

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

    // JSON string body of raw bytes: '"', '\\' and control characters
    // escaped, every other byte (0x80 and above too) as it is.
    static void AppendEscaped(QByteArray& out, QByteArrayView bytes);

private:
    void object(const NcduItem& item);
    void separator();
    void raw(const char* data, qsizetype size);
    void text(const char* literal) { raw(literal, qsizetype(strlen(literal))); }
    void number(quint64 value);
    void flushIfFull();
    bool flush();

    int fd;
    int error = 0;
    int depth = 0;     // open arrays: the document's, then one per folder
    bool first = true; // nothing written yet at this depth
    std::vector<char> buffer;
};
