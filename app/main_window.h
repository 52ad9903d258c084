#pragma once

#include "ui_main_window.h"

#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QString>
#include <QTranslator>
#include <QVector>

class FileSystemEntry;
class PieView;
class QAction;
class QEvent;
class QLabel;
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
    void slotBack();
    void slotMenuLanguage(QAction* pAction);
    void slotMenuFile(QAction* pAction);
    void slotMenuHelp(QAction* pAction);
    void slotEmptyFolder();
    void slotUnreadableFolders();
    void Retranslate();
    void changeEvent(QEvent* event) override;

private:
    friend class MainWindowProbe; // tests reach the chart model and its refill

    void setupModel();
    void setupViews();
    void ReloadChart(FileSystemEntry const* entry);
    void TruncatePath(QString& path);
    void SetLabel(QLabel* label, QString& text);
    void setIdleControls();
    void showEntry(FileSystemEntry* entry);
    // The status line at rest: the shown folder's path, and what the scan
    // could not read.
    void showFolderStatus();
    // Removes the folder at `nativePath` from disk; true when it failed (the
    // user has been told).
    bool RemoveFolder(const QByteArray& nativePath);
    QString AboutText();

    Ui_MainWindow ui;
    // Folder names from the scanned root down to the shown folder; empty: the root.
    QVector<QString> history;
    QStandardItemModel* model = nullptr; // owned by this window (Qt parent)
    PieView* pieView = nullptr;          // owned by the form's layout widget (Qt parent)
    QString currentFolder;               // absolute path of the shown folder
    // The folder Start scans. The folder button shows it with '&' doubled, so
    // its text is for display only.
    QString chosenFolder;
    QTranslator translator; // Qt parent: the application, which outlives the window
    // The English catalogue, which only gives English plural forms ("1 folder"),
    // always installed beneath the chosen one. Qt parent: the application.
    QTranslator englishForms;
    QSettings settings;
};
