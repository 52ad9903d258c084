/*
 * Lines up a current folder tree with a baseline record as one depth-first list of rows covering
 * every folder in either tree, then answers per-folder questions from that list. The constructor
 * walks both trees at once, pairing sibling folders by name order and recording each row's current
 * folder, baseline index, parent row, subtree end and gone count. rowOf finds a folder's row by
 * binary search over address-sorted pairs. The query methods read old numbers through the row's
 * baseline index and new ones from the tree. Largest scans a subtree as one contiguous range of
 * rows.
 */
#include "tree_comparison.h"

#include "file_system_entry.h"
#include "name_codec.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 kNone = ScanRecord::kNone;

// new - old, kept within ±(2^63 - 1) so that its absolute value fits too.
qint64 difference(qint64 newSize, qint64 oldSize) {
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    qint64 d = 0;
    // On overflow it saturates toward the larger side. A result of exactly the minimum, e.g. new =
    // -2^63 and old = 0, is raised to -most, so callers can always negate a change.
    if (qSubOverflow(newSize, oldSize, &d)) return newSize > oldSize ? most : -most;
    return std::max(d, -most);
}

} // namespace

TreeComparison::TreeComparison(const FileSystemEntry& current, const ScanOptions& currentOptions,
                               QSharedPointer<const ScanRecord> recorded)
    : baseline(std::move(recorded)) {
    const ScanRecord& base = *baseline;
    otherOptions = base.GetHeader().source == ScanRecord::Source::Scan &&
                   !base.GetHeader().options.CountsAlike(currentOptions);

    // Both trees at once, depth first, siblings merged in the trees' name order.
    struct Pending {
        const FileSystemEntry* folder;
        quint32 baseline;
        quint32 parent;
    };
    // The root row pairs with baseline entry 0 unless the baseline is empty.
    std::vector<Pending> stack{{&current, base.Count() > 0 ? 0u : kNone, kNone}};
    std::vector<quint32> baseChildren;
    // The union of the two trees can exceed both counts, which is why the rows are shrunk later.
    rows.reserve(std::max<std::size_t>(base.Count(), current.GetTotalDirs() + 1u));
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        // A row's index is given when it is popped, so rows come out in preorder: a parent
        // precedes its children and each subtree's rows are contiguous.
        const quint32 row = quint32(rows.size());
        rows.push_back({p.folder, p.baseline, p.parent, 1, 0});
        baseChildren.clear();
        // Baseline children of entry b start at b + 1, and each next sibling starts where the
        // previous one's subtree ends.
        if (p.baseline != kNone)
            for (quint32 c = p.baseline + 1; c < base.SubtreeEnd(p.baseline);
                 c = base.SubtreeEnd(c))
                baseChildren.push_back(c);
        // From the last names back, so that the first comes off the stack first.
        quint32 i = p.folder ? p.folder->SubFolderCount() : 0;
        std::size_t j = baseChildren.size();
        // For example, current {a, c} against baseline {b, c}: c and c match and are pushed as one
        // row, then b (gone), then a (new). They pop as a, b, c.
        while (i > 0 || j > 0) {
            int order = 0; // > 0: the current one comes later; < 0: the baseline's
            if (i == 0)
                order = -1;
            else if (j == 0)
                order = 1;
            else {
                const QByteArrayView a = p.folder->SubFolderAt(i - 1).NameBytes();
                const QByteArrayView b = base.Name(baseChildren[j - 1]);
                order = name_codec::Compare(a.data(), a.size(), b.data(), b.size());
            }
            if (order >= 0) {
                stack.push_back(
                    {&p.folder->SubFolderAt(i - 1), order == 0 ? baseChildren[j - 1] : kNone, row});
                --i;
                if (order == 0) --j;
            } else {
                // A gone row has no current folder, so its own baseline children are all pushed as
                // gone when it is popped.
                stack.push_back({nullptr, baseChildren[j - 1], row});
                --j;
            }
        }
    }
    // Subtree sizes and gone counts, children before parents.
    for (quint32 r = quint32(rows.size()); r-- > 1;) {
        Row& parent = rows[rows[r].parent];
        parent.end += rows[r].end;
        parent.gone += rows[r].gone + (rows[r].folder ? 0 : 1);
    }
    rows.shrink_to_fit(); // the union may have outgrown its reservation
    byFolder.reserve(rows.size());
    for (quint32 r = 0; r < rows.size(); ++r) {
        // Turns end from a subtree size into one past the subtree's last row.
        rows[r].end += r;
        if (rows[r].folder) byFolder.emplace_back(rows[r].folder, r);
    }
    std::sort(byFolder.begin(), byFolder.end());
}

quint32 TreeComparison::rowOf(const FileSystemEntry& folder) const {
    // Pairs order by address first, so the probe with row 0 lands on that folder's entry if it has
    // one.
    const auto it =
        std::lower_bound(byFolder.begin(), byFolder.end(), std::make_pair(&folder, quint32(0)));
    return it != byFolder.end() && it->first == &folder ? it->second : kNone;
}

QByteArray TreeComparison::pathOf(quint32 row) const {
    std::vector<quint32> chain;
    // Stops before the root row, so the root's path is "" and its children's paths hold only their
    // own names.
    for (quint32 r = row; r != 0 && r != kNone; r = rows[r].parent)
        chain.push_back(r);
    QByteArray path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.isEmpty()) path += '/';
        const Row& r = rows[*it];
        path += r.folder ? r.folder->NameBytes() : baseline->Name(r.baseline);
    }
    return path;
}

std::optional<TreeComparison::Before>
TreeComparison::BeforeOf(const FileSystemEntry& folder) const {
    const quint32 row = rowOf(folder);
    if (row == kNone || rows[row].baseline == kNone) return std::nullopt;
    const quint32 b = rows[row].baseline;
    return Before{baseline->Size(b, SizeMode::Apparent), baseline->Size(b, SizeMode::Allocated),
                  baseline->Files(b), baseline->Folders(b)};
}

std::optional<qint64> TreeComparison::OwnFilesBefore(const FileSystemEntry& folder,
                                                     SizeMode mode) const {
    const quint32 row = rowOf(folder);
    if (row == kNone || rows[row].baseline == kNone) return std::nullopt;
    const quint32 b = rows[row].baseline;
    // The total less each direct baseline child's total, gone ones included. Going through
    // difference keeps the result within range.
    qint64 own = baseline->Size(b, mode);
    for (quint32 c = b + 1; c < baseline->SubtreeEnd(b); c = baseline->SubtreeEnd(c))
        own = difference(own, baseline->Size(c, mode));
    return own;
}

bool TreeComparison::IsNew(const FileSystemEntry& folder) const {
    const quint32 row = rowOf(folder);
    return row != kNone && rows[row].baseline == kNone;
}

quint32 TreeComparison::GoneBelow(const FileSystemEntry& folder) const {
    const quint32 row = rowOf(folder);
    return row == kNone ? 0 : rows[row].gone;
}

QList<TreeComparison::Change> TreeComparison::Largest(const FileSystemEntry& folder, SizeMode mode,
                                                      qsizetype limit, bool withFolder) const {
    const quint32 top = rowOf(folder);
    if (top == kNone || limit <= 0) return {};
    struct Candidate {
        quint32 row;
        qint64 change;
        quint64 size() const { return quint64(change < 0 ? -change : change); }
    };
    std::vector<Candidate> found;
    // Rows [top, end) are exactly the subtree of top.
    for (quint32 r = withFolder ? top : top + 1; r < rows[top].end; ++r) {
        const Row& row = rows[r];
        const qint64 oldSize = row.baseline != kNone ? baseline->Size(row.baseline, mode) : 0;
        const qint64 newSize = row.folder ? row.folder->GetTotalSize(mode) : 0;
        const qint64 change = difference(newSize, oldSize);
        if (change != 0) found.push_back({r, change});
    }
    // Only those that can make the list, ties at its edge included, need a path.
    if (qsizetype(found.size()) > limit) {
        std::nth_element(
            found.begin(), found.begin() + (limit - 1), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.size() > b.size(); });
        const quint64 edge = found[std::size_t(limit - 1)].size();
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [edge](const Candidate& c) { return c.size() < edge; }),
                    found.end());
    }
    QList<Change> changes;
    changes.reserve(qsizetype(found.size()));
    for (const Candidate& c : found) {
        const Row& row = rows[c.row];
        Change change;
        change.change = c.change;
        change.oldSize = row.baseline != kNone ? baseline->Size(row.baseline, mode) : 0;
        change.newSize = row.folder ? row.folder->GetTotalSize(mode) : 0;
        change.path = pathOf(c.row);
        change.folder = row.folder;
        quint32 shown = c.row;
        // Climbs to the nearest row that still has a folder. Row 0 always holds the current root.
        while (!rows[shown].folder)
            shown = rows[shown].parent; // the root is always there
        change.shownAt = rows[shown].folder;
        change.baseline = row.baseline;
        changes.append(change);
    }
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        const quint64 x = quint64(a.change < 0 ? -a.change : a.change);
        const quint64 y = quint64(b.change < 0 ? -b.change : b.change);
        return x != y ? x > y : a.path < b.path;
    });
    // Trimmed only after the full sort, so the tie-break by path is what chooses which tied
    // entries stay.
    if (changes.size() > limit) changes.resize(limit);
    return changes;
}

std::size_t TreeComparison::Bytes() const {
    // Counts capacity rather than size, which is what the vectors actually hold.
    return rows.capacity() * sizeof(Row) + byFolder.capacity() * sizeof(byFolder[0]);
}
