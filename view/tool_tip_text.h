#pragma once

#include <QString>

class QScreen;

// A tooltip's text for plain text such as a folder's name or path: shown as
// it is (never as markup), in lines no wider than `screen`. A line that is
// too wide breaks after its last space or '/' that allows it, else between
// two characters, so nothing is ever cut off.
QString ToolTipText(const QString& plain, const QScreen* screen);
