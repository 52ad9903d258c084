#pragma once

// What one entry of a folder counts for: the one set of rules that every
// source reading folders from the disk follows (the scan's listing and the
// export walk), so that their sums cannot differ.
//
// - A folder is whatever the listing calls one (DT_DIR), or, where it gives
//   no type, whatever lstat says is one.
// - A regular file counts as a file with its size; links, pipes, sockets and
//   devices count no file and no apparent size. Every entry but a folder
//   counts its allocated blocks (as du does); one with several hard links is
//   charged once per inode by the source.
// - An entry whose status cannot be read (a folder without search
//   permission) leaves its folder incomplete; it counts as a file when the
//   listing says it is a regular one, and otherwise as nothing but an entry.
// - When the walk stays on one file system, an entry of another device (a
//   file bind-mounted into the tree) counts as what it is, with no bytes.
//
// POSIX; no Qt beyond its integer types.

#include <QtGlobal>

#include <sys/stat.h>

namespace entry_rules {

enum class Kind {
    Gone,   // vanished since the listing: counts nothing
    Folder, // to be entered (or left out) by the walk
    File,   // a regular file
    Other,  // a link, pipe, socket or device
};

struct Count {
    Kind kind = Kind::Gone;
    bool unreadable = false; // its status could not be read
    qint64 apparent = 0;     // a regular file's bytes, where they count
    qint64 allocated = 0;    // its blocks' bytes, where they count
    bool hardLinked = false; // allocated is to be charged once per (device, inode)
};

// The file system the walk stays on, if it stays on one.
struct Device {
    bool only = false;
    quint64 device = 0;
};

// Whether the listing's type alone makes the entry a folder, with no lstat.
inline bool ListedAsFolder(unsigned char type) {
    return type == 4; // DT_DIR
}

// The entry's count from the listing's `type` and its lstat `st`, or, when
// lstat failed, null with its errno `error`.
Count Classify(unsigned char type, const struct stat* st, int error, const Device& device);

inline qint64 AllocatedBytes(const struct stat& st) {
    // st_blocks counts 512-byte units whatever the file system's block size.
    return qint64(st.st_blocks) * 512;
}

} // namespace entry_rules
