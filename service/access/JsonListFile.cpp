/*
 * Reads one JSON file and returns the array under a given key: an empty array when there is no
 * file, and nothing with a reason when the file cannot be used.
 */
#include "JsonListFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<QJsonArray> ReadJsonList(const QString &path, const QString &key, const QString &what, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QJsonArray();
    const auto fail = [&](const QString &reason) {
        *error = QStringLiteral("%1: %2").arg(path, reason);
        return std::nullopt;
    };
    QFile file(path);
    if (!info.isFile())
        return fail(QStringLiteral("not a regular file"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parse;
    // Only the first 16 MiB are read.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(16 * 1024 * 1024), &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not %1: %2 at byte %3").arg(what, parse.errorString()).arg(parse.offset));
    // The top level must be an object whose key holds an array.
    if (!document.isObject() || !document[key].isArray())
        return fail(QStringLiteral("not %1: no list of \"%2\"").arg(what, key));
    return document[key].toArray();
}
