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
    QString key;          // a folder's key when it differs from its name
    bool removed = false; // its folder has been removed: shown grey, acts no more
};

Row row(const QString& name, qlonglong size, QColor colour = Qt::gray);

// A row that is no folder, labelled as the window labels it.
Row pseudo(ChartRowKind kind, qlonglong size, QColor colour = Qt::gray);

// Replaces the rows of the model by the given ones, in the feeding order.
void fill(QStandardItemModel& model, const QList<Row>& rows);

} // namespace chart
