#pragma once

// Runs a piece of a test as a user without privileges, in a forked child,
// so that folders without permissions really cannot be read: root reads
// everything. The child reports back as text through a pipe.

#include <QByteArray>

#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unprivileged {

constexpr uid_t kNobody = 65534;

// Runs `body` in a forked child, as user 65534 when the test runs as root,
// and returns what it returned. A text starting with "S:" says why the child
// could not run it (the caller skips). The child never returns into the test
// framework.
inline QByteArray run(const std::function<QByteArray()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "S:no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QByteArray out;
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            out = "S:cannot switch to user 65534";
        else
            out = body();
        if (write(fds[1], out.constData(), size_t(out.size())) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    QByteArray out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out = "F:the child ended abnormally (status " + QByteArray::number(status) + ")";
    return out;
}

} // namespace unprivileged
