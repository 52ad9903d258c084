#include "changes_dialog.h"

#include "file_system_entry.h"
#include "name_codec.h"
#include "tree_comparison.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QVector<QString> namesFromRoot(const FileSystemEntry* folder) {
    QVector<QString> names;
    for (const FileSystemEntry* f = folder; f && f->GetParent(); f = f->GetParent())
        names.prepend(f->GetName());
    return names;
}

QString signedBytes(qint64 change, const QLocale& numbers) {
    // A true minus sign, as the chart writes changes.
    return change < 0 ? QChar(0x2212) + numbers.toString(quint64(0) - quint64(change))
                      : QLatin1Char('+') + numbers.toString(change);
}

} // namespace

ChangesDialog::ChangesDialog(const TreeComparison& comparison, const FileSystemEntry& folder,
                             SizeMode mode, const QString& since, QWidget* parent)
    : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    setWindowTitle(tr("Changes"));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Since %1").arg(since), this);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels({tr("Change"), tr("Before"), tr("Now"), tr("Folder")});
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    const QLocale numbers;
    const QByteArray below = [&folder] {
        QByteArray path;
        for (const QString& name : namesFromRoot(&folder))
            path += name_codec::Encode(name) + '/';
        return path;
    }();
    for (const TreeComparison::Change& change : comparison.Largest(folder, mode, kRows)) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, signedBytes(change.change, numbers));
        item->setText(1, change.baseline == ScanRecord::kNone ? tr("new")
                                                              : numbers.toString(change.oldSize));
        item->setText(2, change.folder ? numbers.toString(change.newSize) : tr("gone"));
        // The path below the shown folder, as the tree spells names.
        const QByteArray relative =
            change.path.startsWith(below) ? change.path.mid(below.size()) : change.path;
        item->setText(3, name_codec::Decode(relative.constData(), relative.size()));
        for (int column = 0; column < 3; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, PathRole, QVariant::fromValue(namesFromRoot(change.shownAt)));
    }
    for (int column = 0; column < 3; ++column)
        list->resizeColumnToContents(column);
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    connect(list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        emit GoTo(item->data(0, PathRole).value<QVector<QString>>());
    });
}

#include "moc_changes_dialog.cpp"
