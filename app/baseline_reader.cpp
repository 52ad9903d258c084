/*
 * Opens the export on the reader thread and fills result from RecordFromExport::Read, which polls
 * the interruption flag; a file that will not open leaves only its error text in result.
 */
#include "baseline_reader.h"

#include <QFile>

BaselineReader::BaselineReader(QString path, QObject* parent)
    : QThread(parent), path(std::move(path)) {}

BaselineReader::~BaselineReader() {
    requestInterruption();
    wait();
}

void BaselineReader::run() {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return;
    }
    result = RecordFromExport::Read(file, [this] { return isInterruptionRequested(); });
}

#include "moc_baseline_reader.cpp"
