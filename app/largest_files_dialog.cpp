/*
 * Fills a three-column list from a file search's result and keeps that result in `files`, so that
 * each row's FileIndexRole finds its entry again. The four actions are QActions on the list,
 * reached by keys, the row menu and activation, and all of them run through act() on the current
 * row. A file removed from disk stays listed but greyed and flagged RemovedRole, and updateActions
 * then switches its actions off. For an imported scan only Copy Path works, and it spells the path
 * from folderText.
 */
#include "largest_files_dialog.h"

#include "name_codec.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>

namespace {

// The folder's names below the searched one, as the tree spells them.
QVector<QString> namesBelow(const QByteArray& relative) {
    QVector<QString> names;
    // Without this check, splitting an empty array would give one empty name; "a/b" gives {"a",
    // "b"}.
    if (relative.isEmpty()) return names;
    for (const QByteArray& name : relative.split('/'))
        names.append(name_codec::Decode(name.constData(), name.size()));
    return names;
}

QString shown(const QByteArray& bytes) {
    return name_codec::Decode(bytes.constData(), bytes.size());
}

} // namespace

LargestFilesDialog::LargestFilesDialog(FileSearch::Request request,
                                       const QVector<QString>& folderPath, const QString& folder,
                                       bool onDisk, QWidget* parent)
    : FileSearchDialog(folder, parent), folderPath(folderPath), onDisk(onDisk), folderText(folder) {
    list = new QTreeWidget(this);
    list->setColumnCount(3);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->header()->setStretchLastSection(true);
    connect(list, &QWidget::customContextMenuRequested, this, &LargestFilesDialog::slotMenu);
    connect(list, &QTreeWidget::itemActivated, this, [this] { act(Act::Open); });
    connect(list, &QTreeWidget::currentItemChanged, this, &LargestFilesDialog::updateActions);

    fileActions = new FileActions(this, this);
    connect(fileActions, &FileActions::FileRemoved, this, &LargestFilesDialog::FileRemoved);
    openAction = makeAction(Act::Open, QKeySequence());
    trashAction = makeAction(Act::Trash, QKeySequence(Qt::Key_Delete));
    deleteAction = makeAction(Act::Delete, QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    copyAction = makeAction(Act::Copy, QKeySequence::Copy);
    // Retranslate sets the actions' texts, so it must come after they are made. updateActions then
    // leaves everything off, since the list is still empty when the search starts.
    Retranslate();
    updateActions();
    Start(std::move(request), list);
}

QAction* LargestFilesDialog::makeAction(Act which, const QKeySequence& key) {
    auto* action = new QAction(this);
    action->setShortcut(key);
    // The Delete and copy keys fire only while the list has the focus, not from the dialog's other
    // widgets.
    action->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(action); // its key works while the list has the focus
    connect(action, &QAction::triggered, this, [this, which] { act(which); });
    return action;
}

void LargestFilesDialog::ShowResult(const FileSearch& search) {
    files = search.Largest();
    const QLocale numbers;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const LargestFiles::File& file = files[i];
        auto* item = new QTreeWidgetItem(list);
        // The size column follows the measure the search was made with.
        const qint64 size = search.Mode() == SizeMode::Allocated ? file.allocated : file.apparent;
        item->setText(0, numbers.toString(size));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(1, shown(file.name));
        // A file directly in the searched folder has an empty folder and shows as ".".
        item->setText(2, file.folder.isEmpty() ? QStringLiteral(".") : shown(file.folder));
        // fileOf and act look the file up by this index, not by the row's texts.
        item->setData(0, FileIndexRole, qulonglong(i));
    }
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    // The first row is made current so that keys act at once.
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    list->setFocus();
    updateActions();
}

FileActions::File LargestFilesDialog::fileOf(const QTreeWidgetItem* item) const {
    const LargestFiles::File& found = files[item->data(0, FileIndexRole).toULongLong()];
    // The path runs from the scanned root: folderPath {"home", "u"} with folder "a/b" gives
    // {"home", "u", "a", "b"}.
    return {folderPath + namesBelow(found.folder), found.name, found.apparent, found.allocated};
}

void LargestFilesDialog::act(Act which) {
    QTreeWidgetItem* item = list->currentItem();
    if (!item || item->data(0, RemovedRole).toBool()) return; // a removed file acts no more
    const FileActions::File file = fileOf(item);
    if (which == Act::Copy) {
        if (onDisk) {
            fileActions->CopyPath(file);
            return;
        }
        // An imported scan's path, as its export names it.
        const LargestFiles::File& found = files[item->data(0, FileIndexRole).toULongLong()];
        QString path = folderText;
        // With folderText "/data", folder "x" and name "f" this gives "/data/x/f"; an empty folder
        // gives "/data/f".
        if (!found.folder.isEmpty()) path += QLatin1Char('/') + shown(found.folder);
        QGuiApplication::clipboard()->setText(path + QLatin1Char('/') + shown(found.name));
        return;
    }
    // An imported scan's files are not on this disk, so only Copy works for it.
    if (!onDisk) return;
    bool removed = false;
    // Opening the folder leaves `removed` false, so the row stays live.
    if (which == Act::Open)
        emit OpenFolder(file.folder);
    else if (which == Act::Trash)
        removed = fileActions->MoveToTrash(file);
    else
        removed = fileActions->Delete(file);
    if (!removed) return;
    // The row stays in the list with the disabled text colour, and RemovedRole stops any further
    // action on it.
    item->setData(0, RemovedRole, true);
    for (int column = 0; column < list->columnCount(); ++column)
        item->setForeground(column, list->palette().brush(QPalette::Disabled, QPalette::Text));
    updateActions();
}

void LargestFilesDialog::updateActions() {
    const QTreeWidgetItem* item = list->currentItem();
    // Copy needs only a live row; the other three also need the disk.
    const bool live = item && !item->data(0, RemovedRole).toBool();
    openAction->setEnabled(live && onDisk);
    trashAction->setEnabled(live && onDisk);
    deleteAction->setEnabled(live && onDisk);
    copyAction->setEnabled(live);
}

void LargestFilesDialog::slotMenu(const QPoint& at) {
    QTreeWidgetItem* item = list->itemAt(at);
    if (!item) return;
    // Making the clicked row current makes the menu's actions work on it rather than on the row
    // selected before.
    list->setCurrentItem(item);
    QMenu menu(this);
    menu.addAction(openAction);
    menu.setDefaultAction(openAction);
    menu.addSeparator();
    menu.addAction(trashAction);
    menu.addAction(deleteAction);
    menu.addSeparator();
    menu.addAction(copyAction);
    menu.exec(list->viewport()->mapToGlobal(at));
}

void LargestFilesDialog::Retranslate() {
    // The base class's texts come first, then this dialog's own.
    FileSearchDialog::Retranslate();
    setWindowTitle(tr("Largest Files"));
    list->setHeaderLabels({tr("Size"), tr("Name"), tr("Folder")});
    openAction->setText(tr("Open Containing &Folder"));
    trashAction->setText(tr("Move to &Trash"));
    deleteAction->setText(tr("&Delete"));
    copyAction->setText(tr("Copy &Path"));
}

#include "moc_largest_files_dialog.cpp"
