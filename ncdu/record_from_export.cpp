/*
 * Reads an ncdu export into a tree through NcduTreeBuilder, then turns that tree into a ScanRecord
 * whose header carries the tree's root path, the export's time when known, and Source::Export.
 */
#include "record_from_export.h"

#include "file_system_entry.h"
#include "ncdu_tree_builder.h"

#include <QDateTime>

namespace RecordFromExport {

Result Read(QIODevice& input, const std::function<bool()>& stop) {
    Result result;
    NcduTreeBuilder::Result imported = NcduTreeBuilder::Read(input, stop);
    // With no tree, the importer's error and cancel flag pass through and ok stays false.
    if (!imported.tree) {
        result.error = imported.error;
        result.cancelled = imported.cancelled;
        return result;
    }
    ScanRecord::Header header;
    header.rootPath = imported.tree->GetNativePath();
    if (imported.timestamp >= 0)
        header.date = QDateTime::fromSecsSinceEpoch(imported.timestamp, Qt::UTC);
    header.source = ScanRecord::Source::Export;
    result.record = ScanRecord::FromTree(*imported.tree, header);
    result.ok = true;
    return result;
}

} // namespace RecordFromExport
