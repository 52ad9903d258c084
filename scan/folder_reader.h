#pragma once

// The one reader of a folder on disk: lists an open folder with getdents64
// and hands each entry ("." and ".." left out) to the caller with what it
// counts for (entry_rules), its lstat taken where it is needed. The scan's
// listing and the export walk both read folders through it, so they see the
// same entries the same way.
//
// Linux only; header-only, so that the scan's tight loop stays inlined.

#include "entry_rules.h"
#include "exclude_rules.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace folder_reader {

enum class Result {
    Complete,
    Incomplete, // the listing broke off: what was read was handed over
    Stopped,    // the caller asked to stop
};

struct Entry {
    const char* name; // NUL-terminated, valid during the call
    std::size_t size;
    unsigned char type;        // the listing's DT_ type
    const struct stat* status; // its lstat; null when not taken or it failed
    entry_rules::Count count;
};

// Reads the open folder `fd` into `buffer` (kept by the caller from folder to
// folder). Folders the listing names are not stat'ed unless `statFolders`.
// `statAt(fd, name, st)` is lstat relative to `fd` (0 on success, as
// fstatat); `stop()` is asked every 64 entries.
template <class OnEntry, class StatAt, class Stop>
Result Read(int fd, std::vector<char>& buffer, const entry_rules::Device& rule, bool statFolders,
            OnEntry&& onEntry, StatAt&& statAt, Stop&& stop) {
    if (buffer.empty()) buffer.resize(64 * 1024);
    bool incomplete = false;
    unsigned sinceCheck = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0) incomplete = true;
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + off);
            off += e->d_reclen;
            if (++sinceCheck == 64) {
                sinceCheck = 0;
                if (stop()) return Result::Stopped;
            }
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            Entry entry{name, std::strlen(name), e->d_type, nullptr, {}};
            struct stat st;
            if (!statFolders && entry_rules::ListedAsFolder(e->d_type)) {
                entry.count.kind = entry_rules::Kind::Folder;
            } else {
                const bool stated = statAt(fd, name, st) == 0;
                entry.status = stated ? &st : nullptr;
                entry.count =
                    entry_rules::Classify(e->d_type, entry.status, stated ? 0 : errno, rule);
            }
            onEntry(entry);
        }
    }
    return incomplete ? Result::Incomplete : Result::Complete;
}

// Whether the walk enters the entry as a folder: one the listing calls a
// folder, or, by a file system without entry types, that lstat found to be
// one. One that the listing called otherwise was replaced meanwhile.
inline bool Enters(const Entry& entry) {
    return entry.count.kind == entry_rules::Kind::Folder &&
           (entry.type == DT_DIR || entry.type == DT_UNKNOWN);
}

// Read, with the user's rules applied: an entry that `excludes` (may be null)
// leaves out goes to `onExcluded` instead of `onEntry`. `relative` is the
// folder's path below the walk's start, or null where the rules need none
// (ExcludeRules::NeedsPathAt).
template <class OnEntry, class OnExcluded, class StatAt, class Stop>
Result ReadKept(int fd, std::vector<char>& buffer, const entry_rules::Device& rule,
                const ExcludeRules* excludes, const QByteArray* relative, OnEntry&& onEntry,
                OnExcluded&& onExcluded, StatAt&& statAt, Stop&& stop) {
    return Read(
        fd, buffer, rule, false,
        [&](const Entry& e) {
            if (excludes && e.count.kind != entry_rules::Kind::Gone &&
                excludes->Excludes(e.name, e.size, relative,
                                   e.count.kind == entry_rules::Kind::Folder, fd)) {
                onExcluded(e);
                return;
            }
            onEntry(e);
        },
        statAt, stop);
}

} // namespace folder_reader
