/*
 * Paints a translucent highlight bar, then the normal item on top. The bar's width is the clamped
 * share of the cell, inset 2 pixels each side, so a 204-pixel cell with share 0.25 gives a
 * 50-pixel bar.
 */
#include "share_bar_delegate.h"

#include <QPainter>

#include <algorithm>

void ShareBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const double share = std::clamp(index.data(ShareRole).toDouble(), 0.0, 1.0);
    QRect bar = option.rect.adjusted(2, 3, -2, -3);
    bar.setWidth(int(bar.width() * share));
    if (bar.width() > 0) {
        painter->save();
        QColor colour = option.palette.color(QPalette::Highlight);
        colour.setAlpha(90);
        painter->fillRect(bar, colour);
        painter->restore();
    }
    QStyledItemDelegate::paint(painter, option, index);
}
