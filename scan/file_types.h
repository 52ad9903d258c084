#pragma once

#include "size_mode.h"

#include <QByteArray>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Bytes and file counts by extension and by category, for the files a walk
// meets. The extension is what follows a name's last '.', ASCII lower-cased,
// when that '.' is neither its first nor its last byte (".bashrc" and "a."
// have none). The category follows from the extension, by one fixed table.
//
// In allocated bytes a hard-linked inode counts its blocks once (AddLinked),
// as a scan does, under the least of its links' extensions, so that the
// result does not depend on the walk's order; each link is still a file.
//
// A value; each thread of a walk fills its own, and Merge joins them.
class FileTypes {
public:
    // Archives include disk images and packages.
    enum class Category { Video, Audio, Images, Archives, Documents, Code, Other };
    static constexpr int kCategories = 7;
    // Rows of the extension table; the rest are summed.
    static constexpr std::size_t kExtensionRows = 30;

    struct Row {
        QByteArray extension; // lower-case, without the '.'; empty: files without one
        qint64 bytes = 0;
        quint64 files = 0;
    };

    struct Table {
        // The kExtensionRows largest by bytes, ties by extension bytes; the
        // files without an extension form the row with an empty one.
        std::vector<Row> extensions;
        // Every other extension summed; its extension is empty.
        Row rest;
        // Every category with files, largest bytes first, ties in enum order.
        std::vector<std::pair<Category, Row>> categories;
    };

    explicit FileTypes(SizeMode mode);

    SizeMode Mode() const { return mode; }

    void Add(const char* name, std::size_t nameSize, qint64 apparent, qint64 allocated);
    // A file with more than one hard link: its inode's blocks count once.
    void AddLinked(const char* name, std::size_t nameSize, qint64 apparent, qint64 allocated,
                   quint64 device, quint64 inode);
    void Merge(const FileTypes& other);
    Table Result() const;

    // The name's extension as above; empty when it has none.
    static QByteArray Extension(const char* name, std::size_t nameSize);
    static Category CategoryOf(const QByteArray& extension);

private:
    struct Sums {
        qint64 bytes = 0;
        quint64 files = 0;
    };
    struct Inode {
        qint64 allocated;
        std::string extension; // the least of its links' extensions
    };
    struct InodeKey {
        quint64 device;
        quint64 inode;
        bool operator==(const InodeKey&) const = default;
    };
    struct InodeHash {
        std::size_t operator()(const InodeKey& k) const {
            return std::hash<quint64>()(k.inode * 31 + k.device);
        }
    };

    Sums& rowOf(const char* name, std::size_t nameSize, std::string& extension);

    SizeMode mode;
    std::unordered_map<std::string, Sums> rows;
    std::unordered_map<InodeKey, Inode, InodeHash> inodes; // hard-linked, in allocated bytes
    std::string scratch;
};
