/*
 * Builds the main window by hand, in the form a generated setupUi takes: a fixed 760 by 565
 * window, its actions, a grid, and the File, View and Help menus. The grid holds the folder
 * button, the chart placeholder, the status label and the Start and Cancel buttons. Visible text
 * is set apart in retranslateUi, called at the end of setupUi. Object names matter:
 * connectSlotsByName ties each window slot named on_<objectName>_<signal> to the object of that
 * name, so renaming an object silently drops its connection.
 */
#include "ui_main_window.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QSizePolicy>
#include <QWidget>

namespace {

constexpr int maxWidgetSize = 16777215; // QWIDGETSIZE_MAX

// The height-for-width flag is kept from the widget's own policy, as a
// generated form does.
void setPolicy(QWidget* widget, QSizePolicy::Policy h, QSizePolicy::Policy v) {
    // A stretch of 0 on both axes leaves the sharing of space to the size hints and policies.
    QSizePolicy policy(h, v);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

QFont menuFont() { // F1: the application's family at 12 points
    QFont font;
    font.setPointSize(12);
    return font;
}

// Italic 12-point Segoe UI for the folder button; a system without that family falls back to
// another.
QFont folderFont() { // F2
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI")});
    font.setPointSize(12);
    font.setItalic(true);
    font.setUnderline(false);
    return font;
}

QFont buttonFont() { // F3
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI")});
    font.setPointSize(12);
    return font;
}

// Parented to the window, which owns and deletes it. ownFont gives the action the 12-point menu
// font.
QAction* makeAction(QMainWindow* window, const char* name, bool ownFont) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    if (ownFont) action->setFont(menuFont());
    return action;
}

// Start and Cancel look alike: a fixed 100-pixel wide button whose glyph is a
// plain image from the working directory instead of the command-link arrow.
QCommandLinkButton* makeScanButton(QWidget* parent, const char* name, const QIcon& icon) {
    auto* button = new QCommandLinkButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    setPolicy(button, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The minimum and maximum widths are both 100, so the width is fixed while the height may grow
    // from 40.
    button->setMinimumSize(QSize(100, 40));
    button->setMaximumSize(QSize(100, maxWidgetSize));
    button->setFont(buttonFont());
    button->setAutoFillBackground(false);
    button->setIcon(icon);
    button->setAutoDefault(true);
    button->setDefault(true);
    return button;
}

} // namespace

void Ui_MainWindow::setupUi(QMainWindow* MainWindow) {
    if (MainWindow->objectName().isEmpty()) MainWindow->setObjectName(QStringLiteral("MainWindow"));
    // The minimum and maximum equal the starting size, so the window can't be resized, and the
    // fixed geometries below rely on that.
    MainWindow->resize(760, 565);
    setPolicy(MainWindow, QSizePolicy::Fixed, QSizePolicy::Fixed);
    MainWindow->setMinimumSize(QSize(760, 565));
    MainWindow->setMaximumSize(QSize(760, 565));
    MainWindow->setIconSize(QSize(64, 64));

    actionExit = makeAction(MainWindow, "actionExit", false);
    actionAbout = makeAction(MainWindow, "actionAbout", true);
    actionHelp = makeAction(MainWindow, "actionHelp", true);
    actionEnglish = makeAction(MainWindow, "actionEnglish", true);
    actionRussian = makeAction(MainWindow, "actionRussian", true);
    actionExit_2 = makeAction(MainWindow, "actionExit_2", true);
    actionOpenScan = makeAction(MainWindow, "actionOpenScan", true);
    actionSaveScan = makeAction(MainWindow, "actionSaveScan", true);
    actionSaveScan->setEnabled(false); // until there is a tree
    actionLargestFiles = makeAction(MainWindow, "actionLargestFiles", true);
    // Ctrl+L opens the list, and the shortcut is live because the action is added to the View menu
    // below.
    actionLargestFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    actionLargestFiles->setEnabled(false);
    actionFileTypes = makeAction(MainWindow, "actionFileTypes", true);
    actionFileTypes->setEnabled(false);
    actionChanges = makeAction(MainWindow, "actionChanges", true);
    actionChanges->setEnabled(false); // until a scan is compared with an earlier one
    actionCompareWithScan = makeAction(MainWindow, "actionCompareWithScan", true);
    actionCompareWithScan->setEnabled(false);
    actionRememberScans = makeAction(MainWindow, "actionRememberScans", true);
    actionRememberScans->setCheckable(true);
    actionDiskUsage = makeAction(MainWindow, "actionDiskUsage", true);
    actionDiskUsage->setCheckable(true);
    actionOneFileSystem = makeAction(MainWindow, "actionOneFileSystem", true);
    actionOneFileSystem->setCheckable(true);
    actionUnreadableFolders = makeAction(MainWindow, "actionUnreadableFolders", true);
    actionUnreadableFolders->setEnabled(false); // until a scan finds some
    actionRescan = makeAction(MainWindow, "actionRescan", true);
    actionExcludedFolders = makeAction(MainWindow, "actionExcludedFolders", true);
    actionRescan->setShortcut(QKeySequence(Qt::Key_F5));
    actionRescan->setEnabled(false); // until there is a tree

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    setPolicy(centralwidget, QSizePolicy::Preferred, QSizePolicy::Preferred);

    // The grid lives in a child widget placed at a fixed rectangle, rather than being set as the
    // central widget's layout, so it keeps its size whatever the window does. This holds because
    // the window is fixed.
    layoutWidget = new QWidget(centralwidget);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(QRect(10, 10, 741, 521));

    // The cells are as follows. Row 0 has the folder button over columns 0 to 2 and Start in
    // column 3. Row 1 has the chart area across all four columns. Row 2 has the status label over
    // columns 0 to 2 and Cancel in column 3.
    gridLayout = new QGridLayout(layoutWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSizeConstraint(QLayout::SetDefaultConstraint);
    // With no margins, the grid fills the 741 by 521 rectangle edge to edge.
    gridLayout->setContentsMargins(0, 0, 0, 0);

    DirectoryLinkButton = new QCommandLinkButton(layoutWidget);
    DirectoryLinkButton->setObjectName(QStringLiteral("DirectoryLinkButton"));
    setPolicy(DirectoryLinkButton, QSizePolicy::Expanding, QSizePolicy::Fixed);
    // At least 500 pixels wide and fixed in height, while Expanding lets it take the spare width
    // of its columns.
    DirectoryLinkButton->setMinimumSize(QSize(500, 40));
    DirectoryLinkButton->setFont(folderFont());
    DirectoryLinkButton->setText(QString());
    DirectoryLinkButton->setAutoDefault(false);
    DirectoryLinkButton->setDefault(false);
    gridLayout->addWidget(DirectoryLinkButton, 0, 0, 1, 3);

    // Placeholder for the chart area; the chart view later covers the same cell.
    mainWidget = new QWidget(layoutWidget);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    setPolicy(mainWidget, QSizePolicy::Expanding, QSizePolicy::Preferred);
    mainWidget->setMinimumSize(QSize(740, 410));
    gridLayout->addWidget(mainWidget, 1, 0, 1, 4);

    currentPath = new QLabel(layoutWidget);
    currentPath->setObjectName(QStringLiteral("currentPath"));
    setPolicy(currentPath, QSizePolicy::Expanding, QSizePolicy::Preferred);
    currentPath->setMinimumSize(QSize(740, 40));
    currentPath->setFont(menuFont());
    currentPath->setText(QString());
    gridLayout->addWidget(currentPath, 2, 0, 1, 3);

    // One icon object serves both buttons.
    QIcon icon;
    icon.addFile(QStringLiteral("../resources/images/empty.jpg"), QSize(), QIcon::Normal,
                 QIcon::Off);
    // Cancel is made before Start, so by default it comes first in the tab order, although it sits
    // below Start.
    CancelButton = makeScanButton(layoutWidget, "CancelButton", icon);
    gridLayout->addWidget(CancelButton, 2, 3, 1, 1);
    StartButton = makeScanButton(layoutWidget, "StartButton", icon);
    gridLayout->addWidget(StartButton, 0, 3, 1, 1);

    MainWindow->setCentralWidget(centralwidget);

    menubar = new QMenuBar(MainWindow);
    menubar->setObjectName(QStringLiteral("menubar"));
    // Spans the window's full width and is 30 pixels high, matching its minimum height.
    menubar->setGeometry(QRect(0, 0, 760, 30));
    menubar->setMinimumSize(QSize(0, 30));
    menubar->setFont(menuFont());
    // Menus open downward from the bar.
    menubar->setDefaultUp(false);
    menuHelp = new QMenu(menubar);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    menuHelp->setMinimumSize(QSize(0, 0));
    menuHelp->setFont(menuFont());
    // A child of the Help menu, added into it below as a submenu.
    menuLanguage = new QMenu(menuHelp);
    menuLanguage->setObjectName(QStringLiteral("menuLanguage"));
    menuFile = new QMenu(menubar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuFile->setMinimumSize(QSize(0, 0));
    menuFile->setFont(menuFont());
    menuView = new QMenu(menubar);
    menuView->setObjectName(QStringLiteral("menuView"));
    menuView->setMinimumSize(QSize(0, 0));
    menuView->setFont(menuFont());
    MainWindow->setMenuBar(menubar);

    // The bar order is File, View, Help, whatever order the menus were made in.
    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuView->menuAction());
    menubar->addAction(menuHelp->menuAction());
    menuHelp->addAction(actionHelp);
    menuHelp->addAction(menuLanguage->menuAction());
    menuHelp->addAction(actionAbout);
    menuLanguage->addAction(actionEnglish);
    menuLanguage->addAction(actionRussian);
    menuFile->addAction(actionOpenScan);
    menuFile->addAction(actionSaveScan);
    menuFile->addAction(actionCompareWithScan);
    menuFile->addSeparator();
    menuFile->addAction(actionExit_2);
    // The View menu's groups, split by separators, are: Rescan; the two checkable settings; four
    // entries that end in ...; then Excluded Folders and Remember Scans.
    menuView->addAction(actionRescan);
    menuView->addSeparator();
    menuView->addAction(actionDiskUsage);
    menuView->addAction(actionOneFileSystem);
    menuView->addSeparator();
    menuView->addAction(actionUnreadableFolders);
    menuView->addAction(actionLargestFiles);
    menuView->addAction(actionFileTypes);
    menuView->addAction(actionChanges);
    menuView->addSeparator();
    menuView->addAction(actionExcludedFolders);
    menuView->addAction(actionRememberScans);

    // Texts are set first, then slots are connected by object name, which is why every widget and
    // action above is given one.
    retranslateUi(MainWindow);
    QMetaObject::connectSlotsByName(MainWindow);
}

void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow) {
    // Each string goes through translate with the MainWindow context, so translations must be
    // keyed under that context.
    MainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "Vendrial"));
    actionExit->setText(QCoreApplication::translate("MainWindow", "Exit"));
    actionAbout->setText(QCoreApplication::translate("MainWindow", "About"));
    actionHelp->setText(QCoreApplication::translate("MainWindow", "Help..."));
    actionEnglish->setText(QCoreApplication::translate("MainWindow", "English"));
    // The language is named in itself, so a reader finds it whichever language is in use.
    actionRussian->setText(QCoreApplication::translate("MainWindow", "Русский"));
    actionExit_2->setText(QCoreApplication::translate("MainWindow", "Exit"));
    // The & marks the Alt mnemonic letter; within the File menu, O, S and C are each used once.
    actionOpenScan->setText(QCoreApplication::translate("MainWindow", "&Open Scan..."));
    actionSaveScan->setText(QCoreApplication::translate("MainWindow", "&Save Scan As..."));
    actionLargestFiles->setText(QCoreApplication::translate("MainWindow", "&Largest Files..."));
    actionFileTypes->setText(QCoreApplication::translate("MainWindow", "File &Types..."));
    actionChanges->setText(QCoreApplication::translate("MainWindow", "&Changes..."));
    actionCompareWithScan->setText(
        QCoreApplication::translate("MainWindow", "&Compare With Scan..."));
    actionRememberScans->setText(QCoreApplication::translate("MainWindow", "Re&member Scans"));
    // The folder button carries no description line.
    DirectoryLinkButton->setDescription(QString());
    CancelButton->setText(QCoreApplication::translate("MainWindow", "Cancel"));
    StartButton->setText(QCoreApplication::translate("MainWindow", "Start"));
    menuHelp->setTitle(QCoreApplication::translate("MainWindow", "Help"));
    menuLanguage->setTitle(QCoreApplication::translate("MainWindow", "Language"));
    menuFile->setTitle(QCoreApplication::translate("MainWindow", "File"));
    menuView->setTitle(QCoreApplication::translate("MainWindow", "&View"));
    // The View menu's mnemonics R, D, O, U, L, T, C, E and M all differ, so each Alt letter picks
    // one entry; a new entry needs a free letter.
    actionDiskUsage->setText(QCoreApplication::translate("MainWindow", "&Disk Usage (Allocated)"));
    actionOneFileSystem->setText(QCoreApplication::translate("MainWindow", "&One File System"));
    actionUnreadableFolders->setText(
        QCoreApplication::translate("MainWindow", "&Unreadable Folders..."));
    actionRescan->setText(QCoreApplication::translate("MainWindow", "&Rescan"));
    actionExcludedFolders->setText(
        QCoreApplication::translate("MainWindow", "&Excluded Folders..."));
}
