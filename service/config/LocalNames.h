#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// What staff read for a scene or a cap in each language of the page, from name.en= and
// name.zh= of its section; a language without one reads the section's own name.
using LocalNames = QMap<QString, QString>;

// True when key is a name.LANG key; then the name is kept, or *fault says why it is not.
bool ReadLocalName(LocalNames &names, const QString &key, const QString &value, QString *fault);
// {"en": ..., "zh": ...}: every language of the page, the fallback filled in.
QJsonObject LocalNamesJson(const LocalNames &names, const QString &fallback);
// Several in force as one: each language's names, ", " between.
void JoinLocalNames(LocalNames &into, const QString &intoFallback, const LocalNames &more, const QString &moreFallback);
