#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of a path as a user pastes it into a shell: the path itself when
// it reads as plain text, else bash's $'...' form, which spells every byte
// exactly. A '?' for an unreadable byte would be a pattern that can match
// other files.
QString ShellQuoted(const QByteArray& path);

// The bytes of a text in bash's $'...' form (as ShellQuoted writes it, with
// \xHH, \NNN, \n, \t and the other C escapes); nothing for any other text.
std::optional<QByteArray> ShellUnquoted(const QString& text);
