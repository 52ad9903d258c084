/*
 * Builds chart rows for tests and writes them into a QStandardItemModel. row makes a folder row,
 * pseudo a labelled non-folder row, and fill replaces the model's rows with the given list.
 */
#include "chart_model_fixture.h"

namespace chart {

Row row(const QString& name, qlonglong size, QColor colour) {
    return Row{name, QVariant::fromValue<qlonglong>(size), colour, ChartRowKind::Folder, {}};
}

Row pseudo(ChartRowKind kind, qlonglong size, QColor colour) {
    const QString label = kind == ChartRowKind::FilesInFolder ? QStringLiteral("[[Files]]")
                                                              : QStringLiteral("[[Other]]");
    return Row{label, QVariant::fromValue<qlonglong>(size), colour, kind, {}};
}

void fill(QStandardItemModel& model, const QList<Row>& rows) {
    // Clearing first lets repeated calls replace rows rather than append.
    model.removeRows(0, model.rowCount());
    for (int r = 0; r < rows.size(); ++r) {
        model.insertRows(r, 1);
        model.setData(model.index(r, 0), rows[r].name, Qt::EditRole);
        model.setData(model.index(r, 1), rows[r].size, Qt::EditRole);
        model.setData(model.index(r, 0), rows[r].colour, Qt::DecorationRole);
        model.setData(model.index(r, 0), int(rows[r].kind), ChartRoles::Kind);
        // Only folder rows get a Key. A null key falls back to the name, but an empty, non-null
        // one is stored as is.
        if (rows[r].kind == ChartRowKind::Folder)
            model.setData(model.index(r, 0), rows[r].key.isNull() ? rows[r].name : rows[r].key,
                          ChartRoles::Key);
        // Removed is set only when true, so other rows have no Removed data at all.
        if (rows[r].removed) model.setData(model.index(r, 0), true, ChartRoles::Removed);
    }
}

} // namespace chart
