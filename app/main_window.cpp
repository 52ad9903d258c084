#include "main_window.h"

#include "baseline_reader.h"
#include "chart_roles.h"
#include "chart_rows.h"
#include "core.h"
#include "data_files.h"
#include "excluded_folders_dialog.h"
#include "file_system_entry.h"
#include "folder_actions.h"
#include "folder_dialog.h"
#include "import_thread.h"
#include "interface_language.h"
#include "name_codec.h"
#include "pie_view.h"
#include "pie_view_accessible.h"
#include "scan_saver.h"
#include "tool_tip_text.h"
#include "unreadable_folders_dialog.h"
#include "vendrial_version.h"

#include <QAccessible>
#include <QAction>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

const QString lastPathKey = QStringLiteral("lastPath");
const QString sizeModeKey = QStringLiteral("sizeMode");
const QString oneFileSystemKey = QStringLiteral("oneFileSystem");
const QString excludesKey = QStringLiteral("excludes");
const QString excludeCachesKey = QStringLiteral("excludeCaches");
const QString allocatedValue = QStringLiteral("allocated");
const QString apparentValue = QStringLiteral("apparent");

// Folder names are data, never markup or mnemonics.
void showPlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
}

} // namespace

MainWindow::MainWindow(QMainWindow* parent) : QMainWindow(parent, Qt::WindowFlags()) {
    ui.setupUi(this);
    ui.currentPath->setTextFormat(Qt::PlainText); // it shows folder names
    setAcceptDrops(true);                         // a folder dropped on it is chosen

    connect(ui.DirectoryLinkButton, &QCommandLinkButton::clicked, this, &MainWindow::slotBrowse);
    connect(ui.StartButton, &QCommandLinkButton::clicked, this, &MainWindow::slotFind);
    connect(ui.CancelButton, &QCommandLinkButton::clicked, this, &MainWindow::slotCancel);
    Core* core = Core::Instance();
    connect(core, &Core::signalReloadTree, this, &MainWindow::slotFinished);
    connect(core, &Core::signalUpdateStatus, this, &MainWindow::slotUpdateStatus);
    connect(core, &Core::signalTerminateThread, this, &MainWindow::slotTerminated);
    connect(core, &Core::signalEmptyFolder, this, &MainWindow::slotEmptyFolder);
    connect(core, &Core::signalScanFailed, this, &MainWindow::slotScanFailed);
    connect(core, &Core::signalSubtreeReplaced, this, &MainWindow::slotRescanned);
    connect(core, &Core::signalRememberedShown, this, &MainWindow::slotRememberedShown);
    connect(ui.actionRescan, &QAction::triggered, this, &MainWindow::slotRescan);
    connect(ui.menuLanguage, &QMenu::triggered, this, &MainWindow::slotMenuLanguage);
    connect(ui.menuFile, &QMenu::triggered, this, &MainWindow::slotMenuFile);
    connect(ui.menuHelp, &QMenu::triggered, this, &MainWindow::slotMenuHelp);
    connect(ui.actionExcludedFolders, &QAction::triggered, this, &MainWindow::slotExcludedFolders);
    connect(ui.actionUnreadableFolders, &QAction::triggered, this,
            &MainWindow::slotUnreadableFolders);
    connect(ui.actionDiskUsage, &QAction::triggered, this, &MainWindow::slotDiskUsage);
    connect(ui.actionOneFileSystem, &QAction::triggered, this, &MainWindow::slotOneFileSystem);
    connect(ui.actionOpenScan, &QAction::triggered, this, &MainWindow::slotOpenScan);
    connect(ui.actionSaveScan, &QAction::triggered, this, &MainWindow::slotSaveScan);
    connect(ui.actionLargestFiles, &QAction::triggered, this, &MainWindow::slotLargestFiles);
    connect(ui.actionFileTypes, &QAction::triggered, this, &MainWindow::slotFileTypes);
    connect(ui.actionChanges, &QAction::triggered, this, &MainWindow::slotChanges);
    connect(ui.actionCompareWithScan, &QAction::triggered, this, &MainWindow::slotCompareWithScan);
    connect(ui.actionRememberScans, &QAction::triggered, this, &MainWindow::slotRememberScans);
    connect(&Core::Instance()->Records(), &RecordKeeper::ComparisonChanged, this,
            &MainWindow::slotComparisonChanged);
    importTicker = new QTimer(this);
    connect(importTicker, &QTimer::timeout, this, &MainWindow::slotImportProgress);
    connect(importTicker, &QTimer::timeout, this, &MainWindow::slotSaveProgress);
    connect(importTicker, &QTimer::timeout, this, &MainWindow::slotBaselineProgress);

    // A language installed posts a language change; changeEvent then
    // re-applies the texts.
    interfaceLanguage.LoadStartLanguage();

    folderActions = new FolderActions(this);
    connect(folderActions, &FolderActions::FolderRemoved, this, &MainWindow::slotFolderRemoved);
    connect(folderActions, &FolderActions::RemovalStarted, this, &MainWindow::slotRemovalStarted);
    connect(folderActions, &FolderActions::RemovalEnded, this, &MainWindow::slotRemovalEnded);
    connect(folderActions, &FolderActions::RemainderRescanStarted, this,
            &MainWindow::slotRemainderRescanStarted);

    setupModel();
    setupViews();
    applyLanguageLocale();
    applySizeMode(settings.value(sizeModeKey).toString() == allocatedValue ? SizeMode::Allocated
                                                                           : SizeMode::Apparent);
    applyOneFileSystem(settings.value(oneFileSystemKey, false).toBool());
    applyStoredExcludes();
    applyStoredRememberScans();
}

MainWindow::~MainWindow() = default;

void MainWindow::setupModel() {
    model = new QStandardItemModel(8, 2, this);
    model->setHeaderData(0, Qt::Horizontal, tr("Label"), Qt::EditRole);
    model->setHeaderData(1, Qt::Horizontal, tr("Quantity"), Qt::EditRole);
}

void MainWindow::setupViews() {
    // Screen readers reach the chart through it; installing twice adds it once.
    QAccessible::installFactory(&PieViewAccessible::Factory);
    pieView = new PieView(nullptr);
    connect(pieView, &PieView::EnterInFolder, this, &MainWindow::slotEnterInFolder);
    connect(pieView, &PieView::EnterGathered, this, &MainWindow::slotEnterGathered);
    connect(pieView, &PieView::EnterFiles, this, &MainWindow::slotFolderFiles);
    connect(pieView, &PieView::OpenFolder, this, &MainWindow::slotOpenDirectory);
    connect(pieView, &PieView::TrashFolder, this, &MainWindow::slotTrashDirectory);
    connect(pieView, &PieView::DeleteFolder, this, &MainWindow::slotDeleteDirectory);
    connect(pieView, &PieView::Back, this, &MainWindow::slotBack);
    connect(pieView, &PieView::CopyPath, this, &MainWindow::slotCopyPath);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(pieView->sizePolicy().hasHeightForWidth());
    pieView->setSizePolicy(policy);
    pieView->setModel(model);

    QString folder = settings.value(lastPathKey, QString()).toString();
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    ChooseFolder(folder);
    ui.CancelButton->hide();

    ui.gridLayout->addWidget(pieView, 1, 0, 1, 4);
    pieView->setSelectionModel(new QItemSelectionModel(model, pieView));
}

void MainWindow::ChooseFolder(const QString& path) {
    chosenFolder = path;
    QString shown = path;
    ui.DirectoryLinkButton->setText(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
}

void MainWindow::slotBrowse() {
    FolderDialog dialog(this, QObject::tr("Select a Directory"), chosenFolder);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString folder = dialog.ChosenFolder();
    if (folder.isEmpty()) return;
    ChooseFolder(folder);
    settings.setValue(lastPathKey, folder);
}

// A folder dropped from a file browser is chosen as if picked in the dialog,
// by the URL's exact bytes.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty()) return;
    event->acceptProposedAction();
    ChooseFolder(folder);
    settings.setValue(lastPathKey, folder);
}

QString MainWindow::droppedFolder(const QMimeData* data) const {
    // Not while a scan or removal runs: the chosen folder is theirs then.
    if (!data || activity != Activity::Idle || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
    // The path as the URL spells it, percent escapes undone into bytes: a name
    // that is not UTF-8 keeps its bytes.
    const QByteArray path =
        QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1());
#ifdef Q_OS_WIN
    const QString folder = urls.first().toLocalFile();
    return QFileInfo(folder).isDir() ? folder : QString();
#else
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return QString();
    return name_codec::Decode(path.constData(), path.size());
#endif
}

void MainWindow::slotFind() {
    if (activity == Activity::Importing) return;
    if (!Core::Instance()->SetMainDir(QDir(chosenFolder))) {
        // A remembered folder may have gone since it was picked.
        if (!isFolder(chosenFolder))
            showNotice(tr("The folder %1 no longer exists.").arg(chosenFolder));
        return;
    }
    setActivity(Activity::Scanning);
}

void MainWindow::slotCancel() {
    if (activity == Activity::Saving) {
        saver->Stop(); // its end comes as for a finished one
        return;
    }
    if (activity == Activity::Comparing) {
        baselineReader->requestInterruption(); // its end comes as for a finished one
        return;
    }
    if (activity == Activity::Importing) {
        importTicker->stop();
        delete import; // stops the reading and waits for it
        import = nullptr;
        slotTerminated();
        return;
    }
    Core::Instance()->CancelScan();
}

void MainWindow::slotOpenScan() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Scan"), chosenFolder, tr("ncdu JSON export (*.json);;All files (*)"));
    if (!path.isEmpty()) ImportScan(path);
}

void MainWindow::ImportScan(const QString& path) {
    if (activity != Activity::Idle) return; // a scan, reading or removal runs
    placeFromRecord = false;
    import = new ImportThread(path, this);
    connect(import, &QThread::finished, this, &MainWindow::slotImportFinished);
    setActivity(Activity::Importing);
    slotImportProgress();
    importTicker->start(100);
    import->start();
}

void MainWindow::slotImportProgress() {
    if (!import) return;
    // The file being read, with how far: the status line's place for a scan's folder.
    QString shown = import->Path();
    TruncatePath(shown);
    shown += QStringLiteral(" (%1)").arg(pieView->fileSize(import->BytesRead()));
    SetLabel(ui.currentPath, shown);
    pieView->SetLiveCounts(liveCountsText(import->Counts()));
}

void MainWindow::slotImportFinished() {
    if (!import) return;
    import->wait(); // finished() comes just before the thread's very end
    importTicker->stop();
    const QString path = import->Path();
    const NcduTreeBuilder::Result result = import->Result();
    const FileStamp stamp = import->Stamp();
    delete import;
    import = nullptr;
    if (result.tree) {
        importedFile = path;
        importedStamp = stamp;
        importedWithoutDiskUsage = result.withoutDiskUsage;
        importedExcluded = result.excluded;
        importedTime = result.timestamp >= 0 ? result.timestamp
                                             : QFileInfo(path).lastModified().toSecsSinceEpoch();
        showingImport = true;
        Core::Instance()->ShowTree(result.tree); // slotFinished shows it
        return;
    }
    slotTerminated(); // idle, with the chart it had
    if (result.cancelled) return;
    const QString text =
        result.outOfMemory
            ? tr("not enough memory to open %1").arg(path)
            : tr("The file could not be read: %1")
                  .arg(QFileInfo(path).fileName() + QStringLiteral(": ") + result.error);
    QMessageBox error(QMessageBox::Warning, tr("Open Scan"), text, QMessageBox::Ok, this);
    showPlain(error);
    error.exec();
}

void MainWindow::slotUpdateStatus() {
    QString status = Core::Instance()->GetStatus()->GetStatusText();
    TruncatePath(status);
    if (const QDateTime date = Core::Instance()->RememberedDate(); date.isValid())
        status += QLatin1Char(' ') +
                  tr("(as of %1, scanning\u2026)")
                      .arg(QLocale().toString(date.toLocalTime(), QLocale::ShortFormat));
    SetLabel(ui.currentPath, status);
    pieView->SetLiveCounts(liveCountsText(Core::Instance()->GetStatus()->GetCounts()));
}

// What a running scan or reading has counted so far, in the interface
// language's numbers.
QString MainWindow::liveCountsText(const BuildStatus::Counts& counts) {
    const QLocale locale;
    return tr("%1 files, %2 folders, %3")
        .arg(locale.toString(counts.files), locale.toString(counts.folders),
             locale.formattedDataSize(counts.bytes, 1, QLocale::DataSizeTraditionalFormat));
}

void MainWindow::slotFinished() {
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    placeInRecord = placeFromRecord ? history : QVector<QString>();
    if (!tree.isNull()) {
        closeFileDialogs();
        if (!showingImport) importedFile.clear();
        showingImport = false;
        // Open, Move to Trash and Delete need the folders on this disk.
        pieView->SetDiskActionsEnabled(!treeIsImported());
        pieView->SetTotalToolTip(measureText()); // it may name what the saved scan lacks
        currentFolder = tree->GetDir().absolutePath();
        showFolderStatus();
        ReloadChart(tree.data());
        pieView->SetShownFolder(currentFolder);
        history.clear();
        otherDepth = 0;
        ui.actionUnreadableFolders->setEnabled(tree->GetUnreadableDirs() > 0);
    }
    setActivity(Activity::Idle);
    keepPlaceFromRecord();
    if (!tree.isNull()) {
        giveChartFocus();
        tellGoneFolder();
    }
}

void MainWindow::slotTerminated() {
    rescanKeepsPlace = false;
    goneFolder.clear();
    showFolderStatus();
    setActivity(Activity::Idle);
}

void MainWindow::showFolderStatus() {
    QString shown = currentFolder;
    TruncatePath(shown);
    if (otherDepth > 0) shown = tr("%1 — other folders").arg(shown);
    // One note after the path, about the tree the chart shows.
    QString note;
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    const unsigned unreadable = tree.isNull() ? 0 : tree->GetUnreadableDirs();
    if (const QDateTime date = Core::Instance()->RememberedDate(); date.isValid())
        note = tr("(as of %1)").arg(QLocale().toString(date.toLocalTime(), QLocale::ShortFormat));
    else if (unreadable > 0)
        note = tr("(%n folders could not be read)", nullptr, int(unreadable));
    else if (treeIsImported())
        note = tr("(from %1, %2)")
                   .arg(QFileInfo(importedFile).fileName(),
                        QLocale().toString(QDateTime::fromSecsSinceEpoch(importedTime),
                                           QLocale::ShortFormat));
    else if (const QString since = changeNote(); !since.isEmpty())
        note = since;
    else if (!tree.isNull() && tree->ExcludedFolders() > 0)
        note = tr("(%n folders excluded)", nullptr,
                  int(std::min<quint64>(tree->ExcludedFolders(), INT_MAX)));
    if (!note.isEmpty()) {
        // The path stays whole; the note takes what room is left, or a mark
        // that something was cut.
        const QFontMetrics metrics(ui.currentPath->font());
        const int room = std::max(ui.currentPath->width(), ui.currentPath->minimumWidth()) -
                         metrics.horizontalAdvance(shown + QLatin1Char(' '));
        QString fitted = metrics.elidedText(note, Qt::ElideRight, std::max(room, 0));
        if (fitted.isEmpty()) fitted = QString(QChar(0x2026));
        shown += QLatin1Char(' ') + fitted;
    }
    SetLabel(ui.currentPath, shown);
    QString tip =
        currentFolder.isEmpty() ? QString() : ToolTipText(currentFolder, ui.currentPath->screen());
    if (const QString warning = otherOptionsWarning(); !warning.isEmpty())
        tip += QLatin1Char('\n') + warning;
    ui.currentPath->setToolTip(tip);
}

// Everything that may or may not be done follows from what runs: at rest all
// is at hand; while a scan or a reading runs only Cancel, with the spinner;
// while a removal runs nothing that would start another or change the tree.
void MainWindow::setActivity(Activity now) {
    activity = now;
    const bool idle = now == Activity::Idle;
    const bool counting = now == Activity::Scanning || now == Activity::Importing ||
                          now == Activity::Saving || now == Activity::Comparing;
    // A remembered scan shown while its folder is scanned again: it may be
    // looked through, and nothing else is done with it.
    const bool remembered = Core::Instance()->RememberedDate().isValid();
    const bool haveTree = !Core::Instance()->GetTree().isNull() && !remembered;
    ui.actionOpenScan->setEnabled(idle);
    ui.actionSaveScan->setEnabled(idle && haveTree);
    ui.actionLargestFiles->setEnabled(idle && haveTree);
    ui.actionFileTypes->setEnabled(idle && haveTree);
    ui.actionCompareWithScan->setEnabled(idle && haveTree);
    ui.actionChanges->setEnabled(idle && !Core::Instance()->Records().Comparison().isNull());
    // Rescan reads the disk again: not for a tree that came from a file.
    ui.actionRescan->setEnabled(idle && haveTree && !treeIsImported());
    ui.DirectoryLinkButton->setEnabled(idle);
    ui.StartButton->setEnabled(idle);
    // Cancel goes before the chart comes back, and comes after it has gone.
    if (idle) {
        ui.StartButton->setDefault(true);
        ui.CancelButton->hide();
    }
    pieView->setEnabled(idle || (now == Activity::Scanning && remembered));
    pieView->setDisable(counting);
    if (counting) {
        ui.CancelButton->show();
        ui.CancelButton->setDefault(true);
    }
}

void MainWindow::slotEmptyFolder() {
    // The controller ends the scan right after this, so the controls stay in
    // the scanning state until the box is closed. A folder that could not be
    // read is not said to be empty.
    if (Core::Instance()->EmptyScanUnreadable())
        QMessageBox::warning(this, tr("Unreadable Folder"), tr("The folder could not be read."),
                             QMessageBox::Ok, QMessageBox::Escape);
    else
        QMessageBox::warning(this, tr("Empty Folder"), tr("This folder is empty."), QMessageBox::Ok,
                             QMessageBox::Escape);
}

void MainWindow::slotScanFailed(const QString& reason) {
    // As with an empty folder, the end of the scan follows the box; the chart stays.
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("The scan could not be completed: %1").arg(reason), QMessageBox::Ok, this);
    showPlain(box);
    box.exec();
}

void MainWindow::slotUnreadableFolders() {
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    if (tree.isNull()) return;
    QStringList paths;
    for (FileSystemEntry* folder : tree->UnreadableFolders(UnreadableFoldersDialog::kListLimit)) {
        const QString path = QDir::toNativeSeparators(folder->GetDir().absolutePath());
        // A bind mount of an ancestor could be read, but is counted once, where it really is.
        paths << (folder->IsLoop() ? tr("%1 (loop)").arg(path) : path);
    }
    UnreadableFoldersDialog dialog(paths, tree->GetUnreadableDirs(), this);
    dialog.exec();
}

// Edits the stored excludes; they hold from the next scan, which can start at once.
void MainWindow::slotExcludedFolders() {
    const QStringList before = settings.value(excludesKey).toStringList();
    const bool cachesBefore = settings.value(excludeCachesKey, false).toBool();
    ExcludedFoldersDialog dialog(before, cachesBefore, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.Patterns() == before && dialog.Caches() == cachesBefore) return;
    settings.setValue(excludesKey, dialog.Patterns());
    settings.setValue(excludeCachesKey, dialog.Caches());
    applyStoredExcludes();
    if (activity != Activity::Idle || Core::Instance()->GetTree().isNull() || treeIsImported())
        return;
    QMessageBox ask(QMessageBox::Question, tr("Excluded Folders"),
                    tr("The change holds from the next scan. Scan again now?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::Yes);
    if (ask.exec() == QMessageBox::Yes) slotFind();
}

void MainWindow::applyStoredExcludes() {
    // Patterns may hold any bytes a name can: they are stored as file names are.
    QList<QByteArray> patterns;
    for (const QString& p : settings.value(excludesKey).toStringList())
        patterns.append(QFile::encodeName(p));
    setExcludes(patterns, settings.value(excludeCachesKey, false).toBool());
}

void MainWindow::OverrideExcludes(const QList<QByteArray>& patterns, bool caches) {
    setExcludes(patterns, caches);
}

void MainWindow::setExcludes(const QList<QByteArray>& patterns, bool caches) {
    Core::Instance()->SetExcludes(ExcludeRules(patterns, caches));
    // A record of a scan says what it left out, as given.
    recordOptions.excludes = patterns;
    recordOptions.excludeCaches = caches;
    Core::Instance()->SetRecordOptions(recordOptions);
}

void MainWindow::OverrideViewSettings(bool diskUsage, bool oneFileSystem) {
    if (diskUsage) applySizeMode(SizeMode::Allocated);
    if (oneFileSystem) applyOneFileSystem(true);
}

void MainWindow::slotDiskUsage(bool checked) {
    applySizeMode(checked ? SizeMode::Allocated : SizeMode::Apparent);
    settings.setValue(sizeModeKey, checked ? allocatedValue : apparentValue);
}

void MainWindow::slotOneFileSystem(bool checked) {
    applyOneFileSystem(checked);
    settings.setValue(oneFileSystemKey, checked);
    // What is shown, or being counted, went by the other rule: count the
    // chosen folder again. A removal under way keeps its tree, and a scan
    // read from a file (or being read) stays as it was: the choice holds
    // from the next Start.
    if (activity == Activity::Removing || activity == Activity::Importing) return;
    Core* core = Core::Instance();
    const bool scanning = activity == Activity::Scanning;
    if (treeIsImported() && !scanning) return;
    if (scanning) core->CancelScan();
    if (scanning || !core->GetTree().isNull()) slotFind();
}

void MainWindow::applySizeMode(SizeMode mode) {
    sizeMode = mode;
    recordOptions.sizeMode = mode;
    Core::Instance()->SetRecordOptions(recordOptions);
    ui.actionDiskUsage->setChecked(mode == SizeMode::Allocated);
    pieView->SetTotalToolTip(measureText());
    // The tree holds both measures: a redraw, no new scan.
    if (const FileSystemEntry* entry = Core::Instance()->GetEntry(history)) ReloadChart(entry);
}

void MainWindow::applyOneFileSystem(bool value) {
    ui.actionOneFileSystem->setChecked(value);
    Core::Instance()->SetOneFileSystem(value);
}

QString MainWindow::measureText() {
    QString text =
        sizeMode == SizeMode::Apparent
            ? tr("Apparent size: the bytes the files hold, every hard link counted")
            : tr("Disk usage: the space the files take on disk, each hard-linked file once");
    // What the scan's excludes left out counts nowhere in the chart.
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    const quint64 excluded = tree.isNull()      ? 0
                             : treeIsImported() ? importedExcluded
                                                : tree->ExcludedFiles();
    if (excluded > 0)
        text += QLatin1Char('\n') +
                tr("%n files excluded", nullptr, int(std::min<quint64>(excluded, INT_MAX)));
    if (const QString gone = goneText(); !gone.isEmpty()) text += QLatin1Char('\n') + gone;
    if (sizeMode == SizeMode::Apparent) return text;
    if (treeIsImported() && importedWithoutDiskUsage > 0)
        text += QLatin1Char('\n') +
                tr("The saved scan gives no disk usage for %n entries: their sizes are counted "
                   "instead.",
                   nullptr, int(std::min<quint64>(importedWithoutDiskUsage, INT_MAX)));
    return text;
}

void MainWindow::TruncatePath(QString& path) {
    const QString dots = QStringLiteral("/.../");
    while (path.length() > 70) {
        const qsizetype first = path.indexOf(QLatin1Char('/'));
        if (first < 0) return;
        qsizetype second = path.indexOf(QLatin1Char('/'), first + 1);
        if (second < 0) return;
        if (path.mid(first, second - first + 1) == dots) {
            second = path.indexOf(QLatin1Char('/'), second + 1);
            if (second < 0) return;
        }
        path.replace(first, second - first + 1, dots);
    }
}

void MainWindow::SetLabel(QLabel* label, QString& text) {
    label->setText(text);
}

void MainWindow::ReloadChart(FileSystemEntry const* entry) {
    // A keyboard user keeps the row they were on across the refill.
    const QString cursorKey = chartFolderKey(pieView->currentIndex());
    const QList<FolderInfo> entries = chartEntries(entry);
    if (otherDepth == 0) {
        pieView->AddStatistics(entry->GetTotalFiles(), entry->GetTotalDirs());
    } else {
        // The gathered folders' own totals.
        unsigned files = 0, folders = 0;
        for (qsizetype i = 1; i < entries.size(); ++i) {
            files += entries[i].files;
            folders += 1 + entries[i].folders;
        }
        pieView->AddStatistics(files, folders);
    }
    FillChartModel(*model, BuildChartRows(entries, pieView->LegendLines()));
    if (!cursorKey.isNull()) pieView->PlaceCursor(cursorKey);
}

// The rows a chart of `entry` is made of: its files and sub-folders, or, that
// many levels into "[[Other]]", the folders the level above gathered there.
QList<FolderInfo> MainWindow::chartEntries(const FileSystemEntry* entry) const {
    QList<FolderInfo> entries = entry->GetEntrysList(sizeMode);
    if (const auto comparison = Core::Instance()->Records().Comparison())
        AddBefores(entries, *entry, *comparison, sizeMode);
    for (int level = 0; level < otherDepth; ++level) {
        QSet<QString> shown;
        for (const ChartRow& row : BuildChartRows(entries, pieView->LegendLines()))
            if (row.kind == ChartRowKind::Folder) shown.insert(row.info.name);
        // No files row: a negative size leaves it out of the chart.
        QList<FolderInfo> gathered{FolderInfo(entries.first().name, -1, true)};
        for (qsizetype i = 1; i < entries.size(); ++i)
            if (!shown.contains(entries[i].name)) gathered.append(entries[i]);
        if (gathered.size() == 1) break; // nothing was gathered
        entries = gathered;
    }
    return entries;
}

void MainWindow::slotEnterGathered() {
    FileSystemEntry* entry = Core::Instance()->GetEntry(history);
    if (!entry) return;
    ++otherDepth;
    showEntry(entry, QString());
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

void MainWindow::applyLanguageLocale() {
    pieView->setLocale(interfaceLanguage.ApplyLocale());
}

void MainWindow::Retranslate() {
    ui.retranslateUi(this);
    applyLanguageLocale();
    pieView->retranslateUi();
    pieView->SetTotalToolTip(measureText());
    if (activity == Activity::Idle) showFolderStatus(); // at rest: its note too
    // The pseudo rows' labels follow the language.
    if (const FileSystemEntry* entry = Core::Instance()->GetEntry(history)) ReloadChart(entry);
}

void MainWindow::showEntry(FileSystemEntry* entry, const QString& cursorKey) {
    currentFolder = entry->GetDir().absolutePath();
    showFolderStatus();
    pieView->setCurrentIndex(QModelIndex());
    ReloadChart(entry);
    pieView->PlaceCursor(cursorKey);
    pieView->SetShownFolder(otherDepth > 0 ? tr("%1 — other folders").arg(currentFolder)
                                           : currentFolder);
}

void MainWindow::slotEnterInFolder(QString foldername) {
    const int depthBefore = otherDepth;
    otherDepth = 0;
    history.append(foldername);
    FileSystemEntry* entry = Core::Instance()->GetEntry(history);
    // Pseudo rows name no folder, and a deleted folder cannot be entered.
    if (!entry || !entry->isValid()) {
        history.removeLast();
        otherDepth = depthBefore;
        return;
    }
    showEntry(entry, QString());
}

void MainWindow::slotBack() {
    if (otherDepth > 0) {
        // Out of "[[Other]]": the level that gathered them, on its "[[Other]]" row.
        --otherDepth;
        if (FileSystemEntry* entry = Core::Instance()->GetEntry(history)) {
            showEntry(entry, QString());
            for (int r = 0; r < model->rowCount(); ++r)
                if (chartRowKind(model->index(r, 0)) == ChartRowKind::GatheredFolders)
                    pieView->setCurrentIndex(model->index(r, 0));
        }
        return;
    }
    QVector<QString> up = history;
    if (!up.isEmpty()) up.removeLast();
    FileSystemEntry* entry = Core::Instance()->GetEntry(up);
    if (!entry) return; // no tree yet
    // Back on the folder just left, so that Enter goes in again.
    const QString left = history.isEmpty() ? QString() : history.last();
    history = up;
    showEntry(entry, left);
}

QVector<QString> MainWindow::pathTo(const QString& foldername) const {
    QVector<QString> path = history;
    path.append(foldername);
    return path;
}

// Open, Move to Trash and Delete need the folders on this disk.
void MainWindow::slotOpenDirectory(QString foldername) {
    if (!treeIsImported()) folderActions->Open(pathTo(foldername));
}

void MainWindow::slotCopyPath(QString foldername) {
    folderActions->CopyPath(pathTo(foldername));
}

void MainWindow::slotDeleteDirectory(QString foldername) {
    if (!treeIsImported()) folderActions->Delete(pathTo(foldername));
}

void MainWindow::slotTrashDirectory(QString foldername) {
    if (!treeIsImported()) folderActions->MoveToTrash(pathTo(foldername));
}

void MainWindow::slotRemovalStarted() {
    setActivity(Activity::Removing);
}

void MainWindow::slotRemovalEnded() {
    setActivity(Activity::Idle);
}

void MainWindow::slotFolderRemoved() {
    if (const FileSystemEntry* shown = Core::Instance()->GetEntry(history)) ReloadChart(shown);
}

// A removal that did not finish: what is left is counted again while the
// user stays on the folder they were on.
void MainWindow::slotRemainderRescanStarted() {
    rescanKeepsPlace = true;
    setActivity(Activity::Scanning);
}

void MainWindow::showNotice(const QString& text) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), fitForBox(text), QMessageBox::Ok, this);
    showPlain(box);
    box.exec();
}

// A box's text with a long path or name broken into lines that stay on the
// screen; the box itself wraps only between words.
QString MainWindow::fitForBox(const QString& text) const {
    return BreakLongWords(text, fontMetrics(), screen()->availableGeometry().width() * 2 / 3);
}

void MainWindow::tellGoneFolder() {
    if (goneFolder.isEmpty()) return;
    const QString gone = goneFolder;
    goneFolder.clear();
    showNotice(tr("%1 no longer exists; showing %2.").arg(gone, currentFolder));
}

// Keys act on the chart again at once: disabling it for the scan had sent the
// focus elsewhere.
void MainWindow::giveChartFocus() {
    pieView->setFocus(Qt::OtherFocusReason);
    // A button that loses the focus outside a dialog drops its default mark.
    ui.StartButton->setDefault(true);
}

bool MainWindow::isFolder(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).isDir();
#else
    // Its bytes: a chosen path that is not UTF-8 comes escaped (name_codec).
    struct stat info {};
    return ::stat(name_codec::Encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool MainWindow::folderExists(const FileSystemEntry* entry) {
    if (!entry) return false;
#ifdef Q_OS_WIN
    return QFileInfo(entry->GetDir().absolutePath()).isDir();
#else
    // The exact bytes: a name that is not UTF-8 has no QString spelling.
    struct stat info {};
    return ::stat(entry->GetNativePath().constData(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

// Scans the shown folder again, or, when it has gone meanwhile, the nearest
// folder above it that is still there; the root is scanned anew.
void MainWindow::slotRescan() {
    if (treeIsImported()) return;           // its folders are not on this disk
    if (activity != Activity::Idle) return; // one thing at a time
    const QSharedPointer<FileSystemEntry> tree = Core::Instance()->GetTree();
    if (tree.isNull()) return;
    QVector<QString> path = history;
    while (!Core::Instance()->RescanFolder(path)) {
        if (path.isEmpty()) { // the root itself has gone
            showNotice(tr("The folder %1 no longer exists.").arg(tree->GetDir().absolutePath()));
            return;
        }
        path.removeLast();
    }
    // Said once the nearest folder left is shown, so that the text is true.
    if (path.size() < history.size() && !folderExists(Core::Instance()->GetEntry(history)))
        goneFolder = currentFolder;
    setActivity(Activity::Scanning);
}

// The place stays where it was, unless the folder had gone.
void MainWindow::slotRescanned() {
    // After a removal that did not finish, the user stays on the folder they were on.
    if (!rescanKeepsPlace) {
        history = Core::Instance()->RescannedPath();
        otherDepth = 0;
    }
    rescanKeepsPlace = false;
    if (FileSystemEntry* entry = Core::Instance()->GetEntry(history))
        showEntry(entry, chartFolderKey(pieView->currentIndex()));
    ui.actionUnreadableFolders->setEnabled(Core::Instance()->GetTree()->GetUnreadableDirs() > 0);
    setActivity(Activity::Idle);
    giveChartFocus();
    tellGoneFolder();
}

void MainWindow::slotMenuFile(QAction* pAction) {
    if (pAction != ui.actionExit && pAction != ui.actionExit_2) return;
    // A running scan is stopped first; the window passes through idle. A
    // removal stops between two entries.
    Core::Instance()->CancelScan();
    folderActions->StopAndWait();
    QCoreApplication::exit(0);
}

void MainWindow::slotMenuLanguage(QAction* pAction) {
    using Language = InterfaceLanguage::Language;
    if (pAction != ui.actionEnglish && pAction != ui.actionRussian) return;
    const Language chosen = pAction == ui.actionRussian ? Language::Russian : Language::English;
    if (!interfaceLanguage.Choose(chosen))
        showNotice(tr("The language file %1 was not found.")
                       .arg(InterfaceLanguage::CatalogueFile(chosen)));
}

void MainWindow::slotMenuHelp(QAction* pAction) {
    if (pAction == ui.actionHelp) {
        const QString page = interfaceLanguage.RussianChosen() ? QStringLiteral("/Help/Help_ru.htm")
                                                               : QStringLiteral("/Help/Help.htm");
        const QString path = DataFiles::helpPage(page);
#ifdef Q_OS_WIN
        const QUrl url(QStringLiteral("file:///") + QDir::toNativeSeparators(path));
#else
        const QUrl url = QUrl::fromLocalFile(path);
#endif
        if (!QDesktopServices::openUrl(url))
            showNotice(tr("No program is set to open %1.").arg(QDir::toNativeSeparators(path)));
    } else if (pAction == ui.actionAbout) {
        QMessageBox::about(this, tr("About"), aboutText());
    }
}

QString MainWindow::aboutText() {
    return tr("Vendrial") + QLatin1Char('\t') + QStringLiteral(VENDRIAL_VERSION) +
           QLatin1Char('\n') + tr("Copyright (C) 2011-2026 Morvane-Software.") + QLatin1Char(' ') +
           tr("All rights reserved.") + QStringLiteral("\n\n") +
           QStringLiteral("support@morvane-software.example") + QStringLiteral("\n\n") +
           tr("Thanks to Irina Volkova and Tomas Lindgren for testing and good advice.") +
           QStringLiteral("\n\n") + tr("The terms of use are in License.txt.");
}

#include "moc_main_window.cpp"
