#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// An entry with more than one hard link: its blocks count once per scan, in
// whichever of its folders the walk decides on after it has seen them all.
struct LinkedInode {
    quint64 device;
    quint64 inode;
    qint64 allocated; // bytes of allocated blocks
};

// What one pass over a folder gives: its regular files' count and bytes, and
// the names of its sub-folders in the order the file system lists them.
struct FolderListing {
    qint64 bytes = 0;
    // Allocated bytes of every entry but sub-folders (regular files, links,
    // special files), hard-linked ones apart, which go to `links`.
    qint64 allocated = 0;
    quint32 files = 0;
    quint32 excludedFolders = 0; // left out by the user's rules
    quint32 excludedFiles = 0;
    bool incomplete = false; // not listed to the end, or some entry's size could not be read
    std::vector<char> names; // each name followed by a NUL
    std::vector<quint32> nameStarts; // offsets into names, one per sub-folder
    std::vector<LinkedInode> links;
    std::vector<char> buffer; // raw entries, reused from folder to folder

    void Clear();
    void AddName(const char* name, std::size_t size);
    quint32 Count() const { return quint32(nameStarts.size()); }
    const char* Name(quint32 i) const { return names.data() + nameStarts[i]; }
    std::size_t NameSize(quint32 i) const;
};
