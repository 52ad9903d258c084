#pragma once

// What the user leaves out of a scan: shell patterns and cache folders.
//
// A pattern without "/" is matched against an entry's name (`node_modules`,
// `*.tmp`); one with "/" against its path below the chosen folder, anchored
// there (`build/cache`, as fnmatch with FNM_PATHNAME). Matching is on the raw
// name bytes and case-sensitive. With cache folders on, a folder holding a
// CACHEDIR.TAG that starts with the standard signature is left out too. The
// chosen folder itself is never left out. An excluded folder is not entered
// and counts nothing; an excluded file counts nothing.
//
// Every entry of a scan meets the rules, so the common patterns take a fast
// way: a plain name is compared, "*.ext" is a suffix, and a path pattern is
// tried only at the depth its slashes allow.
//
// A value; any thread may match with it at once.

#include <QByteArray>
#include <QList>

#include <cstddef>

class ExcludeRules {
public:
    ExcludeRules() = default;
    ExcludeRules(const QList<QByteArray>& patterns, bool caches);

    bool IsEmpty() const {
        return exact.isEmpty() && suffixes.isEmpty() && globs.isEmpty() && paths.isEmpty() &&
               !caches;
    }

    // Where the walk starts below the chosen folder ("" for the chosen folder
    // itself; a rescan of a sub-folder starts deeper), for path patterns.
    void SetBase(const QByteArray& relative);

    // Whether the entries of a folder `depth` levels below the walk's start
    // can meet a path pattern: only then does Excludes need the folder's path.
    bool NeedsPathAt(int depth) const;
    bool HasPathPatterns() const { return !paths.isEmpty(); }

    // Whether the entry `name` (`size` bytes) of the open folder `dirFd` is
    // left out; `relative` is the folder's path below the walk's start, or
    // null where NeedsPathAt said no.
    bool Excludes(const char* name, std::size_t size, const QByteArray* relative, bool folder,
                  int dirFd) const;

    // Whether `name` in the open folder `dirFd` holds a CACHEDIR.TAG with the signature.
    static bool IsCacheFolder(int dirFd, const char* name);

private:
    struct PathPattern {
        QByteArray pattern;
        int components; // an entry's path must have as many to match
    };

    QList<QByteArray> exact;    // names without wildcards
    QList<QByteArray> suffixes; // "*.tmp" as ".tmp"
    QList<QByteArray> globs;    // other name patterns, for fnmatch
    QList<PathPattern> paths;   // patterns with "/", without the leading one
    QByteArray base;
    int baseComponents = 0;
    bool caches = false;
};
