#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

// How one folder is listed. Stateless, so one object serves every node and thread.
class IStrategyScanner {
public:
    virtual ~IStrategyScanner() = default;
    // The folder's files; the text is unused and always empty.
    virtual QList<QFileInfo> GetFiles(const QDir& dir, const QString& text) = 0;
    // Names of the entries that count as folders ("." and ".." included where listed).
    virtual QStringList GetDirs(const QDir& dir, const QString& text) = 0;
};

// Portable listing through QDir: hidden entries count, symbolic links never do.
class AllFileScanner : public IStrategyScanner {
public:
    QList<QFileInfo> GetFiles(const QDir& dir, const QString& text) override;
    QStringList GetDirs(const QDir& dir, const QString& text) override;
};
