#pragma once

#include "file_search.h"

#include <QDialog>
#include <QString>

class QLabel;
class QProgressIndicator;
class QPushButton;
class QStackedWidget;
class QTimer;

// A dialog that looks through the files below one folder in the background
// (FileSearch), with the spinner, the counts so far and Cancel, and then
// shows what it found in the widget its kind provides. Closing it stops the
// search. Not modal: the chart stays usable beside it.
class FileSearchDialog : public QDialog {
    Q_OBJECT
public:
    ~FileSearchDialog() override;

    // Whether the search has ended (and its result, or why not, is shown).
    bool Finished() const { return !search; }

protected:
    // `folder` is the searched folder's path, for display.
    FileSearchDialog(const QString& folder, QWidget* parent);
    // Takes `content` (the kind's result widget) into the dialog and starts the search.
    void Start(FileSearch::Request request, QWidget* content);
    // Fills the content from a finished search.
    virtual void ShowResult(const FileSearch& search) = 0;
    virtual void Retranslate();
    void changeEvent(QEvent* event) override;

private slots:
    void slotProgress();
    void slotFinished();

private:
    void showMessage(const QString& text);

    const QString folder;
    FileSearch* search = nullptr;    // owned by this dialog (Qt parent) while it runs
    QLabel* folderLabel = nullptr;   // owned by this dialog (Qt parent), as every widget here
    QStackedWidget* pages = nullptr; // the spinner's page, then the content's
    QProgressIndicator* spinner = nullptr;
    QLabel* counts = nullptr;
    QLabel* message = nullptr; // under the content: what stopped the search
    QPushButton* cancelButton = nullptr;
    QPushButton* closeButton = nullptr;
    QTimer* ticker = nullptr;
    quint64 lastFiles = 0;
    quint64 lastFolders = 0;
};
