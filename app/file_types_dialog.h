#pragma once

#include "file_search_dialog.h"

class QTabWidget;
class QTreeWidget;

// View → File Types: the bytes and files below the shown folder by extension
// (the largest, then the rest as one row) and by category, largest first,
// each row with a bar of its share.
class FileTypesDialog : public FileSearchDialog {
    Q_OBJECT
public:
    FileTypesDialog(FileSearch::Request request, const QString& folder, QWidget* parent);

    QTreeWidget* Extensions() const { return extensions; }
    QTreeWidget* Categories() const { return categories; }
    // A category's name in the interface language.
    static QString CategoryName(FileTypes::Category category);

protected:
    void ShowResult(const FileSearch& search) override;
    void Retranslate() override;

private:
    QTreeWidget* makeList();
    void fill();

    QTabWidget* tabs = nullptr; // owned by this dialog (Qt parent), as the lists
    QTreeWidget* extensions = nullptr;
    QTreeWidget* categories = nullptr;
    FileTypes::Table table;
    bool found = false; // the table holds a finished search's result
};
