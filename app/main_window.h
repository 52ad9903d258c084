#pragma once

#include "build_status.h"
#include "file_search.h"
#include "file_stamp.h"
#include "folder_info.h"
#include "interface_language.h"
#include "scan_record.h"
#include "size_mode.h"
#include "ui_main_window.h"

#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QVector>

class FolderActions;
class BaselineReader;
class ScanSaver;
class ImportThread;
class FileSystemEntry;
class PieView;
class QAction;
class QEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QTimer;
class QStandardItemModel;

// The program's only window: picks the folder, drives the scan and shows the
// chart of one folder of the scanned tree.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QMainWindow* parent = nullptr);
    ~MainWindow() override;

    // Makes `path` the folder Start scans, and shows it on the folder button.
    void ChooseFolder(const QString& path);
    // The command line's --disk-usage and --one-file-system: they turn the
    // View menu's items on for this run, over the settings, without storing.
    void OverrideViewSettings(bool diskUsage, bool oneFileSystem);
    // The command line's --exclude, --exclude-from and --exclude-caches: what
    // scans leave out for this run, over the settings, without storing.
    void OverrideExcludes(const QList<QByteArray>& patterns, bool caches);

private slots:
    void slotExcludedFolders();
    void slotEnterGathered();
    // The file tools (main_window_files.cpp).
    void slotLargestFiles();
    void slotFolderFiles();
    void slotFileTypes();
    void slotSaveScan();
    void slotSaveProgress();
    void slotSaveFinished();
    // The comparison with an earlier scan (main_window_changes.cpp).
    void slotComparisonChanged();
    void slotChanges();
    void slotCompareWithScan();
    void slotBaselineProgress();
    void slotBaselineRead();
    void slotRememberScans(bool checked);
    void slotRememberedShown();

public:
    // Reads a saved scan (ncdu's JSON export) in the background, with the
    // spinner and Cancel, and shows it as if it had just been scanned.
    void ImportScan(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void slotBrowse();
    void slotFind();
    void slotCancel();
    void slotFinished();
    void slotTerminated();
    void slotUpdateStatus();
    void slotEnterInFolder(QString foldername);
    void slotOpenDirectory(QString foldername);
    void slotDeleteDirectory(QString foldername);
    void slotTrashDirectory(QString foldername);
    void slotRemovalStarted();
    void slotRemovalEnded();
    void slotFolderRemoved();
    void slotRemainderRescanStarted();
    void slotRescan();
    void slotRescanned();
    void slotBack();
    void slotCopyPath(QString foldername);
    void slotMenuLanguage(QAction* pAction);
    void slotMenuFile(QAction* pAction);
    void slotMenuHelp(QAction* pAction);
    void slotEmptyFolder();
    void slotScanFailed(const QString& reason);
    void slotUnreadableFolders();
    void slotDiskUsage(bool checked);
    void slotOpenScan();
    void slotImportFinished();
    void slotImportProgress();
    void slotOneFileSystem(bool checked);
    void Retranslate();
    void changeEvent(QEvent* event) override;

private:
    friend class MainWindowProbe; // tests reach the chart model and its refill

    void setupModel();
    void setupViews();
    void ReloadChart(FileSystemEntry const* entry);
    void TruncatePath(QString& path);
    void SetLabel(QLabel* label, QString& text);
    // What runs: the one thing that says which controls are on.
    enum class Activity { Idle, Scanning, Importing, Removing, Saving, Comparing };
    void setActivity(Activity now);
    // The chart writes its numbers as the interface language does, whatever
    // the system's locale.
    void applyLanguageLocale();
    // Shows `entry`'s chart with the current row on the sub-folder `cursorKey`
    // (null: the first row).
    void showEntry(FileSystemEntry* entry, const QString& cursorKey);
    // The status line at rest: the shown folder's path, and what the scan
    // could not read.
    void showFolderStatus();
    // Hands the stored excludes to the scan controller.
    void applyStoredExcludes();
    QString liveCountsText(const BuildStatus::Counts& counts);
    QList<FolderInfo> chartEntries(const FileSystemEntry* entry) const;
    void applySizeMode(SizeMode mode);
    void applyOneFileSystem(bool value);
    // Names the measure the sizes are in, for the chart's total.
    QString measureText();
    // What the user asked for could not be done, in a box of its own.
    void showNotice(const QString& text);
    QString fitForBox(const QString& text) const;
    // Says, once the rescan is shown, that the folder shown before it has gone.
    void tellGoneFolder();
    void giveChartFocus();
    // The names from the scanned root to the shown folder's sub-folder `foldername`.
    QVector<QString> pathTo(const QString& foldername) const;
    // Whether the folder of `entry` is still a folder on disk.
    static bool folderExists(const FileSystemEntry* entry);
    // Whether `path` (escaped as the tree's names are) is a folder on disk.
    static bool isFolder(const QString& path);
    // The folder a drop carries, its bytes escaped as the tree's names are;
    // empty when it carries no one folder or may not change the choice now.
    QString droppedFolder(const QMimeData* data) const;
    // Whether the shown tree came from a file: nothing on disk is touched for it.
    bool treeIsImported() const { return !importedFile.isEmpty(); }
    QString aboutText();
    // What a search of the shown folder's files starts from; false (with the
    // reason shown) when its folder cannot be reached.
    bool fileSearchRequest(bool ownFilesOnly, FileSearch::Request& request);
    void openLargestFiles(bool ownFilesOnly);
    void closeFileDialogs();
    // What scans leave out, for the scan and for its record.
    void setExcludes(const QList<QByteArray>& patterns, bool caches);
    void applyStoredRememberScans();
    // The status line's note on the shown folder's change since the earlier
    // scan, and the warning when that scan counted other entries; empty when
    // there is no comparison.
    QString changeNote() const;
    QString otherOptionsWarning() const;
    // The Total line's tooltip line on folders gone since the earlier scan.
    QString goneText() const;
    QString comparedDate() const;
    // Shows the chart of the folder at `path` (names from the scanned root).
    void goToFolder(const QVector<QString>& path);
    // After a walk that ended while its folder's record was shown: back to
    // where the user was in it, or the nearest folder above that is there.
    void keepPlaceFromRecord();

    Ui_MainWindow ui;
    Activity activity = Activity::Idle;
    // How many levels into "[[Other]]" the chart shows: 0, the folder itself.
    int otherDepth = 0;
    // Folder names from the scanned root down to the shown folder; empty: the root.
    QVector<QString> history;
    QStandardItemModel* model = nullptr; // owned by this window (Qt parent)
    PieView* pieView = nullptr;          // owned by the form's layout widget (Qt parent)
    QString currentFolder;               // absolute path of the shown folder
    // The folder Start scans. The folder button shows it with '&' doubled, so
    // its text is for display only.
    QString chosenFolder;
    InterfaceLanguage interfaceLanguage;
    QSettings settings;
    // What the chart's sizes measure; the tree holds both.
    SizeMode sizeMode = SizeMode::Apparent;

    FolderActions* folderActions = nullptr; // owned by this window (Qt parent)
    // The rescan under way follows a removal that did not finish: the chart
    // stays on the folder shown instead of going to the one rescanned.
    bool rescanKeepsPlace = false;
    // The shown folder the running rescan found gone; empty when it was there.
    QString goneFolder;

    // The saved scan being read, if any, and the one the chart shows.
    ImportThread* import = nullptr;       // owned by this window (Qt parent) while it reads
    QTimer* importTicker = nullptr;       // owned by this window (Qt parent)
    QString importedFile;                 // the shown tree's file; empty for a scan of this machine
    qint64 importedTime = -1;             // its scan's time, seconds since 1970
    quint64 importedWithoutDiskUsage = 0; // its entries with no disk usage recorded
    quint64 importedExcluded = 0;         // its entries its scan left out
    bool showingImport = false;           // the next tree Core reports is the one just read
    FileStamp importedStamp;              // the shown tree's file as it was read

    ScanSaver* saver = nullptr;           // owned by this window (Qt parent) while it saves
    QList<QPointer<QDialog>> fileDialogs; // the open file lists; each deletes itself on close
    // Compare With Scan: the export being read as the baseline.
    BaselineReader* baselineReader = nullptr; // owned by this window (Qt parent) while it reads
    ScanOptions recordOptions;                // what the next scan is recorded as made with
    QPointer<QDialog> changesDialog;          // the open list of changes; deletes itself on close
    bool placeFromRecord = false;             // the chart shows a remembered scan during a walk
    QVector<QString> placeInRecord;           // where the user was in it when the walk ended
};
