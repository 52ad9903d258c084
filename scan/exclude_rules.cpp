/*
 * Decides whether a walk leaves an entry out. The constructor sorts each pattern once: a
 * slash-free one becomes an exact name, a suffix or an fnmatch glob, and one with a slash becomes
 * a path anchored at the chosen folder. SetBase moves that anchor for a walk started lower down.
 * Excludes tries the cheap name tests first, path patterns only when given the relative path, and
 * the cache-tag check last.
 */
#include "exclude_rules.h"

#include <cstring>
#include <fnmatch.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A backslash counts as well, since fnmatch takes it as an escape.
bool hasWildcard(const QByteArray& p) {
    for (char c : p)
        if (c == '*' || c == '?' || c == '[' || c == '\\') return true;
    return false;
}

} // namespace

ExcludeRules::ExcludeRules(const QList<QByteArray>& given, bool caches) : caches(caches) {
    for (QByteArray p : given) {
        if (p.isEmpty()) continue;
        if (!p.contains('/')) {
            // For example "core" is exact, "*.tmp" becomes the suffix ".tmp", and "*.t?p" stays a
            // glob because its rest has a wildcard.
            if (!hasWildcard(p))
                exact.append(p);
            else if (p.startsWith('*') && !hasWildcard(p.mid(1)))
                suffixes.append(p.mid(1));
            else
                globs.append(p);
            continue;
        }
        // Anchored at the chosen folder, with or without a leading slash.
        while (p.startsWith('/'))
            p.remove(0, 1);
        while (p.endsWith('/'))
            p.chop(1);
        if (p.isEmpty()) continue;
        // components counts the parts, so "a/b/c" gives 3, for NeedsPathAt.
        paths.append({p, int(p.count('/')) + 1});
    }
}

void ExcludeRules::SetBase(const QByteArray& relative) {
    base = relative;
    baseComponents = relative.isEmpty() ? 0 : int(relative.count('/')) + 1;
}

bool ExcludeRules::NeedsPathAt(int depth) const {
    // A pattern of n parts matches only entries n parts below the chosen folder: with base "x" (1
    // component) at depth 0, only 2-part patterns need the path built.
    for (const PathPattern& p : paths)
        if (p.components == baseComponents + depth + 1) return true;
    return false;
}

bool ExcludeRules::Excludes(const char* name, std::size_t size, const QByteArray* relative,
                            bool folder, int dirFd) const {
    for (const QByteArray& e : exact)
        if (std::size_t(e.size()) == size && std::memcmp(e.constData(), name, size) == 0)
            return true;
    for (const QByteArray& s : suffixes)
        if (std::size_t(s.size()) <= size &&
            std::memcmp(s.constData(), name + size - std::size_t(s.size()),
                        std::size_t(s.size())) == 0)
            return true;
    for (const QByteArray& g : globs)
        if (fnmatch(g.constData(), name, 0) == 0) return true;
    if (relative && !paths.isEmpty()) {
        QByteArray path = base;
        if (!relative->isEmpty()) {
            if (!path.isEmpty()) path += '/';
            path += *relative;
        }
        // Joined with no empty parts, e.g. base "x", empty relative and name "n" give "x/n".
        if (!path.isEmpty()) path += '/';
        path.append(name, qsizetype(size));
        // With FNM_PATHNAME a "*" never matches across a slash.
        for (const PathPattern& p : paths)
            if (fnmatch(p.pattern.constData(), path.constData(), FNM_PATHNAME) == 0) return true;
    }
    return folder && caches && IsCacheFolder(dirFd, name);
}

bool ExcludeRules::IsCacheFolder(int dirFd, const char* name) {
#ifdef Q_OS_UNIX
    // The Cache Directory Tagging signature: the first 43 bytes of the file.
    static const char kSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";
    const QByteArray tag = QByteArray(name) + "/CACHEDIR.TAG";
    // O_NOFOLLOW keeps a linked tag from counting, and O_NONBLOCK keeps a pipe of that name from
    // blocking the open.
    const int fd = openat(dirFd, tag.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[sizeof kSignature - 1];
    std::size_t got = 0;
    // A read may return fewer bytes, so this loops until the signature's length, end of file or an
    // error.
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
