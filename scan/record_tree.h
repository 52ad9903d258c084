#pragma once

#include <QSharedPointer>

class FileSystemEntry;
class ScanRecord;

// A tree made from a remembered scan's record: its folders with their sizes
// and counts, the files row of each folder being what its total holds beyond
// its sub-folders'. It stands for the folder as it was, to be shown while the
// folder is scanned again; like an imported tree, nothing that changes or
// opens a folder acts on it (Origin::Imported). Null when the memory runs out.
QSharedPointer<FileSystemEntry> TreeOfRecord(const ScanRecord& record);
