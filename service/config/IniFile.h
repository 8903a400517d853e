#pragma once

#include <QList>
#include <QString>
#include <optional>

// One line of meaning in an INI file: a [section] or a KEY=VALUE under one.
struct IniLine
{
    int number = 0;   // counted from 1, as an error message names it
    QString section;  // the section it stands in (or begins, when key is empty)
    QString key;      // empty on a [section] line
    QString value;

    bool BeginsSection() const { return key.isEmpty(); }
};

// Every [section] and KEY=VALUE of the file at path, trimmed, comments and blank lines left
// out. Nothing, with error as "path:line: reason", when the file cannot be read or a line is
// neither, or a key stands before any section.
std::optional<QList<IniLine>> ReadIniFile(const QString &path, QString *error);
