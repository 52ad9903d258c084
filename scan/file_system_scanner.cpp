#include "file_system_scanner.h"

QList<QFileInfo> AllFileScanner::GetFiles(const QDir& dir, const QString&) {
    return dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
}

QStringList AllFileScanner::GetDirs(const QDir& dir, const QString&) {
    return dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
}
