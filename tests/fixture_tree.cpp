/*
 * Turns the compact entry strings of make() into folders, symbolic links and sized files below a
 * root, and picks where scratch trees go: /dev/shm when it is a writable folder, else the system
 * temporary folder.
 */
#include "fixture_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace fixture {

void make(const QString& root, std::initializer_list<const char*> entries) {
    for (const char* raw : entries) {
        const QString e = QString::fromUtf8(raw);
        // The trailing slash is tested before "->", so an entry ending in '/' is always made as a
        // folder.
        if (e.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(root + QLatin1Char('/') + e);
        } else if (e.contains(QLatin1String("->"))) {
            const QStringList parts = e.split(QLatin1String("->"));
            const QString link = root + QLatin1Char('/') + parts[0];
            QDir().mkpath(QFileInfo(link).path());
            // The target is stored as written, so a relative one resolves from the link's own
            // folder, not from `root`.
            QFile::link(parts[1], link);
        } else {
            const QStringList parts = e.split(QLatin1Char('='));
            const QString path = root + QLatin1Char('/') + parts[0];
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // Without "=", value(1) is empty and gives 0, so "a/f" makes an empty file.
            f.resize(parts.value(1).toLongLong());
        }
    }
}

QString scratchTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/vendrial-test-XXXXXX");
}

} // namespace fixture
