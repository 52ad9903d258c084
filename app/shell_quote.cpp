#include "shell_quote.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// Bytes of the valid UTF-8 sequence that starts at `at`; 0 when none does.
qsizetype utf8Length(const QByteArray& bytes, qsizetype at) {
    const auto lead = static_cast<unsigned char>(bytes.at(at));
    const qsizetype length = lead < 0x80   ? 1
                             : lead < 0xc2 ? 0
                             : lead < 0xe0 ? 2
                             : lead < 0xf0 ? 3
                             : lead < 0xf5 ? 4
                                           : 0;
    if (length == 0 || at + length > bytes.size()) return 0;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes.mid(at, length));
    return decoder.hasError() ? 0 : length;
}

} // namespace

QString ShellQuoted(const QByteArray& path) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString plain = decoder(path);
    const bool hasControl = std::any_of(path.cbegin(), path.cend(), [](char c) {
        return isControl(static_cast<unsigned char>(c));
    });
    if (!decoder.hasError() && !hasControl) return plain;

    QByteArray quoted = "$'";
    for (qsizetype at = 0; at < path.size();) {
        const auto byte = static_cast<unsigned char>(path.at(at));
        const qsizetype length = utf8Length(path, at);
        if (length > 1) { // a readable character stays as it is
            quoted += path.mid(at, length);
            at += length;
            continue;
        }
        ++at;
        if (byte == '\\' || byte == '\'')
            quoted += '\\' + QByteArray(1, char(byte));
        else if (byte == '\n')
            quoted += "\\n";
        else if (byte == '\t')
            quoted += "\\t";
        else if (length == 1 && !isControl(byte))
            quoted += char(byte);
        else
            quoted += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
    }
    quoted += '\'';
    return QString::fromUtf8(quoted);
}
