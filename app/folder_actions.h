#pragma once

#include "folder_reach.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

class BackgroundRemoval;
class QProgressDialog;
class QTimer;
class QWidget;

// What the chart's row menu does to a folder on disk: Open, Move to Trash,
// Delete (on a thread of its own, with its progress) and Copy Path. A folder
// is named by its path of names from the scanned root (Core::GetEntry) and
// reached for the act through Core::ReachFolder or Core::ReachForRemoval, never
// by a path string. A removed folder stays in the tree, marked not valid.
class FolderActions : public QObject {
    Q_OBJECT
public:
    // `window` (not owned) is the Qt parent and the parent of every box.
    explicit FolderActions(QWidget* window);

    // Each does nothing for a folder already removed, or one not in the tree.
    void Open(const QVector<QString>& path);
    void CopyPath(const QVector<QString>& path);
    // No question first: the trash gives the folder back.
    void MoveToTrash(const QVector<QString>& path);
    // Asks first, then starts the removal; RemovalStarted() and
    // RemovalEnded() frame it. Not while a removal runs.
    void Delete(const QVector<QString>& path);

    bool IsRemoving() const;
    // Stops a running removal between two entries and waits for it; no end is
    // reported.
    void StopAndWait();

signals:
    // A folder of the shown tree has been marked removed: the chart redraws.
    void FolderRemoved();
    void RemovalStarted();
    // The removal ended; when it left part of the folder, its rescan has
    // started (RemainderRescanStarted) before any error box shows.
    void RemovalEnded();
    void RemainderRescanStarted();

private slots:
    void slotRemovalProgress();
    void slotRemovalFinished();

private:
    void startRemoval(const QVector<QString>& path, unsigned files, FolderReach reach);
    void showError(const QString& title, const QString& text);

    QWidget* window;                            // not owned: the Qt parent
    BackgroundRemoval* removal = nullptr;       // owned by this object (Qt parent)
    QTimer* removalTicker = nullptr;            // owned by this object (Qt parent)
    QProgressDialog* removalProgress = nullptr; // owned by the window (Qt parent) while one runs

    // The removal under way.
    QVector<QString> removalPath; // folder names from the root to the folder
    QString removalName;
    QByteArray removalParentPath; // where the folder lay, reached from the scanned root
    unsigned removalTotal = 0;    // files the scan counted below it
    QElapsedTimer removalClock;
};
