#pragma once

#include "size_mode.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

// The N largest files a walk has met, by one measure, in a heap: its memory
// is bounded by N, not by the tree. Files of equal size are ranked by their
// path below the walk's start (bytes, ascending), so the list does not depend
// on the order the walk met them in, nor on its threads.
//
// A value; each thread of a walk fills its own, and Merge joins them.
class LargestFiles {
public:
    struct File {
        // Path of its folder below the walk's start, raw name bytes joined by
        // '/'; "" for the start itself.
        QByteArray folder;
        QByteArray name;
        qint64 apparent = 0;
        qint64 allocated = 0;

        // folder/name, or the name alone in the start folder.
        QByteArray RelativePath() const;
    };

    LargestFiles(int limit, SizeMode mode);

    int Limit() const { return limit; }
    SizeMode Mode() const { return mode; }

    // One file of `folder` (shared, so that a folder's files share its path).
    // Cheap when the file is too small to enter: compared before anything is
    // copied.
    void Add(const QByteArray& folder, const char* name, std::size_t nameSize, qint64 apparent,
             qint64 allocated);
    void Merge(const LargestFiles& other);

    // Largest first; equal sizes by path, ascending.
    std::vector<File> Sorted() const;

private:
    qint64 measure(const File& f) const {
        return mode == SizeMode::Apparent ? f.apparent : f.allocated;
    }
    // Whether a ranks before b (larger, or as large with the lesser path).
    bool before(const File& a, const File& b) const;

    int limit;
    SizeMode mode;
    std::vector<File> heap; // the last-ranked on top
};
