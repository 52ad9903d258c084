#include "build_status.h"

void BuildStatus::SetStatusText(QString text) {
    if (!mutex.tryLock()) return;
    statusText = std::move(text);
    mutex.unlock();
}

QString BuildStatus::GetStatusText() {
    QString result;
    if (!mutex.tryLock()) return result;
    result = statusText;
    mutex.unlock();
    return result;
}
