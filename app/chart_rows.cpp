/*
 * Turns one folder's rows into chart rows and then into model data. AddBefores gives each row its
 * earlier size from a TreeComparison. BuildChartRows sorts the rows, keeps the largest up to a
 * cut-off, gathers the rest into one row and colours them by position. FillChartModel then writes
 * the rows into the QStandardItemModel in the order the view counts on.
 */
#include "chart_rows.h"

#include "file_system_entry.h"
#include "pie_view.h"
#include "tree_comparison.h"

#include <QObject>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// Descending size. Equal sizes go in a fixed order, so that the chart and
// what falls into the "other" row are the same on every run: folders by the
// bytes of their names, then the files row, then the gathered row (whose
// labels change with the language).
bool largerFirst(const ChartRow& a, const ChartRow& b) {
    // FolderInfo's own < decides first. Kind and then name bytes settle only the rows where
    // neither is less.
    if (b.info < a.info) return true;
    if (a.info < b.info) return false;
    const auto rank = [](ChartRowKind kind) {
        return kind == ChartRowKind::Folder ? 0 : kind == ChartRowKind::FilesInFolder ? 1 : 2;
    };
    if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind);
    // Comparing UTF-8 bytes keeps the order independent of locale.
    return a.info.name.toUtf8() < b.info.name.toUtf8();
}

} // namespace

QList<ChartRow> BuildChartRows(const QList<FolderInfo>& entries, double legendLines) {
    QList<ChartRow> rows;
    // rows is empty only at the first entry, so the first entry becomes the files row and every
    // later one a Folder row.
    for (const FolderInfo& info : entries)
        rows.append(
            {info, rows.isEmpty() ? ChartRowKind::FilesInFolder : ChartRowKind::Folder, QColor()});
    std::sort(rows.begin(), rows.end(), largerFirst);

    qint64 total = 0;
    for (const ChartRow& row : rows)
        total = AddSizes(total, row.info.size);

    QList<ChartRow> chart;
    unsigned taken = 0;
    qint64 shown = 0;
    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        if (row->info.size < 0) continue;
        // The cut-off is reached when more than 7 rows cover over three quarters of the total, or
        // when more than legendLines rows are taken. With a total of 1000 and a wide legend, 8
        // rows holding 800 send the ninth row and all after it to Other. With legendLines 5, six
        // rows are shown.
        const bool coversEnough = taken > 7 && double(shown) > 0.75 * double(total);
        if (coversEnough || double(taken) > legendLines) {
            const bool holdsUnreadable = std::any_of(
                row, rows.cend(), [](const ChartRow& r) { return r.info.holdsUnreadable; });
            // The gathered row's size is what the kept rows leave of the total.
            FolderInfo other(QObject::tr("[[Other]]"), AddSizes(total, -shown), true,
                             holdsUnreadable);
            // isNew starts true only if the first gathered row has an earlier size, and the loop
            // keeps it true only while every gathered row is new.
            other.isNew = row->info.before >= 0;
            for (auto gathered = row; gathered != rows.cend(); ++gathered) {
                other.files += gathered->info.files;
                other.unreadable += gathered->info.unreadable;
                if (gathered->kind == ChartRowKind::Folder)
                    other.folders += 1 + gathered->info.folders;
                // What the gathered folders held then; a new one held nothing.
                if (gathered->info.before >= 0)
                    other.before = AddSizes(std::max<qint64>(other.before, 0),
                                            gathered->info.isNew ? 0 : gathered->info.before);
                other.isNew = other.isNew && gathered->info.isNew;
            }
            chart.append({other, ChartRowKind::GatheredFolders, QColor()});
            break;
        }
        shown = AddSizes(shown, row->info.size);
        ++taken;
        chart.append(*row);
    }
    // The gathered row can outweigh kept rows, so the chart is sorted again before colouring.
    std::sort(chart.begin(), chart.end(), largerFirst);

    // Hues by position, so that a grey row still takes its step of the scale.
    const unsigned count = unsigned(chart.size());
    // Hues run from 0 to 200 by position. Five rows give 0, 50, 100, 150 and 200; a single row
    // gets hue 0, and the divisor of 1 avoids dividing by zero.
    const unsigned divisor = count > 1 ? count - 1 : count;
    for (unsigned r = 0; r < count; ++r) {
        if (chart[r].info.valid)
            chart[r].colour.setHsl(int(r * 200 / divisor), 240, 120, 255);
        else
            chart[r].colour.setRgb(120, 120, 120, 255);
    }
    return chart;
}

void AddBefores(QList<FolderInfo>& entries, const FileSystemEntry& folder,
                const TreeComparison& comparison, SizeMode mode) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        FolderInfo& row = entries[i];
        // Row 0 is the files row, which stands for the folder itself. Other rows are looked up by
        // name, and a row with no matching sub-folder keeps its values.
        const FileSystemEntry* child = i == 0 ? &folder : folder.GetSubFolder(row.name);
        if (!child) continue;
        if (i == 0) {
            const std::optional<qint64> own = comparison.OwnFilesBefore(folder, mode);
            // When there is no earlier figure for the folder's own files, the row gets 0 and is
            // marked new.
            row.before = own.value_or(0);
            row.isNew = !own;
        } else if (const auto before = comparison.BeforeOf(*child)) {
            row.before = before->Size(mode);
        } else {
            // The folder has no earlier entry, so its earlier size counts as 0. The comparison
            // decides whether it is new.
            row.before = 0;
            row.isNew = comparison.IsNew(*child);
        }
    }
}

void FillChartModel(QStandardItemModel& model, const QList<ChartRow>& rows) {
    // Empties the model first, so rows left from a larger chart do not remain.
    model.removeRows(0, model.rowCount(QModelIndex()), QModelIndex());
    // Row by row, label before value before colour: the view counts its
    // slices from these notifications.
    for (int r = 0; r < rows.size(); ++r) {
        const FolderInfo& row = rows.at(r).info;
        const ChartRowKind kind = rows.at(r).kind;
        model.insertRows(r, 1, QModelIndex());
        model.setData(model.index(r, 0, QModelIndex()), row.name, Qt::EditRole);
        model.setData(model.index(r, 1, QModelIndex()), qlonglong(row.size), Qt::EditRole);
        model.setData(model.index(r, 0, QModelIndex()), rows.at(r).colour, Qt::DecorationRole);
        model.setData(model.index(r, 0, QModelIndex()), row.holdsUnreadable,
                      PieView::HoldsUnreadableRole);
        model.setData(model.index(r, 0, QModelIndex()), int(kind), ChartRoles::Kind);
        model.setData(model.index(r, 0, QModelIndex()), row.files, ChartRoles::Files);
        model.setData(model.index(r, 0, QModelIndex()), row.folders, ChartRoles::Folders);
        model.setData(model.index(r, 0, QModelIndex()), row.unreadable, ChartRoles::Unreadable);
        // Only folder rows get a Key; the files row and the gathered row carry none.
        if (kind == ChartRowKind::Folder)
            model.setData(model.index(r, 0, QModelIndex()), row.name, ChartRoles::Key);
        if (!row.valid) model.setData(model.index(r, 0, QModelIndex()), true, ChartRoles::Removed);
        // Before and New are set only on rows with an earlier size, so a chart without a
        // comparison carries neither.
        if (row.before >= 0) {
            model.setData(model.index(r, 0, QModelIndex()), qlonglong(row.before),
                          ChartRoles::Before);
            model.setData(model.index(r, 0, QModelIndex()), row.isNew, ChartRoles::New);
        }
    }
}
