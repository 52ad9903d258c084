#pragma once

#include <QStyledItemDelegate>

// Paints a row's share as a bar behind its text: the item's ShareRole value,
// from 0 to 1, of the cell's width.
class ShareBarDelegate : public QStyledItemDelegate {
public:
    static constexpr int ShareRole = Qt::UserRole + 10;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
