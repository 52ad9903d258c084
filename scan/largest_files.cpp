/*
 * Keeps the `limit` largest files, measured by the size that `mode` picks, in a heap whose front
 * is the file ranking last, so each new file is checked against it at once. Equal sizes are
 * ordered by path bytes, making the kept set independent of the order files arrive, which lets
 * per-thread copies be combined by Merge. Sorted gives them largest first.
 */
#include "largest_files.h"

#include <algorithm>
#include <cstring>

namespace {

// Compares folder/name paths as their bytes, without joining them.
int comparePaths(const QByteArray& folderA, const char* nameA, std::size_t sizeA,
                 const QByteArray& folderB, const char* nameB, std::size_t sizeB) {
    // The path's i-th byte: folder, then '/' (when there is a folder), then name.
    auto at = [](const QByteArray& folder, const char* name, std::size_t i) -> unsigned char {
        // An empty folder means the path is the name alone, with no '/'.
        const auto f = std::size_t(folder.size());
        if (f == 0) return static_cast<unsigned char>(name[i]);
        if (i < f) return static_cast<unsigned char>(folder[qsizetype(i)]);
        if (i == f) return '/';
        return static_cast<unsigned char>(name[i - f - 1]);
    };
    // Folder "a" and name "bc" give length 1 + 1 + 2 = 4, for "a/bc".
    const std::size_t lengthA = folderA.isEmpty() ? sizeA : std::size_t(folderA.size()) + 1 + sizeA;
    const std::size_t lengthB = folderB.isEmpty() ? sizeB : std::size_t(folderB.size()) + 1 + sizeB;
    // Most ties are between files of one folder: skip the common folder at once.
    std::size_t i = 0;
    // Equal non-empty folders agree through the '/', so comparison starts at the first name byte.
    if (folderA.size() == folderB.size() && folderA == folderB && !folderA.isEmpty())
        i = std::size_t(folderA.size()) + 1;
    for (const std::size_t n = std::min(lengthA, lengthB); i < n; ++i) {
        const unsigned char a = at(folderA, nameA, i), b = at(folderB, nameB, i);
        if (a != b) return a < b ? -1 : 1;
    }
    // When one path is a prefix of the other, the shorter ranks first.
    return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

} // namespace

QByteArray LargestFiles::File::RelativePath() const {
    return folder.isEmpty() ? name : folder + '/' + name;
}

// A negative limit counts as 0, which makes Add keep nothing.
LargestFiles::LargestFiles(int limit, SizeMode mode) : limit(std::max(0, limit)), mode(mode) {}

// Larger ranks first; on equal size the path lower by bytes ranks first.
bool LargestFiles::before(const File& a, const File& b) const {
    const qint64 ma = measure(a), mb = measure(b);
    if (ma != mb) return ma > mb;
    return comparePaths(a.folder, a.name.constData(), std::size_t(a.name.size()), b.folder,
                        b.name.constData(), std::size_t(b.name.size())) < 0;
}

void LargestFiles::Add(const QByteArray& folder, const char* name, std::size_t nameSize,
                       qint64 apparent, qint64 allocated) {
    if (limit == 0) return;
    const auto ranks = [this](const File& a, const File& b) { return before(a, b); };
    // Full: the heap's front is the file ranking last.
    if (int(heap.size()) == limit) {
        // The hot path: most files are smaller than the last one kept.
        const File& last = heap.front();
        const qint64 m = mode == SizeMode::Apparent ? apparent : allocated;
        const qint64 lastMeasure = measure(last);
        if (m < lastMeasure) return;
        // On a tie the path ranked earlier wins, so a file equal in size but later in path order
        // is dropped.
        if (m == lastMeasure &&
            comparePaths(folder, name, nameSize, last.folder, last.name.constData(),
                         std::size_t(last.name.size())) >= 0)
            return;
        // The last-ranked file is evicted before the new one is pushed, keeping the heap at
        // `limit`.
        std::pop_heap(heap.begin(), heap.end(), ranks);
        heap.pop_back();
    }
    heap.push_back({folder, QByteArray(name, qsizetype(nameSize)), apparent, allocated});
    std::push_heap(heap.begin(), heap.end(), ranks);
}

void LargestFiles::Merge(const LargestFiles& other) {
    // Ranking depends only on size and path, not on arrival order, so re-adding the other's files
    // keeps the same files as one object fed all of them.
    for (const File& f : other.heap)
        Add(f.folder, f.name.constData(), std::size_t(f.name.size()), f.apparent, f.allocated);
}

std::vector<LargestFiles::File> LargestFiles::Sorted() const {
    // A sorted copy; the heap itself is left in heap order.
    std::vector<File> sorted = heap;
    std::sort(sorted.begin(), sorted.end(),
              [this](const File& a, const File& b) { return before(a, b); });
    return sorted;
}
