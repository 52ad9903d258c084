/*
 * Decides where the program reads its catalogues, style sheet and help pages from. Each lookup
 * tries its places in a fixed order and returns the first that exists. When none exists it returns
 * the first candidate, so a missing file fails as it would without the lookup. locate and helpPage
 * apply the In variants to the running program's folder.
 */
#include "data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef VENDRIAL_DATA_FROM_BINDIR
// Relative to the program's folder; a build can define it beforehand to point elsewhere.
#define VENDRIAL_DATA_FROM_BINDIR "../share/vendrial"
#endif

namespace DataFiles {

QString dataDirOf(const QString& programDir) {
    // cleanPath folds the "..", e.g. /usr/bin + "/../share/vendrial" gives /usr/share/vendrial.
    return QDir::cleanPath(programDir + QLatin1Char('/') +
                           QStringLiteral(VENDRIAL_DATA_FROM_BINDIR));
}

QString locateIn(const QString& name, const QString& programDir) {
    if (QFileInfo::exists(name)) return name;
    for (const QString& dir : {programDir, dataDirOf(programDir)}) {
        const QString candidate = QDir(dir).filePath(name);
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return name;
}

QString helpPageIn(const QString& page, const QString& programDir) {
    // `page` begins with a slash, so plain joining gives programDir/Help/Help.htm with no doubled
    // separator.
    const QString beside = programDir + page;
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = dataDirOf(programDir) + page;
    return QFileInfo::exists(installed) ? installed : beside;
}

QString locate(const QString& name) {
    return locateIn(name, QCoreApplication::applicationDirPath());
}

QString helpPage(const QString& page) {
    return helpPageIn(page, QCoreApplication::applicationDirPath());
}

} // namespace DataFiles
