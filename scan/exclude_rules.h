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
// A value; any thread may match with it at once.

#include <QByteArray>
#include <QList>

class ExcludeRules {
public:
    ExcludeRules() = default;
    ExcludeRules(const QList<QByteArray>& patterns, bool caches);

    bool IsEmpty() const { return names.isEmpty() && paths.isEmpty() && !caches; }
    // Whether matching needs each folder's path below the chosen folder.
    bool NeedsPaths() const { return !paths.isEmpty(); }
    QList<QByteArray> Patterns() const { return names + paths; }
    bool ExcludesCaches() const { return caches; }

    // Where the walk starts below the chosen folder ("" for the chosen folder
    // itself; a rescan of a sub-folder starts deeper), for path patterns.
    void SetBase(const QByteArray& relative) { base = relative; }

    // Whether the entry `name` of the folder at `relative` below the walk's
    // start (open as `dirFd`) is left out.
    bool Excludes(const char* name, const QByteArray& relative, bool folder, int dirFd) const;

    // Whether `name` in the open folder `dirFd` holds a CACHEDIR.TAG with the signature.
    static bool IsCacheFolder(int dirFd, const char* name);

private:
    QList<QByteArray> names; // patterns matched against a name
    QList<QByteArray> paths; // patterns matched against a path below the chosen folder
    QByteArray base;
    bool caches = false;
};
