// The routes /api/v1/scenes, /api/v1/scenes/NAME/recall, /api/v1/schedule and a room's session.

#include "Api.h"

#include "RoomSessions.h"
#include "SceneRecall.h"
#include "Scheduler.h"
#include "UnitFleet.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The body of a recall: nothing, or {"units": [names]}.
std::optional<std::optional<QStringList>> RecallUnits(const QByteArray &body, qsizetype most)
{
    // A blank or whitespace-only body gives a present but empty result, meaning that no unit list
    // was asked for.
    if (body.trimmed().isEmpty())
        return std::optional<QStringList>();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Malformed JSON gives a null document, which is not an object, so it is refused like a JSON
    // array or scalar would be.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // An object without a "units" key is treated like an empty body.
    if (!object.contains(QStringLiteral("units")))
        return std::optional<QStringList>();
    // When "units" is present it must be the only key and must hold an array.
    if (object.size() > 1 || !object[QStringLiteral("units")].isArray())
        return std::nullopt;
    QStringList units;
    for (const QJsonValue &unit : object[QStringLiteral("units")].toArray()) {
        // Entries are not deduplicated, so with most = 3 a fourth entry is refused even if it
        // repeats a name.
        if (!unit.isString() || units.size() >= most)
            return std::nullopt;
        units << unit.toString();
    }
    return std::optional<QStringList>(units);
}

} // namespace

void Api::ListScenes(Call &call)
{
    call.answer->Json(200, {{QStringLiteral("scenes"), scenes->ScenesJson(call.who)}});
}

void Api::Schedule(Call &call)
{
    QJsonArray events;
    // The next ten events are listed, and each time is written in ISO form with its own UTC
    // offset.
    for (const ScheduleTimes::Event &event : scheduler->Next(10))
        events.append(QJsonObject{{QStringLiteral("time"), event.time.toOffsetFromUtc(event.time.offsetFromUtc()).toString(Qt::ISODate)},
                                  {QStringLiteral("scene"), event.scene}});
    call.answer->Json(200, {{QStringLiteral("events"), events}});
}

void Api::RecallScene(Call &call)
{
    // The longest unit list allowed is the number of units the fleet knows.
    const std::optional<std::optional<QStringList>> asked = RecallUnits(call.request.body(), units.Names().size());
    if (!asked)
        return call.answer->Error(ErrorCode::BadRecall);
    // The inner optional is passed through unchanged: empty when no list was given, otherwise the
    // names as sent.
    scenes->Recall(call.who, call.args.value(QStringLiteral("scene")), *asked, Replier(call.answer));
}

void Api::AskSession(Call &call, const Actor &who, const QString &unit)
{
    const QJsonDocument document = QJsonDocument::fromJson(call.request.body());
    // A body that is not a JSON object, including malformed JSON, is refused before the room is
    // asked.
    if (!document.isObject())
        return call.answer->Error(ErrorCode::BadSession);
    rooms->Ask(who, unit, document.object(), Replier(call.answer));
}
