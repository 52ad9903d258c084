/*
 * A base for the non-modal search dialogs. The constructor lays out the folder path, a stacked
 * area whose first page holds a spinner and counts, a message label, and Cancel and Close. A
 * subclass calls Start with its result widget, which becomes the second page, and the thread
 * starts, while a 100 ms timer polls the counts. When the thread finishes, slotFinished shows
 * either why it ended or the subclass's result. It then deletes the search, and from then on
 * Finished is true.
 */
#include "file_search_dialog.h"

#include "q_progress_indicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

FileSearchDialog::FileSearchDialog(const QString& folder, QWidget* parent)
    : QDialog(parent), folder(folder) {
    // Closing destroys the dialog, and its destructor stops and waits for a running search.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    folderLabel = new QLabel(folder, this);
    folderLabel->setTextFormat(Qt::PlainText); // a path is data, never markup
    folderLabel->setWordWrap(true);
    layout->addWidget(folderLabel);

    pages = new QStackedWidget(this);
    auto* waiting = new QWidget(pages);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch();
    spinner = new QProgressIndicator(waiting);
    spinner->setFixedSize(64, 64);
    waitingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    counts = new QLabel(waiting);
    counts->setAlignment(Qt::AlignHCenter);
    waitingLayout->addWidget(counts);
    waitingLayout->addStretch();
    pages->addWidget(waiting);
    layout->addWidget(pages, 1);

    message = new QLabel(this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->hide();
    layout->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = new QPushButton(this);
    closeButton = new QPushButton(this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    // Cancel only asks the thread to stop; the dialog reacts when finished arrives.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (search) search->Stop();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    ticker = new QTimer(this);
    ticker->setInterval(100);
    connect(ticker, &QTimer::timeout, this, &FileSearchDialog::slotProgress);
    Retranslate();
}

// The search is stopped and waited for before the widgets it reports to go.
FileSearchDialog::~FileSearchDialog() {
    delete search;
}

void FileSearchDialog::Start(FileSearch::Request request, QWidget* content) {
    // With Start called once, the content lands at index 1, the page slotFinished switches to.
    pages->addWidget(content);
    search = new FileSearch(std::move(request), this);
    connect(search, &QThread::finished, this, &FileSearchDialog::slotFinished);
    cancelButton->show();
    cancelButton->setDefault(true);
    spinner->startAnimation();
    ticker->start();
    // Shows the counts (zero until the walk exists) at once instead of after the first 100 ms
    // tick.
    slotProgress();
    search->start();
}

void FileSearchDialog::slotProgress() {
    // Once the search is gone the last counts read stay, so a retranslation after the end still
    // shows them.
    if (search) {
        lastFiles = search->Files();
        lastFolders = search->Folders();
    }
    const QLocale numbers;
    counts->setText(
        tr("%1 files, %2 folders").arg(numbers.toString(lastFiles), numbers.toString(lastFolders)));
}

void FileSearchDialog::slotFinished() {
    // Nothing to do once the search has been handled and cleared.
    if (!search) return;
    search->wait(); // finished() comes just before the thread's very end
    ticker->stop();
    slotProgress();
    spinner->stopAnimation();
    cancelButton->hide();
    closeButton->setDefault(true);
    // A stop is checked first, so a cancelled search reports the stop even if an error was also
    // set.
    if (search->Stopped())
        showMessage(tr("The search was stopped."));
    else if (search->FileChanged())
        showMessage(tr("The file has changed since it was opened; nothing was read."));
    else if (!search->Error().isEmpty())
        showMessage(tr("The search could not be completed: %1").arg(search->Error()));
    else {
        ShowResult(*search);
        pages->setCurrentIndex(1);
    }
    // ShowResult must take what it needs from the search, which goes here; its thread has already
    // ended, so the delete does not block.
    delete search;
    search = nullptr;
}

void FileSearchDialog::showMessage(const QString& text) {
    message->setText(text);
    message->show();
}

void FileSearchDialog::Retranslate() {
    cancelButton->setText(tr("Cancel"));
    closeButton->setText(tr("Close"));
    // Rewrites the counts line in the current language.
    slotProgress();
}

void FileSearchDialog::changeEvent(QEvent* event) {
    // LanguageChange arrives when the installed translation changes; the base handler still runs
    // afterwards.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}

#include "moc_file_search_dialog.cpp"
