#pragma once

#include "chart_roles.h"
#include "folder_info.h"
#include "size_mode.h"

#include <QColor>
#include <QList>

class FileSystemEntry;
class QStandardItemModel;
class TreeComparison;

// One row of the chart as it goes into the model: what it stands for, and
// its slice colour.
struct ChartRow {
    FolderInfo info;
    ChartRowKind kind;
    QColor colour;
};

// The rows of one folder's chart, largest first. `entries` are the folder's
// rows as FileSystemEntry::GetEntrysList gives them: the folder's own files
// first, then one row per sub-folder. The largest rows get a row of their own
// until they cover three quarters of the folder or `legendLines` rows are
// taken; the rest are gathered into one "[[Other]]" row that counts their
// files, folders and unreadable folders. Rows of negative size are left out.
// Colours run from red for the first row to blue for the last; a removed
// folder's row is grey.
QList<ChartRow> BuildChartRows(const QList<FolderInfo>& entries, double legendLines);

// Gives each of a folder's rows (as GetEntrysList gives them, the files row
// first) its size in the earlier scan `comparison` holds, in `mode`.
void AddBefores(QList<FolderInfo>& entries, const FileSystemEntry& folder,
                const TreeComparison& comparison, SizeMode mode);

// Replaces every row of the two-column chart model `model` with `rows`, in
// their order, with the data and roles chart_roles.h describes.
void FillChartModel(QStandardItemModel& model, const QList<ChartRow>& rows);
