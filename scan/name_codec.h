#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Folder names on disk are bytes; the tree shows them as QString. UTF-8 names
// decode as usual. A byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC80..U+DCFF (the "surrogate escape" scheme), which valid UTF-8
// never produces, so two names that differ only in invalid bytes keep apart
// and the exact bytes can always be recovered.
namespace name_codec {

QString Decode(const char* bytes, qsizetype size);
// Inverse of Decode: escaped surrogates give their byte back, the rest is UTF-8.
QByteArray Encode(QStringView name);
// Compares two raw names in the order of their decoded QStrings, without
// decoding more than the character where they part.
int Compare(const char* a, qsizetype aSize, const char* b, qsizetype bSize);

} // namespace name_codec
