#pragma once

#include "ncdu_item.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;

// Reads ncdu's JSON export format (major version 1, any minor version:
// ncdu's 1.0 to 1.2 and gdu's) as a stream and hands each entry to a sink,
// keeping only the open folders' entry names in memory. Strings are taken as
// raw bytes (names need not be UTF-8). Unknown fields are skipped, whatever
// their nesting, without recursion.
//
// Checked, each as an error at the offending byte: the JSON syntax and the
// format's shape, escapes, numbers (sizes and counts are whole numbers below
// 2^63), names (not empty, not "." or "..", no "/" or NUL, not twice in one
// folder), string length, and the end of the file. The sink may have taken
// entries before an error is found: on an error, drop what it built.
class NcduParser {
public:
    // Longest string accepted, a name or any other: a path is at most a few KiB.
    static constexpr qsizetype kMaxString = 65535;

    explicit NcduParser(NcduSink& sink); // not owned
    ~NcduParser();
    NcduParser(const NcduParser&) = delete;
    NcduParser& operator=(const NcduParser&) = delete;

    // Asked between blocks of input; true ends the reading (Cancelled()).
    void SetStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }
    // With `keep`, an entry's members that no field of NcduItem stands for
    // reach the sink as their JSON text (NcduItem::extra), so that a
    // conversion loses nothing; off by default, since the window needs none.
    void SetKeepUnknown(bool keep) { keepUnknown = keep; }
    // Called between blocks of input with the bytes read so far.
    void SetProgress(std::function<void(qint64)> progress) { onProgress = std::move(progress); }

    // Reads the whole export; false on an error, a read failure or a stop.
    bool Read(QIODevice& input);

    bool Cancelled() const { return cancelled; }
    // "byte N: what is wrong" after a failed Read.
    QString Error() const;

private:
    struct Impl;
    NcduSink& sink;
    std::function<bool()> stopCheck;
    std::function<void(qint64)> onProgress;
    bool keepUnknown = false;
    bool cancelled = false;
    QString errorText;
    qint64 errorOffset = -1;
};
