/*
 * Splits an INI file into its section lines and key lines, so each part's reader walks one list
 * that keeps every line's number for its messages. The first line that fits neither form stops the
 * read.
 */
#include "IniFile.h"

#include <QFile>

std::optional<QList<IniLine>> ReadIniFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const auto fail = [&](int n, const QString &reason) {
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(n).arg(reason);
        return std::nullopt;
    };
    QList<IniLine> read;
    QString section;
    // Lines are counted over the whole file, blank and comment lines included, so the numbers
    // match the file as written; Text mode has already turned \r\n into \n.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int n = 1; n <= lines.size(); ++n) {
        const QString line = lines[n - 1].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            read.append({n, section, QString(), QString()});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The line is split at the first =, so a value may hold = itself; -1 means there is no =,
        // and 0 means the key is empty.
        if (equals <= 0)
            return fail(n, QStringLiteral("KEY=VALUE or [SECTION] expected"));
        if (section.isEmpty())
            return fail(n, QStringLiteral("a key before any [section]"));
        read.append({n, section, line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return read;
}
