/*
 * Reads and shows the names of scenes and caps in the page's languages, en and zh; a language
 * without its own name falls back to the section's name.
 */
#include "LocalNames.h"

#include <QStringList>

namespace {
const QStringList PageLanguages{QStringLiteral("en"), QStringLiteral("zh")};
}

bool ReadLocalName(LocalNames &names, const QString &key, const QString &value, QString *fault)
{
    if (!key.startsWith(QLatin1String("name.")))
        return false;
    const QString language = key.mid(5);
    if (!PageLanguages.contains(language))
        *fault = QStringLiteral("a name is given for the languages %1").arg(PageLanguages.join(QStringLiteral(", ")));
    else if (value.isEmpty())
        *fault = QStringLiteral("%1 takes a name").arg(key);
    else
        names.insert(language, value);
    // Returns true for any name. key, whether the name was kept or not, so the caller stops
    // looking and reports *fault when it is set.
    return true;
}

QJsonObject LocalNamesJson(const LocalNames &names, const QString &fallback)
{
    QJsonObject json;
    for (const QString &language : PageLanguages)
        json.insert(language, names.value(language, fallback));
    return json;
}

// Example: into {} with fallback A and more {zh: b} with fallback B give en "A, B" and zh "A, b".
void JoinLocalNames(LocalNames &into, const QString &intoFallback, const LocalNames &more, const QString &moreFallback)
{
    for (const QString &language : PageLanguages)
        into[language] = into.value(language, intoFallback) + QStringLiteral(", ") + more.value(language, moreFallback);
}
