/*
 * Keeps finished scans as record files in one folder, and lists, loads and prunes them. Remember
 * writes a record to a uniquely named temporary file, syncs it, renames it to KEY-MSECS-TAG.vscan
 * and syncs the folder, then calls trim for the root's key. named() parses every record file name
 * into a Named entry, sorted oldest first; trim, Records and Latest all build on that listing.
 * Each call reads the folder afresh, so the store holds no state beyond the folder and its two
 * limits.
 */
#include "record_store.h"

#include "file_system_entry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Only names with this suffix are listed as records. Temporaries are named .tmp-KEY-TAG with no
// suffix, so a half-written file never shows up in a listing.
const QLatin1String kSuffix(".vscan");
const QLatin1String kTemporaryPrefix(".tmp-");

QString storeText(const char* text) {
    return QCoreApplication::translate("RecordStore", text);
}

// A folder's records share the start of their names.
QString keyOf(const QByteArray& rootPath) {
    // The first 16 hex digits of the SHA-1 of the path bytes. named() accepts only 16-character
    // keys, and since two paths can share a key, Records compares each header's full path.
    return QString::fromLatin1(
        QCryptographicHash::hash(rootPath, QCryptographicHash::Sha1).toHex().left(16));
}

QString randomTag() {
    // 64 random bits in lowercase hex without leading zeros, so its length varies. It keeps apart
    // two names made for the same key in the same millisecond.
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// A record file as its name tells it: KEY-MSECS-TAG.vscan.
struct RecordStore::Named {
    QString file;
    QString key;
    qint64 msecs = 0;
    qint64 bytes = 0;
};

// perFolder is raised to at least 1, so the count limit alone never removes the record just
// written; maxBytes is taken as given.
RecordStore::RecordStore(QString folder, int perFolder, qint64 maxBytes)
    : folder(std::move(folder)), perFolder(std::max(1, perFolder)), maxBytes(maxBytes) {}

QString RecordStore::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/scans");
}

// Skips any file whose base name does not split on '-' into exactly three parts, with a
// 16-character first part and a numeric second part. An example of a name that is kept:
// KEY-001700000000000-3f9a.vscan.
QList<RecordStore::Named> RecordStore::named() const {
    QList<Named> found;
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({QLatin1String("*") + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        const QStringList parts = info.completeBaseName().split(QLatin1Char('-'));
        bool ok = false;
        Named n;
        if (parts.size() != 3 || parts[0].size() != 16) continue;
        n.msecs = parts[1].toLongLong(&ok);
        if (!ok) continue;
        n.file = info.filePath();
        n.key = parts[0];
        n.bytes = info.size();
        found.append(n);
    }
    // Oldest first; the name settles equal dates.
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        return a.msecs != b.msecs ? a.msecs < b.msecs : a.file < b.file;
    });
    return found;
}

bool RecordStore::Remember(const FileSystemEntry& root, const ScanOptions& options,
                           const QDateTime& when, QString* error,
                           const std::function<bool()>& stop) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(storeText("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
    ScanRecord::Header header;
    header.rootPath = root.GetNativePath();
    // An invalid `when` falls back to now. The date is converted to UTC so that the msecs in the
    // file name match the header's.
    header.date = when.isValid() ? when.toUTC() : QDateTime::currentDateTimeUtc();
    header.options = options;
    header.source = ScanRecord::Source::Scan;
    const QString key = keyOf(header.rootPath);

    QString temporary;
    int fd = -1;
    // Up to 100 tries, each with a fresh tag. O_EXCL makes open fail with EEXIST rather than share
    // a name another writer holds; any other error ends the loop, and its errno is reported below.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary =
            folder + QLatin1Char('/') + kTemporaryPrefix + key + QLatin1Char('-') + randomTag();
        fd = ::open(QFile::encodeName(temporary).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(storeText("cannot write in %1: %2").arg(folder, systemError(errno)));
    int failure = 0;
    bool written = ScanRecord::Write(root, header, fd, stop, &failure);
    // The data is synced before the rename makes it visible. A close error counts only when the
    // write had succeeded, so an earlier failure's errno is kept.
    if (written && ::fsync(fd) != 0) {
        failure = errno;
        written = false;
    }
    if (::close(fd) != 0 && written) {
        failure = errno;
        written = false;
    }
    const QByteArray temporaryBytes = QFile::encodeName(temporary);
    // Write leaves failure at zero only when `stop` ended it, so a zero failure is reported as a
    // stop.
    if (!written) {
        ::unlink(temporaryBytes.constData());
        return fail(failure ? storeText("cannot write in %1: %2").arg(folder, systemError(failure))
                            : storeText("stopped"));
    }
    // The date is zero-padded to 15 digits, so 1700000000000 becomes 001700000000000. named()
    // parses the number back and sorts on it.
    const QString final =
        folder + QLatin1Char('/') + key + QLatin1Char('-') +
        QStringLiteral("%1").arg(header.date.toMSecsSinceEpoch(), 15, 10, QLatin1Char('0')) +
        QLatin1Char('-') + randomTag() + kSuffix;
    // errno is saved before unlink, which may change it.
    if (::rename(temporaryBytes.constData(), QFile::encodeName(final).constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporaryBytes.constData());
        return fail(storeText("cannot write in %1: %2").arg(folder, systemError(renameError)));
    }
    // The rename itself lasts only once the folder is synced.
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is not reported, because the record is already in
    // place.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // Nothing trim does changes the result: the record has been remembered either way.
    trim(key);
    return true;
}

// Drops a folder's records past the count, then the oldest of all past the
// bytes, and temporaries no write can still be using.
void RecordStore::trim(const QString& key) const {
    QList<Named> all = named();
    int kept = 0;
    // Walks newest to oldest, so the first perFolder records of this key are kept. Removed records
    // also leave the list, so the byte total below counts only what remains.
    for (qsizetype i = all.size(); i-- > 0;) {
        if (all[i].key != key) continue;
        if (++kept > perFolder) {
            QFile::remove(all[i].file);
            all.removeAt(i);
        }
    }
    qint64 total = 0;
    for (const Named& n : all)
        total += n.bytes;
    // Then removes records oldest first across all keys until the total fits. For example,
    // maxBytes 100 with files of 60, 30 and 40 bytes (130 in all) removes the 60-byte one and
    // stops at 70.
    for (qsizetype i = 0; i < all.size() && total > maxBytes; ++i) {
        QFile::remove(all[i].file);
        total -= all[i].bytes;
    }
    // Temporaries are judged by modification time; newer ones may belong to a write still running
    // in this or another process.
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleTemporarySecs);
    const QFileInfoList temporaries = QDir(folder).entryInfoList(
        {kTemporaryPrefix + QLatin1String("*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : temporaries)
        if (info.lastModified().toUTC() < staleBefore) QFile::remove(info.filePath());
}

QList<RecordStore::Entry> RecordStore::Records(const QByteArray& rootPath) const {
    const QString key = keyOf(rootPath);
    const QList<Named> all = named();
    QList<Entry> entries;
    // Walks from the end of the listing, so entries come newest first. Every file of the key is
    // opened to read its header.
    for (qsizetype i = all.size(); i-- > 0;) {
        if (all[i].key != key) continue;
        QFile file(all[i].file);
        Entry entry;
        if (!file.open(QIODevice::ReadOnly) || !ScanRecord::ReadHeader(file, entry.header))
            continue;
        if (entry.header.rootPath != rootPath) continue; // another folder with the same key
        entry.file = all[i].file;
        entry.bytes = all[i].bytes;
        entries.append(entry);
    }
    return entries;
}

// Every call reads the headers of all the key's records to return the newest readable one.
std::optional<RecordStore::Entry> RecordStore::Latest(const QByteArray& rootPath) const {
    const QList<Entry> entries = Records(rootPath);
    if (entries.isEmpty()) return std::nullopt;
    return entries.first();
}

bool RecordStore::Load(const Entry& entry, ScanRecord& record, QString* error) const {
    // The listed file may have been trimmed since it was listed; that shows here as an open error.
    QFile file(entry.file);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    return record.Read(file, error);
}
