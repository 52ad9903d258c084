#pragma once

// The main window's form: every widget, layout, menu and action of the window,
// built on a QMainWindow by setupUi, with all texts (re)applied by retranslateUi.

class QAction;
class QCommandLinkButton;
class QGridLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

class Ui_MainWindow {
public:
    // All pointers are non-owning: the objects belong to the window's Qt tree.
    QAction* actionExit = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionHelp = nullptr;
    QAction* actionEnglish = nullptr;
    QAction* actionRussian = nullptr;
    QAction* actionExit_2 = nullptr;
    QWidget* centralwidget = nullptr;
    QWidget* layoutWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QCommandLinkButton* DirectoryLinkButton = nullptr;
    QWidget* mainWidget = nullptr;
    QLabel* currentPath = nullptr;
    QCommandLinkButton* CancelButton = nullptr;
    QCommandLinkButton* StartButton = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menuHelp = nullptr;
    QMenu* menuLanguage = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuView = nullptr;
    QAction* actionDiskUsage = nullptr;     // checkable
    QAction* actionOneFileSystem = nullptr; // checkable
    QAction* actionUnreadableFolders = nullptr;
    QAction* actionExcludedFolders = nullptr;
    QAction* actionOpenScan = nullptr;
    QAction* actionSaveScan = nullptr;
    QAction* actionLargestFiles = nullptr;
    QAction* actionFileTypes = nullptr;
    QAction* actionChanges = nullptr;
    QAction* actionCompareWithScan = nullptr;
    QAction* actionRememberScans = nullptr; // checkable
    QAction* actionRescan = nullptr;

    void setupUi(QMainWindow* MainWindow);
    void retranslateUi(QMainWindow* MainWindow);
};
