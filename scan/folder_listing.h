#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// What one pass over a folder gives: its regular files' count and bytes, and
// the names of its sub-folders in the order the file system lists them.
struct FolderListing {
    qint64 bytes = 0;
    quint32 files = 0;
    bool incomplete = false; // not listed to the end, or some entry's size could not be read
    std::vector<char> names; // each name followed by a NUL
    std::vector<quint32> nameStarts; // offsets into names, one per sub-folder
    std::vector<char> buffer;        // raw entries, reused from folder to folder

    void Clear();
    void AddName(const char* name, std::size_t size);
    quint32 Count() const { return quint32(nameStarts.size()); }
    const char* Name(quint32 i) const { return names.data() + nameStarts[i]; }
    std::size_t NameSize(quint32 i) const;
};
