/*
 * Builds the dialog's rows once from TreeComparison::Largest and redraws the list from them
 * whenever the language changes. Each row keeps its encoded path below the shown folder and the
 * names from the scanned root to the folder the chart should show. Activating an item sends those
 * names out through GoTo.
 */
#include "changes_dialog.h"

#include "file_system_entry.h"
#include "name_codec.h"
#include "tree_comparison.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Walks up the parents, stopping before the entry that has no parent, and prepends each name. The
// root itself therefore gives an empty list, and root/a/b gives {"a", "b"}.
QVector<QString> namesFromRoot(const FileSystemEntry* folder) {
    QVector<QString> names;
    for (const FileSystemEntry* f = folder; f && f->GetParent(); f = f->GetParent())
        names.prepend(f->GetName());
    return names;
}

// Negating in unsigned arithmetic gives the magnitude even for the smallest qint64, where -change
// would overflow. For example, -1500 becomes the minus sign followed by 1500 in the locale's
// digits.
QString signedBytes(qint64 change, const QLocale& numbers) {
    // A true minus sign, as the chart writes changes.
    return change < 0 ? QChar(0x2212) + numbers.toString(quint64(0) - quint64(change))
                      : QLatin1Char('+') + numbers.toString(change);
}

} // namespace

ChangesDialog::ChangesDialog(const TreeComparison& comparison, const FileSystemEntry& folder,
                             SizeMode mode, const QString& since, QWidget* parent)
    : QDialog(parent), since(since) {
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    heading = new QLabel(this);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(this);
    closeButton = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    connect(list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        emit GoTo(item->data(0, PathRole).value<QVector<QString>>());
    });

    // The shown folder's encoded path from the root with a trailing slash, such as "a/b/". It is
    // empty for the root, so there every path stays whole.
    QByteArray below;
    for (const QString& name : namesFromRoot(&folder))
        below += name_codec::Encode(name) + '/';
    // A change with no baseline entry is new, and one without a current folder is gone. A path not
    // under `below` is kept whole.
    for (const TreeComparison::Change& change : comparison.Largest(folder, mode, kRows))
        rows.push_back({change.change, change.oldSize, change.newSize,
                        change.baseline == ScanRecord::kNone, !change.folder,
                        change.path.startsWith(below) ? change.path.mid(below.size()) : change.path,
                        namesFromRoot(change.shownAt)});
    retranslate();
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
}

void ChangesDialog::retranslate() {
    setWindowTitle(tr("Changes"));
    heading->setText(tr("Since %1").arg(since));
    closeButton->setText(tr("Close"));
    list->setHeaderLabels({tr("Change"), tr("Before"), tr("Now"), tr("Folder")});
    // clear() deletes the items, so the current row is kept by index and restored after the
    // refill.
    const int current = list->indexOfTopLevelItem(list->currentItem());
    list->clear();
    const QLocale numbers;
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, signedBytes(row.change, numbers));
        item->setText(1, row.isNew ? tr("new") : numbers.toString(row.oldSize));
        item->setText(2, row.gone ? tr("gone") : numbers.toString(row.newSize));
        item->setText(3, name_codec::Decode(row.relative.constData(), row.relative.size()));
        for (int column = 0; column < 3; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, PathRole, QVariant::fromValue(row.goTo));
    }
    for (int column = 0; column < 3; ++column)
        list->resizeColumnToContents(column);
    if (current >= 0) list->setCurrentItem(list->topLevelItem(current));
}

void ChangesDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

#include "moc_changes_dialog.cpp"
