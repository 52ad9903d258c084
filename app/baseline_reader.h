#pragma once

#include "record_from_export.h"

#include <QString>
#include <QThread>

// Reads an export (ours, ncdu's, gdu's) into a baseline record on a thread
// of its own, for Compare With Scan; the window may stop it
// (requestInterruption). The result is read on the starting thread once
// finished() has come.
class BaselineReader : public QThread {
    Q_OBJECT
public:
    BaselineReader(QString path, QObject* parent);
    ~BaselineReader() override;

    QString Path() const { return path; }
    const RecordFromExport::Result& Result() const { return result; }

protected:
    void run() override;

private:
    const QString path;
    RecordFromExport::Result result;
};
