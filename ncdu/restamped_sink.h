#pragma once

#include "ncdu_item.h"

#include <QByteArray>

// Hands an export on under another program's name and version, with the time
// of the scan it was made from: what a conversion writes is this program's
// output, about that scan.
class RestampedSink : public NcduSink {
public:
    RestampedSink(NcduSink& next, QByteArray name, QByteArray version) // next not owned
        : next(next), name(std::move(name)), version(std::move(version)) {}
    void Begin(QByteArrayView, QByteArrayView, qint64 timestamp) override {
        next.Begin(name, version, timestamp);
    }
    void OpenFolder(const NcduItem& info) override { next.OpenFolder(info); }
    void Item(const NcduItem& item) override { next.Item(item); }
    void CloseFolder() override { next.CloseFolder(); }
    bool Failed() const override { return next.Failed(); }

private:
    NcduSink& next;
    const QByteArray name;
    const QByteArray version;
};
