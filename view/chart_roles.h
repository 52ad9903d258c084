#pragma once

// What a chart row stands for, carried as data of the row's label cell
// (column 0) so that the chart never has to guess it from the text it shows.
// The window sets the roles where it builds the rows; the view and the window
// decide from Kind and Key alone which rows can be entered, opened or deleted.
//
// Every row's label cell holds:
//   ChartRoles::Kind  int    a ChartRowKind
//   ChartRoles::Key   QString for a Folder row, the exact name under which
//                      the shown folder's entry finds the child
//                      (FileSystemEntry::GetSubFolder); absent otherwise.
// and what the row's tooltip and screen-reader text count:
//   ChartRoles::Files       uint  files the row stands for, at any depth
//   ChartRoles::Folders     uint  folders the row stands for: those below a
//                           folder row; for the gathered row, its folders and
//                           all below them
//   ChartRoles::Unreadable  uint  of those folders (a folder row's own
//                           included), the ones the scan could not read
//   ChartRoles::Removed     bool  a folder row whose folder was removed
// and, when the chart is compared with an earlier scan:
//   ChartRoles::Before      qlonglong  the row's size in that scan
//   ChartRoles::New         bool  the row's folders were not in that scan

#include <QModelIndex>
#include <QString>
#include <QVariant>
#include <Qt>

enum class ChartRowKind {
    None = 0,        // a row nobody marked: treated as no folder
    Folder,          // one sub-folder of the shown folder
    FilesInFolder,   // the files lying directly in the shown folder
    GatheredFolders, // the small sub-folders gathered into one row
};

namespace ChartRoles {
constexpr int Kind = Qt::UserRole;
constexpr int Key = Qt::UserRole + 1;
// Qt::UserRole + 2 is PieView::HoldsUnreadableRole.
constexpr int Files = Qt::UserRole + 3;
constexpr int Folders = Qt::UserRole + 4;
constexpr int Unreadable = Qt::UserRole + 5;
// bool: the folder behind the row has been removed (drawn grey): it keeps its
// place and size, but nothing acts on it any more.
constexpr int Removed = Qt::UserRole + 6;
constexpr int Before = Qt::UserRole + 7;
constexpr int New = Qt::UserRole + 8;
} // namespace ChartRoles

// The kind of the row of any cell (either column).
inline ChartRowKind chartRowKind(const QModelIndex& cell) {
    if (!cell.isValid()) return ChartRowKind::None;
    return static_cast<ChartRowKind>(cell.siblingAtColumn(0).data(ChartRoles::Kind).toInt());
}

// The folder key of the row of any cell; a null string for every row that is
// not a folder.
inline QString chartFolderKey(const QModelIndex& cell) {
    if (chartRowKind(cell) != ChartRowKind::Folder) return QString();
    return cell.siblingAtColumn(0).data(ChartRoles::Key).toString();
}

// Whether the row of any cell stands for a folder that has been removed.
inline bool chartRowRemoved(const QModelIndex& cell) {
    return cell.isValid() && cell.siblingAtColumn(0).data(ChartRoles::Removed).toBool();
}

// The key of a folder row that actions may still be asked for: a null string
// for rows that are no folder and for removed folders.
inline QString chartActionKey(const QModelIndex& cell) {
    return chartRowRemoved(cell) ? QString() : chartFolderKey(cell);
}
