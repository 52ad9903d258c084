/*
 * Sorts listing indices with a merge sort that can be stopped: runs of kRun entries are sorted
 * with std::sort, then merged bottom-up back and forth between `order` and `scratch`, asking
 * `stop` after each run and every kCheckEvery merge steps. Names compare as name_codec::Compare
 * orders them.
 */
#include "name_sort.h"

#include "name_codec.h"

#include <algorithm>
#include <numeric>

namespace {

// Pieces small enough that sorting or merging one takes well under a millisecond.
constexpr std::size_t kRun = 1024;
// Merge steps between two calls of stop.
constexpr std::size_t kCheckEvery = 4096;

struct NameLess {
    const FolderListing& listing;
    bool operator()(quint32 a, quint32 b) const {
        return name_codec::Compare(listing.Name(a), qsizetype(listing.NameSize(a)), listing.Name(b),
                                   qsizetype(listing.NameSize(b))) < 0;
    }
};

} // namespace

bool SortNames(const FolderListing& listing, std::vector<quint32>& order,
               std::vector<quint32>& scratch, bool (*stop)(void*), void* context) {
    const std::size_t n = listing.Count();
    order.resize(n);
    // Starts as 0..n-1, so each element is an index into the listing.
    std::iota(order.begin(), order.end(), 0u);
    const NameLess less{listing};
    for (std::size_t at = 0; at < n; at += kRun) {
        std::sort(order.begin() + at, order.begin() + std::min(n, at + kRun), less);
        // A listing that fits one run never calls stop: it is done at once.
        if (n > kRun && stop(context)) return false;
    }
    if (n <= kRun) return true;
    // Bottom-up merges of sorted runs, back and forth between the two buffers.
    scratch.resize(n);
    std::vector<quint32>* from = &order;
    std::vector<quint32>* to = &scratch;
    std::size_t sinceCheck = 0;
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                (*to)[k++] = less((*from)[j], (*from)[i]) ? (*from)[j++] : (*from)[i++];
                if (++sinceCheck == kCheckEvery) {
                    sinceCheck = 0;
                    if (stop(context)) return false;
                }
            }
            // Whatever is left of either run is copied after; a last run with no partner (mid ==
            // hi) is copied whole.
            k = std::copy(from->begin() + i, from->begin() + mid, to->begin() + k) - to->begin();
            std::copy(from->begin() + j, from->begin() + hi, to->begin() + k);
        }
        std::swap(from, to);
    }
    // The result lies in scratch after an odd number of passes; e.g. n=2000 takes one pass (width
    // 1024), so the vectors are swapped, while n=3000 takes two (1024, 2048) and ends in order.
    if (from != &order) order.swap(scratch);
    return true;
}
