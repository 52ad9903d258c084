/*
 * Runs at most one background job at a time: Finished waits for the previous one, bumps
 * `generation` and clears the shown comparison, then a thread loads the first readable record of
 * the folder, compares the tree with it, posts the result back queued, and writes the new record
 * if remembering is on. Clear, CompareWith and a later Finished bump `generation` too, so a result
 * posted for an earlier tree is ignored. `show` emits ComparisonChanged only when there was or now
 * is a comparison.
 */
#include "record_keeper.h"

#include "file_system_entry.h"
#include "record_store.h"
#include "record_tree.h"

#include <QDateTime>

RecordKeeper::RecordKeeper(QObject* parent) : QObject(parent) {}

RecordKeeper::~RecordKeeper() {
    // A joinable std::thread destroyed calls std::terminate, and the job uses `this`.
    Wait();
}

QString RecordKeeper::Folder() const {
    return storeFolder.isEmpty() ? RecordStore::DefaultFolder() : storeFolder;
}

void RecordKeeper::Wait() {
    if (job.joinable()) job.join();
}

void RecordKeeper::Finished(const QSharedPointer<FileSystemEntry>& tree,
                            const ScanOptions& options) {
    Wait();
    const quint64 tag = ++generation;
    shownOptions = options;
    // The old comparison points into the previous tree, so it is dropped at once.
    show(nullptr);
    const QString folder = Folder();
    // Settings are captured by value, so changes made while the job runs do not reach it.
    const bool write = remember;
    const QDateTime when = QDateTime::currentDateTimeUtc();
    job = std::thread([this, tree, options, folder, write, when, tag] {
        RecordStore store(folder);
        // The latest record that can be read is the baseline; the tree's own
        // record comes after it, so it is never compared with itself.
        QSharedPointer<ScanRecord> baseline;
        // The first entry that loads is taken; one that fails to load is skipped.
        for (const RecordStore::Entry& entry : store.Records(tree->GetNativePath())) {
            auto record = QSharedPointer<ScanRecord>::create();
            if (store.Load(entry, *record)) {
                baseline = record;
                break;
            }
        }
        if (baseline) {
            auto made = QSharedPointer<const TreeComparison>::create(*tree, options, baseline);
            QMetaObject::invokeMethod(
                this,
                [this, made, tag] {
                    // Runs on the GUI thread; dropped if another tree or baseline has been shown
                    // since.
                    if (tag == generation) show(made);
                },
                Qt::QueuedConnection);
        }
        // Written whether or not a baseline was found.
        if (write) store.Remember(*tree, options, when);
    });
}

QSharedPointer<FileSystemEntry> RecordKeeper::RememberedTree(const QByteArray& rootPath,
                                                             const ScanOptions& options,
                                                             QDateTime& date) const {
    if (!remember) return nullptr;
    const RecordStore store(Folder());
    for (const RecordStore::Entry& entry : store.Records(rootPath)) {
        // Records whose options count differently are skipped; the first that matches and loads
        // decides, even if it gives no tree, and `date` is set only when it does.
        if (!entry.header.options.CountsAlike(options)) continue;
        ScanRecord record;
        if (!store.Load(entry, record)) continue;
        QSharedPointer<FileSystemEntry> tree = TreeOfRecord(record);
        if (tree) date = entry.header.date;
        return tree;
    }
    return nullptr;
}

void RecordKeeper::Clear() {
    ++generation;
    shownOptions = ScanOptions(); // a tree from elsewhere says nothing of its options
    show(nullptr);
}

void RecordKeeper::CompareWith(const QSharedPointer<FileSystemEntry>& tree,
                               QSharedPointer<const ScanRecord> baseline) {
    Wait();
    // Bumped so a pending background result cannot replace the chosen baseline.
    ++generation;
    show(QSharedPointer<const TreeComparison>::create(*tree, shownOptions, std::move(baseline)));
}

void RecordKeeper::TreeChanged(const QSharedPointer<FileSystemEntry>& tree) {
    Wait();
    // With no comparison shown there is nothing to redo.
    if (!comparison) return;
    show(QSharedPointer<const TreeComparison>::create(*tree, shownOptions,
                                                      comparison->BaselinePointer()));
}

void RecordKeeper::show(QSharedPointer<const TreeComparison> made) {
    // Null replacing null changes nothing and emits nothing.
    if (!made && !comparison) return;
    comparison = std::move(made);
    emit ComparisonChanged();
}

#include "moc_record_keeper.cpp"
