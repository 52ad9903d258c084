/*
 * Shows a finished file search's type table in two tabbed lists, one row per extension and one per
 * category, each with its bytes, a share bar and its file count. The constructor builds both
 * lists, sets their texts through Retranslate and then starts the search. ShowResult stores the
 * table and sets found, and fill rebuilds both lists from it. Retranslate also calls fill, so a
 * language change rebuilds the rows.
 */
#include "file_types_dialog.h"

#include "name_codec.h"
#include "share_bar_delegate.h"

#include <QHeaderView>
#include <QLocale>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

FileTypesDialog::FileTypesDialog(FileSearch::Request request, const QString& folder,
                                 QWidget* parent)
    : FileSearchDialog(folder, parent) {
    tabs = new QTabWidget(this);
    extensions = makeList();
    categories = makeList();
    tabs->addTab(extensions, QString());
    tabs->addTab(categories, QString());
    // No result exists yet, so found is false and the fill this triggers only clears the empty
    // lists.
    Retranslate();
    Start(std::move(request), tabs);
}

QTreeWidget* FileTypesDialog::makeList() {
    auto* list = new QTreeWidget(this);
    list->setColumnCount(3);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // Column 1 shows the byte count as text and, under ShareRole, a fraction drawn as a bar;
    // stretching that column gives the bar the spare width.
    list->setItemDelegateForColumn(1, new ShareBarDelegate(list));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    return list;
}

QString FileTypesDialog::CategoryName(FileTypes::Category category) {
    switch (category) {
    case FileTypes::Category::Video:
        return tr("Video");
    case FileTypes::Category::Audio:
        return tr("Audio");
    case FileTypes::Category::Images:
        return tr("Images");
    case FileTypes::Category::Archives:
        return tr("Archives and disk images");
    case FileTypes::Category::Documents:
        return tr("Documents");
    case FileTypes::Category::Code:
        return tr("Code");
    // Other breaks out of the switch, as does any value not listed, and both get "Other".
    case FileTypes::Category::Other:
        break;
    }
    return tr("Other");
}

void FileTypesDialog::ShowResult(const FileSearch& search) {
    table = search.Types();
    found = true;
    fill();
}

// Texts and numbers follow the interface language, so a change of it fills anew.
void FileTypesDialog::fill() {
    extensions->clear();
    categories->clear();
    if (!found) return;
    const QLocale numbers;
    // Starting at 1 keeps the divisor nonzero when every row has zero bytes. Scaling against the
    // largest row makes its bar full: rows of 300 and 150 bytes give shares 1.0 and 0.5.
    qint64 largest = 1;
    for (const FileTypes::Row& row : table.extensions)
        largest = std::max(largest, row.bytes);
    largest = std::max(largest, table.rest.bytes);
    auto add = [&numbers](QTreeWidget* list, const QString& name, const FileTypes::Row& row,
                          qint64 scale) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, name);
        item->setText(1, numbers.toString(row.bytes));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(1, ShareBarDelegate::ShareRole, double(row.bytes) / double(scale));
        item->setText(2, numbers.toString(row.files));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    };
    // Each extension's bytes are decoded through name_codec and shown after a dot; an empty
    // extension gets its own labelled row.
    for (const FileTypes::Row& row : table.extensions)
        add(extensions,
            row.extension.isEmpty()
                ? tr("(no extension)")
                : QLatin1Char('.') +
                      name_codec::Decode(row.extension.constData(), row.extension.size()),
            row, largest);
    // The rest row appears only when it counts at least one file, though its bytes always count
    // toward the scale.
    if (table.rest.files > 0) add(extensions, tr("(other)"), table.rest, largest);
    // Categories scale against their own largest row, apart from the extensions.
    qint64 largestCategory = 1;
    for (const auto& [category, row] : table.categories)
        largestCategory = std::max(largestCategory, row.bytes);
    for (const auto& [category, row] : table.categories)
        add(categories, CategoryName(category), row, largestCategory);
    for (QTreeWidget* list : {extensions, categories})
        list->resizeColumnToContents(0);
}

void FileTypesDialog::Retranslate() {
    FileSearchDialog::Retranslate();
    setWindowTitle(tr("File Types"));
    tabs->setTabText(0, tr("By extension"));
    tabs->setTabText(1, tr("By category"));
    for (QTreeWidget* list : {extensions, categories})
        list->setHeaderLabels({tr("Type"), tr("Size"), tr("Files")});
    fill();
}

#include "moc_file_types_dialog.cpp"
