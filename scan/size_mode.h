#pragma once

#include <QtGlobal>

// Which of a folder's two byte sums a view shows. A tree always holds both, so
// a view switches between them without a new scan.
enum class SizeMode : quint8 {
    // Bytes the files report (their length), every hard link counted: the default.
    Apparent,
    // Blocks allocated on disk, as du counts them: each inode once per scan,
    // folders', links' and special files' own blocks included.
    Allocated,
};
