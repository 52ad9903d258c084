#pragma once

// Runs a piece of a test as a user without privileges, in a child process,
// so that folders without permissions really cannot be read: root reads
// everything. The child reports back as text.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <grp.h>
#include <unistd.h>

namespace unprivileged {

constexpr uid_t kNobody = 65534;

// The first argument by which a test program is told to run one case as a
// child (see runSelf).
constexpr char kChildFlag[] = "--unprivileged-case";

// Runs this test program again with kChildFlag and `args`, as user 65534
// (switched between fork and exec) when the test runs as root, and returns
// what it wrote to its standard output. The program is started afresh
// rather than forked, since the test process has threads (Qt's own, a
// finished scan's) and a forked copy of it could not safely start more. A
// text starting with "S:" says why the child could not run (the caller
// skips), one starting with "F:" that it failed.
inline QByteArray runSelf(const QStringList& args) {
    constexpr int kNoSwitch = 3;
    QProcess child;
    const bool root = geteuid() == 0;
    child.setChildProcessModifier([root] {
        if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(kNoSwitch);
    });
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QString::fromLatin1(kChildFlag)} + args);
    if (!child.waitForFinished(60000)) return "F:the child did not end";
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kNoSwitch)
        return "S:cannot switch to user 65534";
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return "F:the child failed: " + child.readAllStandardError();
    return child.readAllStandardOutput();
}

} // namespace unprivileged
