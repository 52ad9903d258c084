#pragma once

// Fills a chart model the way the main window does: two columns, column 0 the
// name with the slice colour as decoration and the row's kind and folder key,
// column 1 the size as a qlonglong; each row inserted empty, then given its
// label, its value, its colour and its kind.

#include "chart_roles.h"

#include <QColor>
#include <QList>
#include <QStandardItemModel>
#include <QString>
#include <QVariant>

namespace chart {

struct Row {
    QString name;
    QVariant size; // normally a qlonglong; anything else shows how the view copes
    QColor colour = Qt::gray;
    ChartRowKind kind = ChartRowKind::Folder;
    QString key; // a folder's key when it differs from its name
};

inline Row row(const QString& name, qlonglong size, QColor colour = Qt::gray) {
    return Row{name, QVariant::fromValue<qlonglong>(size), colour, ChartRowKind::Folder, {}};
}

// A row that is no folder, labelled as the window labels it.
inline Row pseudo(ChartRowKind kind, qlonglong size, QColor colour = Qt::gray) {
    const QString label = kind == ChartRowKind::FilesInFolder ? QStringLiteral("[[Files]]")
                                                              : QStringLiteral("[[Other]]");
    return Row{label, QVariant::fromValue<qlonglong>(size), colour, kind, {}};
}

// Replaces the rows of the model by the given ones, in the feeding order.
inline void fill(QStandardItemModel& model, const QList<Row>& rows) {
    model.removeRows(0, model.rowCount());
    for (int r = 0; r < rows.size(); ++r) {
        model.insertRows(r, 1);
        model.setData(model.index(r, 0), rows[r].name, Qt::EditRole);
        model.setData(model.index(r, 1), rows[r].size, Qt::EditRole);
        model.setData(model.index(r, 0), rows[r].colour, Qt::DecorationRole);
        model.setData(model.index(r, 0), int(rows[r].kind), ChartRoles::Kind);
        if (rows[r].kind == ChartRowKind::Folder)
            model.setData(model.index(r, 0), rows[r].key.isNull() ? rows[r].name : rows[r].key,
                          ChartRoles::Key);
    }
}

} // namespace chart
