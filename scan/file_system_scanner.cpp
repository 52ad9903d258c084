#include "file_system_scanner.h"

#include "file_system_entry.h"
#include "folder_info.h"
#include "folder_listing.h"
#include "name_codec.h"

#include <cerrno>

QList<QFileInfo> AllFileScanner::GetFiles(const QDir& dir, const QString&) {
    return dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
}

QStringList AllFileScanner::GetDirs(const QDir& dir, const QString&) {
    return dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
}

IStrategyScanner::Listed IStrategyScanner::ListFolder(FolderVisit& visit, FolderListing& out) {
    out.Clear();
    const QDir dir = visit.node->GetDir();
    const QList<QFileInfo> files = GetFiles(dir, QString());
    if (visit.entered) visit.entered(visit.context);
    const QStringList names = GetDirs(dir, QString());
    // A listing that could be read holds "." at least; QDir gives nothing at
    // all for a folder it cannot open.
    if (names.isEmpty() && !dir.isReadable()) {
        visit.error = EACCES;
        return Listed::NotOpened;
    }
    // QDir leaves out entries whose names are not in the file system's
    // encoding (on Linux: bytes that are not UTF-8); NativeScanner lists those.
    for (const QFileInfo& info : files) {
        ++out.files;
        out.bytes = AddSizes(out.bytes, info.size());
    }
    // QFileInfo knows no blocks: here the allocated sum is the apparent one.
    out.allocated = out.bytes;
    for (const QString& name : names) {
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QByteArray raw = name_codec::Encode(name);
        out.AddName(raw.constData(), std::size_t(raw.size()));
    }
    if (visit.stop && visit.stop(visit.context)) return Listed::Stopped;
    return Listed::Done;
}

QList<QByteArray> IStrategyScanner::SkippedMountsBelow(const QByteArray&) const {
    return {};
}

QList<QByteArray> IStrategyScanner::OtherMountsBelow(const QByteArray&) const {
    return {};
}
