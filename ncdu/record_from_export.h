#pragma once

#include "scan_record.h"

#include <QString>

#include <functional>

class QIODevice;

// A baseline from any ncdu export (ours, ncdu's, gdu's): its folders counted
// by the importer's own rules (NcduTreeBuilder), so that a record made from
// an export equals the one made from the scan it was written from. The
// export is read through the importer and its tree dropped at once; it holds
// no options, so the record's are unknown (Source::Export). Any thread.
namespace RecordFromExport {

struct Result {
    bool ok = false;
    ScanRecord record;
    QString error; // "byte N: what" when not ok
    bool cancelled = false;
};

Result Read(QIODevice& input, const std::function<bool()>& stop = {});

} // namespace RecordFromExport
