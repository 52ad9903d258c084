#pragma once

// Builds small folder trees in a temporary folder from a compact description.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace fixture {

// "a/b/"         a folder
// "a/f=10"       a file of 10 bytes (parents made as needed)
// "a/l->target"  a symbolic link to target (relative to the link's folder)
void make(const QString& root, std::initializer_list<const char*> entries);

} // namespace fixture
