#include "exclude_rules.h"

#include <cstring>
#include <fnmatch.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

ExcludeRules::ExcludeRules(const QList<QByteArray>& patterns, bool caches) : caches(caches) {
    for (QByteArray p : patterns) {
        if (p.isEmpty()) continue;
        if (!p.contains('/')) {
            names.append(p);
            continue;
        }
        // Anchored at the chosen folder, with or without a leading slash.
        while (p.startsWith('/'))
            p.remove(0, 1);
        while (p.endsWith('/'))
            p.chop(1);
        if (!p.isEmpty()) paths.append(p);
    }
}

bool ExcludeRules::Excludes(const char* name, const QByteArray& relative, bool folder,
                            int dirFd) const {
    for (const QByteArray& p : names)
        if (fnmatch(p.constData(), name, 0) == 0) return true;
    if (!paths.isEmpty()) {
        QByteArray path = base;
        if (!relative.isEmpty()) path += (path.isEmpty() ? "" : "/") + relative;
        path += (path.isEmpty() ? QByteArray() : QByteArray("/")) + name;
        for (const QByteArray& p : paths)
            if (fnmatch(p.constData(), path.constData(), FNM_PATHNAME) == 0) return true;
    }
    return folder && caches && IsCacheFolder(dirFd, name);
}

bool ExcludeRules::IsCacheFolder(int dirFd, const char* name) {
#ifdef Q_OS_UNIX
    // The Cache Directory Tagging signature: the first 43 bytes of the file.
    static const char kSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";
    const QByteArray tag = QByteArray(name) + "/CACHEDIR.TAG";
    const int fd = openat(dirFd, tag.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[sizeof kSignature - 1];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = read(fd, head + got, sizeof head - got);
        if (n <= 0) break;
        got += std::size_t(n);
    }
    close(fd);
    return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
#else
    Q_UNUSED(dirFd);
    Q_UNUSED(name);
    return false;
#endif
}
