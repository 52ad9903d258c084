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

// A QTemporaryDir template for big fixtures: in memory when the machine has a
// tmpfs for it. Quicker to make and remove, no load on a disk that others
// measure, and none of a disk's slow paths: ext4 skips inodes freed in the last
// minutes when it hands out new ones, so a tree made where another of the same
// size was just removed takes many times as long.
QString scratchTemplate();

} // namespace fixture
