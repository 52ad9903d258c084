#pragma once

// A compact record of a finished scan, kept to compare a later scan with:
// folders only (names as exact bytes, both byte sums, files and folders of
// each subtree), the root's path, the scan's date and the options it was made
// with. No files, no marks.
//
// On disk: an 8-byte magic and a version byte, then one zlib stream (deflate,
// with its checksum) holding the header and every folder in depth-first
// order, name order among siblings. Numbers are varints, and each folder
// stores its own share (its subtree's sums less its sub-folders'), which is
// small where totals are large; the totals come back as sums when read. The
// writer streams from the tree, so it needs no copy of it; anything but a
// whole, well-formed record is refused on reading, never half taken.
//
// In memory: arrays indexed by the folder's place in depth-first order (the
// root is 0), a few dozen bytes a folder.
//
// A value with no shared state: any thread may use its own. Reading a
// FileSystemEntry tree (FromTree, Write) needs the tree unchanged throughout.

#include "size_mode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class FileSystemEntry;
class QIODevice;

// What a scan was made with.
struct ScanOptions {
    SizeMode sizeMode = SizeMode::Apparent; // the measure shown when it was made
    bool oneFileSystem = false;
    QList<QByteArray> excludes; // the patterns, as given
    bool excludeCaches = false;

    bool operator==(const ScanOptions&) const = default;
    // Whether a scan made with `other` counts the same entries: the measure
    // does not matter, since every record holds both sums.
    bool CountsAlike(const ScanOptions& other) const {
        return oneFileSystem == other.oneFileSystem && excludes == other.excludes &&
               excludeCaches == other.excludeCaches;
    }
};

class ScanRecord {
public:
    // Where the numbers came from: a scan made here, or an export read in,
    // whose options are not known (its header holds default ones).
    enum class Source : quint8 { Scan, Export };
    struct Header {
        QByteArray rootPath; // exact bytes
        QDateTime date;      // UTC, to the millisecond
        ScanOptions options;
        Source source = Source::Scan;
        bool operator==(const Header&) const = default;
    };
    static constexpr quint32 kNone = 0xffffffffu;
    static constexpr char kMagic[9] = "VNDRSCAN";
    static constexpr quint8 kVersion = 1;

    ScanRecord() = default;

    const Header& GetHeader() const { return header; }
    // Folders, the root (0) included.
    quint32 Count() const { return quint32(parents.size()); }
    QByteArrayView Name(quint32 i) const {
        return QByteArrayView(names.data() + nameAt[i], nameAt[i + 1] - nameAt[i]);
    }
    qint64 Size(quint32 i, SizeMode mode) const {
        return mode == SizeMode::Allocated ? allocated[i] : apparent[i];
    }
    quint32 Files(quint32 i) const { return files[i]; }
    quint32 Folders(quint32 i) const { return folders[i]; }
    quint32 Parent(quint32 i) const { return parents[i]; } // kNone for the root
    // One past the last folder of i's subtree: its sub-folders are i + 1,
    // then SubtreeEnd of each in turn, up to SubtreeEnd(i).
    quint32 SubtreeEnd(quint32 i) const { return ends[i]; }
    // The folder's path: the root's, then the names, joined by '/'.
    QByteArray Path(quint32 i) const;

    // The record of a finished tree, in memory.
    static ScanRecord FromTree(const FileSystemEntry& root, const Header& header);
    // Streams the record of a finished tree to `fd` (not owned, left open).
    // `stop` is asked now and then; true abandons the writing. False on a
    // write error (errno in *error) or a stop; the bytes written are then no
    // record.
    static bool Write(const FileSystemEntry& root, const Header& header, int fd,
                      const std::function<bool()>& stop = {}, int* error = nullptr);
    // Reads a whole record from `in`. False, with `error` set and this record
    // unchanged, when it is not one: a wrong magic or version, a truncated or
    // damaged stream, a shape that does not add up, too little memory.
    bool Read(QIODevice& in, QString* error = nullptr);
    // Reads no more than the header.
    static bool ReadHeader(QIODevice& in, Header& header, QString* error = nullptr);

    bool operator==(const ScanRecord&) const = default;

private:
    friend class ScanRecordDecoder;

    Header header;
    std::vector<char> names;
    std::vector<quint32> nameAt{0}; // name i is names[nameAt[i], nameAt[i + 1])
    std::vector<qint64> apparent;
    std::vector<qint64> allocated;
    std::vector<quint32> files;
    std::vector<quint32> folders;
    std::vector<quint32> parents;
    std::vector<quint32> ends;
};
