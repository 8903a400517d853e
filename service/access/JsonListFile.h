#pragma once

#include <QJsonArray>
#include <QString>
#include <optional>

// A small JSON file that holds one list under key, such as the accounts or the machines'
// keys: its entries (none when there is no file), or nothing with why. what names the file
// in a refusal ("an accounts file").
std::optional<QJsonArray> ReadJsonList(const QString &path, const QString &key, const QString &what, QString *error);
