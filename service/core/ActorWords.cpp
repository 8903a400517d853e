/*
 * Turns an actor and its audited entry into the name, kind and role words of a history row.
 */
#include "ActorWords.h"

namespace {

// A bridge command tagged headOffice came from a head office, and any other from plain MQTT; a
// person whose entry holds a scene counts as a scene.
QString KindOf(const Actor &actor, const QJsonObject &entry)
{
    switch (actor.kind) {
    case Actor::Kind::Service:
        return QStringLiteral("enforcement");
    case Actor::Kind::Cap:
        return QStringLiteral("cap");
    case Actor::Kind::Schedule:
        return QStringLiteral("schedule");
    case Actor::Kind::Bridge:
        return entry.contains(QStringLiteral("headOffice")) ? QStringLiteral("head-office") : QStringLiteral("mqtt");
    case Actor::Kind::Key:
        return QStringLiteral("key");
    case Actor::Kind::Person:
        break;
    }
    return entry.contains(QStringLiteral("scene")) ? QStringLiteral("scene") : QStringLiteral("person");
}

} // namespace

ActorWords WordsOf(const Actor &actor, const QJsonObject &entry)
{
    const QString kind = KindOf(actor, entry);
    // A head office is named from the entry rather than by the bridge actor; only persons and keys
    // carry a role.
    return {kind == QLatin1String("head-office") ? entry.value(QStringLiteral("headOffice")).toString() : actor.name, kind,
            actor.kind == Actor::Kind::Person || actor.kind == Actor::Kind::Key ? RoleName(actor.role) : QString()};
}
