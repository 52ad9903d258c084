#pragma once

#include <QString>

class QFontMetrics;
class QScreen;

// Breaks every line of `text` wider than `width` (in `metrics`) after its
// last space or '/' that allows it, else between two characters: a long
// name shows whole, on as many lines as it needs.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

// For a label that wraps between words itself: breaks only the words (a long
// path, a long name) wider than `width`, as WrapToWidth does.
QString BreakLongWords(const QString& text, const QFontMetrics& metrics, int width);

// A tooltip's text for plain text such as a folder's name or path: shown as
// it is (never as markup), in lines no wider than `screen`. A line that is
// too wide breaks after its last space or '/' that allows it, else between
// two characters, so nothing is ever cut off.
QString ToolTipText(const QString& plain, const QScreen* screen);
