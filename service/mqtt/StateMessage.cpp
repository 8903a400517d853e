/*
 * Turns a UnitState into the state message's JSON and back. In a UnitState a negative number means
 * unknown; in the JSON, null does. Known, Shown, Number and Parsed map between the two. Key and
 * program go through their live setting's Shown and Parse, so the message carries words rather
 * than raw bytes. FromStateMessage reads every field StateMessage writes; cap and session go
 * through CapJson, RoomSessionJson and their readers.
 */
#include "StateMessage.h"

#include "Caps.h"
#include "CommandFrame.h"
#include "LiveSettings.h"
#include "SceneRecall.h"

#include <algorithm>

namespace {

QJsonValue Known(int value)
{
    // Any negative value becomes null.
    return value >= 0 ? QJsonValue(value) : QJsonValue();
}

QJsonValue Shown(const QString &name, int value)
{
    // The cast to quint8 happens only after the negative check.
    return value >= 0 ? QJsonValue(FindLiveSetting(name)->Shown(quint8(value))) : QJsonValue();
}

int Number(const QJsonValue &value)
{
    // toInt(-1) gives -1 for a null, missing or non-integer value, and max turns any negative
    // number into -1. For example, -5 reads as -1, which means unknown.
    return std::max(value.toInt(-1), -1);
}

int Parsed(const QString &name, const QJsonValue &shown)
{
    // A value that is not a string, or a string that Parse rejects, gives -1.
    const std::optional<quint8> raw = shown.isString() ? FindLiveSetting(name)->Parse(shown.toString()) : std::nullopt;
    return raw ? *raw : -1;
}

std::optional<CapInForce> CapFrom(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    CapInForce cap;
    cap.name = json[QStringLiteral("name")].toString();
    // Text that is not ISO gives an invalid QDateTime.
    cap.until = QDateTime::fromString(json[QStringLiteral("until")].toString(), Qt::ISODate);
    // A language that reads the cap's own name has none of its own.
    const QJsonObject names = json[QStringLiteral("names")].toObject();
    for (auto name = names.begin(); name != names.end(); ++name)
        if (name.value().toString() != cap.name)
            cap.names.insert(name.key(), name.value().toString());
    for (int c = 0; c < 3; ++c)
        cap.limits[std::size_t(c)] = Number(json[QStringLiteral("limits")][AllLiveSettings()[c].Name()]);
    return cap;
}

} // namespace

QJsonValue ModelJson(int model)
{
    // Only ModelCode has a name; any other model, unknown included, gives null.
    return model == ModelCode ? QJsonValue(QLatin1String(ModelName)) : QJsonValue();
}

QJsonObject StateMessage(const UnitState &state)
{
    QJsonObject s, maximum;
    // The first three live settings are the channels that index volume and maximum.
    for (int c = 0; c < 3; ++c) {
        s.insert(AllLiveSettings()[c].Name(), Known(state.volume[std::size_t(c)]));
        maximum.insert(AllLiveSettings()[c].Name(), Known(state.maximum[std::size_t(c)]));
    }
    // The power-on maxima: a head office's sliders end where the unit's do.
    s.insert(QStringLiteral("maximum"), maximum);
    // Any nonzero known mute is ON and zero is OFF; a negative mute gives null.
    s.insert(QStringLiteral("mute"), state.mute >= 0 ? QJsonValue(state.mute ? QStringLiteral("ON") : QStringLiteral("OFF"))
                                                     : QJsonValue());
    s.insert(QStringLiteral("key"), Shown(QStringLiteral("key"), state.key));
    s.insert(QStringLiteral("program"), Shown(QStringLiteral("program"), state.program));
    s.insert(QStringLiteral("drift"), Known(state.drift));
    s.insert(QStringLiteral("model"), ModelJson(state.model));
    s.insert(QStringLiteral("cap"), CapJson(state.cap));
    s.insert(QStringLiteral("scene"), SceneJson(state));
    s.insert(QStringLiteral("session"), RoomSessionJson(state.session));
    return s;
}

UnitState FromStateMessage(const QJsonObject &message)
{
    UnitState state;
    for (int c = 0; c < 3; ++c) {
        const QString name = AllLiveSettings()[c].Name();
        state.volume[std::size_t(c)] = Number(message[name]);
        state.maximum[std::size_t(c)] = Number(message[QStringLiteral("maximum")][name]);
    }
    const QString mute = message[QStringLiteral("mute")].toString();
    // Any other word, or no mute at all, reads as unknown (-1).
    state.mute = mute == QLatin1String("ON") ? 1 : mute == QLatin1String("OFF") ? 0 : -1;
    state.key = Parsed(QStringLiteral("key"), message[QStringLiteral("key")]);
    state.program = Parsed(QStringLiteral("program"), message[QStringLiteral("program")]);
    state.drift = Number(message[QStringLiteral("drift")]);
    // The value is compared with what the writer would produce, so only the exact name maps back
    // to ModelCode.
    state.model = message[QStringLiteral("model")] == ModelJson(ModelCode) ? ModelCode : -1;
    state.cap = CapFrom(message[QStringLiteral("cap")]);
    const QJsonValue scene = message[QStringLiteral("scene")];
    // A missing scene gives empty lookups: an empty name and modified false.
    state.scene = scene[QStringLiteral("name")].toString();
    state.sceneModified = scene[QStringLiteral("modified")].toBool();
    state.session = RoomSessionFrom(message[QStringLiteral("session")].toObject());
    return state;
}
