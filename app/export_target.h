#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Where an export goes, so that no run ever destroys a file. A regular file,
// or a name not taken yet, is written through a new file made beside it
// (O_EXCL, with the mode of the file it replaces, else the umask's) and
// renamed over it only when the export is whole; a symbolic link is followed
// once, so the file it points to is replaced and the link stays. Anything
// else ("-" for standard output, a pipe, a device) is written directly.
//
// The new file is removed on a failure, when the object goes, and when
// SIGINT or SIGTERM ends the process (exit code 130).
class ExportTarget {
public:
    explicit ExportTarget(const QByteArray& argument);
    ~ExportTarget();
    ExportTarget(const ExportTarget&) = delete;
    ExportTarget& operator=(const ExportTarget&) = delete;

    // Whether what the output names now is the file `input` describes
    // (the same device and inode, whatever the links on the way).
    bool Overwrites(const struct stat& input) const;

    // Makes the new file (or opens the output); false with OpenError().
    bool Open();
    int Fd() const { return fd; }

    // Closes the output and puts the new file in place; 0, else the errno of
    // the step that failed (the new file is then removed).
    int Commit();
    // Closes the output and removes the new file.
    void Abandon();

    // The output as the user named it, for messages.
    QString Name() const;
    int OpenError() const { return openError; }

private:
    void resolve();

    QByteArray argument; // as given
    QByteArray target;   // the file to replace, links followed
    QByteArray temp;     // the new file beside it; empty when written directly
    bool toStandardOutput = false;
    bool targetExists = false;
    struct stat targetStat = {};
    int fd = -1;
    int openError = 0;
};
