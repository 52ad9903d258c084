#pragma once

#include <QString>

// Where the program finds the files it reads from disk. The working directory
// (catalogues, style sheet) and the program's own folder (help pages) come
// first, as they always have; then the program's own folder for catalogues
// and style sheet too, so that a built program started from elsewhere finds
// them; an installed program, as a menu entry starts it, falls back to the
// data folder its install filled.
namespace DataFiles {

// The install's data folder for a program in `programDir`,
// e.g. /usr/share/vendrial for /usr/bin.
QString dataDirOf(const QString& programDir);

// `name` itself (resolved against the working directory) when it exists there,
// else `programDir`/`name`, else the data folder's (dataDirOf(programDir)),
// else `name` unchanged, so that a missing file fails just as before.
QString locateIn(const QString& name, const QString& programDir);

// A help page given as "/Help/Help.htm": below `programDir` first, then below
// its data folder; the former path when neither has it.
QString helpPageIn(const QString& page, const QString& programDir);

// The same for this program: a catalogue or the style sheet, and a help page.
QString locate(const QString& name);
QString helpPage(const QString& page);

} // namespace DataFiles
