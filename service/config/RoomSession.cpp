/*
 * Reads a room's session keys and turns a RoomSession into JSON and back. Both directions spell
 * the state through SessionStateName. Empty text and invalid times are written as null, and
 * RoomSessionFrom reads them back as the same empty values.
 */
#include "RoomSession.h"

#include <QStringList>

namespace {

QJsonValue TimeJson(const QDateTime &time)
{
    // A valid time gets its fixed offset from UTC, so the ISO text carries that offset.
    return time.isValid() ? QJsonValue(time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate)) : QJsonValue();
}

QJsonValue TextJson(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

bool IsSessionKey(const QString &key)
{
    static const QStringList keys{QStringLiteral("open-scene"), QStringLiteral("close-scene"), QStringLiteral("warn-minutes"),
                                  QStringLiteral("warn-steps")};
    return keys.contains(key);
}

// Expects a key that IsSessionKey accepts: any key other than the first three is read as
// warn-steps.
QString ReadSessionKey(SessionKeys &keys, const QString &key, const QString &value)
{
    if (key == QLatin1String("open-scene")) {
        keys.openScene = value;
        return {};
    }
    if (key == QLatin1String("close-scene")) {
        keys.closeScene = value;
        return {};
    }
    // The number is parsed once for both numeric keys; through ok, a non-number fails either range
    // check.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (key == QLatin1String("warn-minutes")) {
        if (!ok || number < 1 || number > 60)
            return QStringLiteral("warn-minutes takes 1 to 60");
        keys.warnMinutes = number;
    } else {
        if (!ok || number < 0 || number > 80)
            return QStringLiteral("warn-steps takes 0 to 80");
        keys.warnSteps = number;
    }
    return {};
}

QString SessionStateName(RoomSession::State state)
{
    // Idle falls through to the return below, which also names any value outside the enum.
    switch (state) {
    case RoomSession::State::InUse:
        return QStringLiteral("in-use");
    case RoomSession::State::Resetting:
        return QStringLiteral("resetting");
    case RoomSession::State::Idle:
        break;
    }
    return QStringLiteral("idle");
}

QJsonObject RoomSessionJson(const RoomSession &session)
{
    return {{QStringLiteral("state"), SessionStateName(session.state)},
            {QStringLiteral("since"), TimeJson(session.since)},
            {QStringLiteral("until"), TimeJson(session.until)},
            {QStringLiteral("party"), TextJson(session.party)},
            {QStringLiteral("scene"), TextJson(session.scene)},
            {QStringLiteral("by"), TextJson(session.by)},
            {QStringLiteral("warned"), session.warned}};
}

RoomSession RoomSessionFrom(const QJsonObject &json)
{
    RoomSession session;
    const QString state = json[QStringLiteral("state")].toString();
    // Only in-use and resetting are looked for; anything else, a missing state included, leaves
    // the default Idle.
    for (const RoomSession::State s : {RoomSession::State::InUse, RoomSession::State::Resetting})
        if (state == SessionStateName(s))
            session.state = s;
    // A null or missing time reads as empty text and so gives an invalid QDateTime, which is what
    // an unset time was.
    session.since = QDateTime::fromString(json[QStringLiteral("since")].toString(), Qt::ISODate);
    session.until = QDateTime::fromString(json[QStringLiteral("until")].toString(), Qt::ISODate);
    session.party = json[QStringLiteral("party")].toString();
    session.scene = json[QStringLiteral("scene")].toString();
    session.by = json[QStringLiteral("by")].toString();
    session.warned = json[QStringLiteral("warned")].toBool();
    return session;
}
