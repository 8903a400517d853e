/*
 * Dispatch splits the topic and each pattern at '/' and needs equal level counts. A {name} level
 * binds whatever the topic holds there, and every other level must match exactly. The first row in
 * Add order that fits wins.
 */
#include "TopicTable.h"

#include <QStringList>

bool TopicTable::Dispatch(const QString &topic, const QByteArray &payload) const
{
    const QStringList levels = topic.split(QLatin1Char('/'));
    for (const TopicRoute &row : rows) {
        const QStringList parts = row.pattern.split(QLatin1Char('/'));
        if (parts.size() != levels.size())
            continue;
        QHash<QString, QString> args;
        bool fits = true;
        for (int i = 0; fits && i < parts.size(); ++i) {
            if (parts[i].startsWith(QLatin1Char('{')))
                args.insert(parts[i].mid(1, parts[i].size() - 2), levels[i]);
            else
                fits = parts[i] == levels[i];
        }
        if (fits) {
            row.handler(args, payload, row.action);
            return true;
        }
    }
    return false;
}
