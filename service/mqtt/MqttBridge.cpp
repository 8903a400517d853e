/*
 * Carries the venue to an MQTT broker under the configured prefix and takes commands back from it.
 * Each connection the client signals publishes the service status, subscribes to the command
 * topics, and says again scene discovery and every unit's availability, state and discovery.
 * Between connections, a unit's topics are published only where the bytes differ from
 * lastAvailability, lastState or lastDiscovery. Incoming topics under the prefix pass through the
 * topic table to SetMessage, SessionMessage or RecallMessage, each answering through a Replier on
 * a result topic. What Attach and AttachRooms add is subscribed only from the next connection on.
 */
#include "MqttBridge.h"

#include "ChangeCore.h"
#include "CommandFrame.h"
#include "ErrorCodes.h"
#include "LiveSettings.h"
#include "RoomSessions.h"
#include "SceneRecall.h"
#include "StateMessage.h"
#include "UnitFleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QByteArray Json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A head office's command carries the last moment it may be applied, ahead of the head
// office's own 504: one that comes later is not applied, so that the 504 means nothing was done.
bool PastDeadline(const QJsonValue &deadline)
{
    // Absent means no deadline. Anything present that does not read as an ISO time counts as
    // expired, including a number such as 5, which has no string value.
    if (deadline.isUndefined())
        return false;
    const QDateTime at = QDateTime::fromString(deadline.toString(), Qt::ISODateWithMs);
    // A time without an offset reads as local time; QDateTime compares instants, so it can be set
    // against the UTC now.
    return !at.isValid() || at < QDateTime::currentDateTimeUtc();
}

QJsonArray Options(const LiveSetting &setting)
{
    QJsonArray options;
    for (quint8 v : setting.Values())
        options.append(setting.Shown(v));
    return options;
}

} // namespace

MqttBridge::MqttBridge(const MqttConfig &config, UnitFleet &units, ChangeCore &core, QObject *parent)
    : QObject(parent), config(config), units(units), core(core), client(config)
{
    connect(&units, &UnitFleet::StateChanged, this, &MqttBridge::UnitChanged);
    // Every change the core reports is published as-is on PREFIX/UNIT/audit, one message per
    // change and not retained.
    connect(&core, &ChangeCore::Changed, this, [this](const QString &unit, const QJsonObject &entry) {
        Publish(this->config.prefix + QLatin1Char('/') + unit + QStringLiteral("/audit"), Json(entry), false);
    });
    connect(&client, &MqttClient::Connected, this, &MqttBridge::Connected);
    connect(&client, &MqttClient::Message, this, &MqttBridge::Message);
    connect(&client, &MqttClient::Connected, this, [this] { emit BrokerChanged(true); });
    connect(&client, &MqttClient::Disconnected, this, [this] { emit BrokerChanged(false); });
    // A unit's own read is admitted first; the change itself is admitted setting by setting.
    topics.Add({QStringLiteral("{unit}/set"), Action::ReadState,
                [this](const QHash<QString, QString> &args, const QByteArray &payload, std::optional<Action> action) {
                    SetMessage(args.value(QStringLiteral("unit")), payload, *action);
                }});
}

MqttBridge::~MqttBridge()
{
    // Leaving on purpose: say so, as the last will would.
    Publish(config.prefix + QStringLiteral("/status"), "offline", true);
}

bool MqttBridge::Start(QString *error)
{
    const QString status = config.prefix + QStringLiteral("/status");
    // Without a configured client id, the id is quorind- followed by the prefix. The will sets
    // PREFIX/status to offline when the broker loses the connection, the same word the destructor
    // uses.
    return client.Start({config.clientId.isEmpty() ? QStringLiteral("quorind-") + config.prefix : config.clientId, true,
                         MqttClient::Will{status, "offline"}},
                        error);
}

// After every (re)connection the broker may have forgotten everything: all is said again.
void MqttBridge::Connected()
{
    // Retained, so a subscriber that joins later still sees online.
    Publish(config.prefix + QStringLiteral("/status"), "online", true);
    client.Subscribe(config.prefix + QStringLiteral("/+/set"));
    // Only the attached parts are subscribed, so no scene or session message arrives before its
    // handler exists.
    if (scenes)
        client.Subscribe(config.prefix + QStringLiteral("/scenes/+/recall"));
    if (rooms)
        client.Subscribe(config.prefix + QStringLiteral("/+/session"));
    // Forgetting the maxima makes PublishDiscovery, which returns early when they are unchanged,
    // say every unit's discovery again.
    lastDiscovery.clear();
    sceneEntities.clear();
    PublishSceneDiscovery();
    // always is true: every unit's topics are published even when unchanged, because the broker
    // may have lost them.
    for (const QString &unit : units.Names())
        PublishUnit(unit, units.State(unit), true);
}

void MqttBridge::UnitChanged(const QString &unit, const UnitState &state)
{
    // While the broker is away, changes are dropped; the next Connected publishes the latest state
    // of all units.
    if (client.IsConnected())
        PublishUnit(unit, state, false);
}

void MqttBridge::PublishUnit(const QString &unit, const UnitState &state, bool always)
{
    const QString base = config.prefix + QLatin1Char('/') + unit;
    // Only an Offline link counts as offline; any other link state is online.
    const QByteArray availability = state.link == UnitState::Link::Offline ? "offline" : "online";
    // Each topic is published only when its value changed or always is set. The remembered value
    // is updated in both cases.
    if (always || lastAvailability.value(unit) != availability)
        Publish(base + QStringLiteral("/availability"), availability, true);
    lastAvailability[unit] = availability;
    const QByteArray json = Json(StateMessage(state));
    if (always || lastState.value(unit) != json)
        Publish(base + QStringLiteral("/state"), json, true);
    lastState[unit] = json;
    if (!config.discovery.isEmpty())
        PublishDiscovery(unit, state);
}

QString MqttBridge::UniqueId(const QString &unit) const
{
    return MqttUniqueId(config.prefix, unit);
}

// One device per unit with its entities; the volumes' range is the unit's power-on maximum,
// so discovery is said again whenever a maximum becomes known or changes.
void MqttBridge::PublishDiscovery(const QString &unit, const UnitState &state)
{
    // The maxima as text, such as 40,-1,60, are the only part of the state discovery uses, so the
    // same text as last time means nothing new to say.
    const QByteArray maxima = QByteArray::number(state.maximum[0]) + ',' + QByteArray::number(state.maximum[1]) + ','
        + QByteArray::number(state.maximum[2]);
    if (lastDiscovery.value(unit) == maxima)
        return;
    lastDiscovery[unit] = maxima;
    const QString base = config.prefix + QLatin1Char('/') + unit, id = UniqueId(unit);
    const QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{id}},
                             {QStringLiteral("name"), unit},
                             {QStringLiteral("model"), QLatin1String(ModelName)},
                             {QStringLiteral("via_device"), QStringLiteral("quorind_") + UniqueId(QString())}};
    const QJsonArray availability{QJsonObject{{QStringLiteral("topic"), config.prefix + QStringLiteral("/status")}},
                                  QJsonObject{{QStringLiteral("topic"), base + QStringLiteral("/availability")}}};
    // Each entity gets ID_KEY as unique_id and object_id, plus the unit's device. Unless it brings
    // its own availability, it is available only while both the service status and the unit's
    // availability are online (mode all). Each is published retained on
    // DISCOVERY/COMPONENT/ID_KEY/config.
    const auto entity = [&](const QString &component, const QString &key, const QString &name, QJsonObject fields) {
        fields.insert(QStringLiteral("name"), name);
        fields.insert(QStringLiteral("unique_id"), id + QLatin1Char('_') + key);
        fields.insert(QStringLiteral("object_id"), id + QLatin1Char('_') + key);
        fields.insert(QStringLiteral("device"), device);
        if (!fields.contains(QStringLiteral("availability"))) {
            fields.insert(QStringLiteral("availability"), availability);
            fields.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
        }
        Publish(QStringLiteral("%1/%2/%3_%4/config").arg(config.discovery, component, id, key), Json(fields), true);
    };
    const QString state_ = base + QStringLiteral("/state"), command = base + QStringLiteral("/set");
    // The first three settings of the table become numbers. The key is the name lowercased with
    // spaces as underscores, so "A B" gives a_b.
    for (int c = 0; c < 3; ++c) {
        const QString name = AllLiveSettings()[c].Name();
        QString key = name.toLower();
        key.replace(QLatin1Char(' '), QLatin1Char('_'));
        // A slider at 12 sends {"NAME": 12} to PREFIX/UNIT/set. A negative maximum gives
        // HighestVolume as the slider's top.
        entity(QStringLiteral("number"), key, name,
               {{QStringLiteral("command_topic"), command},
                {QStringLiteral("command_template"), QStringLiteral("{\"%1\": {{ value | int }}}").arg(name)},
                {QStringLiteral("state_topic"), state_},
                {QStringLiteral("value_template"), QStringLiteral("{{ value_json['%1'] }}").arg(name)},
                {QStringLiteral("min"), 0},
                {QStringLiteral("max"), state.maximum[c] >= 0 ? state.maximum[c] : HighestVolume},
                {QStringLiteral("step"), 1},
                {QStringLiteral("mode"), QStringLiteral("slider")}});
    }
    // The switch sends mute as ON or OFF inside an object and reads it back from the state's mute
    // field.
    entity(QStringLiteral("switch"), QStringLiteral("mute"), QStringLiteral("mute"),
           {{QStringLiteral("command_topic"), command},
            {QStringLiteral("payload_on"), QStringLiteral("{\"mute\": \"ON\"}")},
            {QStringLiteral("payload_off"), QStringLiteral("{\"mute\": \"OFF\"}")},
            {QStringLiteral("state_topic"), state_},
            {QStringLiteral("value_template"), QStringLiteral("{{ value_json.mute }}")},
            {QStringLiteral("state_on"), QStringLiteral("ON")},
            {QStringLiteral("state_off"), QStringLiteral("OFF")}});
    // program and key are selects whose options are the settings' shown texts; the chosen text is
    // sent back quoted in the command.
    for (const char *name : {"program", "key"}) {
        const QString setting = QLatin1String(name);
        entity(QStringLiteral("select"), setting, setting,
               {{QStringLiteral("command_topic"), command},
                {QStringLiteral("command_template"), QStringLiteral("{\"%1\": \"{{ value }}\"}").arg(setting)},
                {QStringLiteral("state_topic"), state_},
                {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(setting)},
                {QStringLiteral("options"), Options(*FindLiveSetting(setting))}});
    }
    // This sensor's state is the unit's own availability, so it is made available by the service
    // status alone. Otherwise it would go unavailable rather than show offline while the unit is
    // away.
    entity(QStringLiteral("binary_sensor"), QStringLiteral("online"), QStringLiteral("online"),
           {{QStringLiteral("state_topic"), base + QStringLiteral("/availability")},
            {QStringLiteral("payload_on"), QStringLiteral("online")},
            {QStringLiteral("payload_off"), QStringLiteral("offline")},
            {QStringLiteral("device_class"), QStringLiteral("connectivity")},
            {QStringLiteral("availability"), QJsonArray{availability[0]}}});
    // ON when drift is above 0; a missing or null drift counts as 0.
    entity(QStringLiteral("binary_sensor"), QStringLiteral("drift"), QStringLiteral("drift"),
           {{QStringLiteral("state_topic"), state_},
            {QStringLiteral("value_template"), QStringLiteral("{{ 'ON' if (value_json.drift or 0) > 0 else 'OFF' }}")},
            {QStringLiteral("device_class"), QStringLiteral("problem")}});
    // The state is session.state, one of the three listed words, and the whole session object
    // becomes the attributes.
    entity(QStringLiteral("sensor"), QStringLiteral("session"), QStringLiteral("session"),
           {{QStringLiteral("state_topic"), state_},
            {QStringLiteral("value_template"), QStringLiteral("{{ value_json.session.state }}")},
            {QStringLiteral("json_attributes_topic"), state_},
            {QStringLiteral("json_attributes_template"), QStringLiteral("{{ value_json.session | tojson }}")},
            {QStringLiteral("device_class"), QStringLiteral("enum")},
            {QStringLiteral("options"), QJsonArray{QStringLiteral("idle"), QStringLiteral("in-use"), QStringLiteral("resetting")}}});
}

void MqttBridge::Message(const QString &topic, const QByteArray &payload)
{
    // Topics outside the prefix are ignored. The rest are matched without PREFIX/, so
    // PREFIX/hall/set is matched as hall/set.
    const QString head = config.prefix + QLatin1Char('/');
    if (topic.startsWith(head))
        topics.Dispatch(topic.mid(head.size()), payload);
}

void MqttBridge::SetMessage(const QString &unit, const QByteArray &payload, Action action)
{
    const QString result = config.prefix + QLatin1Char('/') + unit + QStringLiteral("/result");
    // A payload that is no JSON object gives an empty object here. request and deadline are taken
    // out so that neither reaches NamedValues as a setting.
    QJsonObject settings = QJsonDocument::fromJson(payload).object();
    const QJsonValue request = settings.take(QStringLiteral("request"));
    const ChangeCore::Reply reply = Replier(result, request);
    // The deadline is checked before admission, so an expired command gets CommandExpired whatever
    // the bridge's role.
    if (PastDeadline(settings.take(QStringLiteral("deadline"))))
        return reply(ErrorStatus(ErrorCode::CommandExpired), ErrorJson(ErrorCode::CommandExpired));
    const Actor bridge = BridgeActor();
    // When Admit returns false, nothing more is done here; Admit was handed the reply.
    if (!core.Admit(bridge, action, unit, reply))
        return;
    // A payload that is not an object is refused only now, after the deadline and admission
    // checks.
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return reply(ErrorStatus(ErrorCode::SettingsExpected), ErrorJson(ErrorCode::SettingsExpected));
    // The request is handed to Change as an extra object, or an empty object when none was sent.
    core.Change(bridge, unit, NamedValues(settings), reply,
                request.isUndefined() ? QJsonObject() : QJsonObject{{QStringLiteral("request"), request}});
}

Actor MqttBridge::BridgeActor() const
{
    // The bridge acts with the configured role; a role name that RoleNamed does not know gives
    // Viewer.
    return {Actor::Kind::Bridge, QStringLiteral("mqtt"), config.host, RoleNamed(config.role).value_or(Role::Viewer), {}, nullptr};
}

void MqttBridge::AttachRooms(RoomSessions &sessions)
{
    rooms = &sessions;
    // This route carries no action, so no admission is made here before SessionMessage.
    topics.Add({QStringLiteral("{unit}/session"), {},
                [this](const QHash<QString, QString> &args, const QByteArray &payload, std::optional<Action>) {
                    SessionMessage(args.value(QStringLiteral("unit")), payload);
                }});
}

void MqttBridge::SessionMessage(const QString &unit, const QByteArray &payload)
{
    // As in SetMessage, request and deadline are removed, so rooms->Ask sees only the command
    // itself.
    QJsonObject command = QJsonDocument::fromJson(payload).object();
    const QJsonValue request = command.take(QStringLiteral("request"));
    const ChangeCore::Reply reply = Replier(config.prefix + QLatin1Char('/') + unit + QStringLiteral("/session/result"), request);
    if (PastDeadline(command.take(QStringLiteral("deadline"))))
        return reply(ErrorStatus(ErrorCode::CommandExpired), ErrorJson(ErrorCode::CommandExpired));
    rooms->Ask(BridgeActor(), unit, command, reply);
}

// A "request" is no setting: it comes back with the answer, so that a head office can pair
// answers with its commands.
ChangeCore::Reply MqttBridge::Replier(const QString &resultTopic, const QJsonValue &request)
{
    // The topic and request are captured by value, so the reply can be called after Replier
    // returns. Each answer gains status in its body and is not retained.
    return [this, resultTopic, request](int status, QJsonObject body) {
        body.insert(QStringLiteral("status"), status);
        if (!request.isUndefined())
            body.insert(QStringLiteral("request"), request);
        Publish(resultTopic, Json(body), false);
    };
}

void MqttBridge::Attach(SceneRecall &recall, const ReloadableConfigStore &store)
{
    scenes = &recall;
    reloadable = &store;
    topics.Add({QStringLiteral("scenes/{scene}/recall"), {},
                [this](const QHash<QString, QString> &args, const QByteArray &payload, std::optional<Action>) {
                    RecallMessage(args.value(QStringLiteral("scene")), payload);
                }});
    // A reload says the scene entities again at once while connected; otherwise the next Connected
    // does it.
    connect(reloadable, &ReloadableConfigStore::Replaced, this, [this] {
        if (client.IsConnected())
            PublishSceneDiscovery();
    });
}

void MqttBridge::RecallMessage(const QString &scene, const QByteArray &payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const QJsonObject command = document.object();
    // Unlike the other handlers, this one leaves request and deadline in the command and reads
    // them with value.
    const ChangeCore::Reply reply = Replier(config.prefix + QStringLiteral("/scenes/") + scene + QStringLiteral("/result"),
                                            command.value(QStringLiteral("request")));
    const QJsonValue units = command.value(QStringLiteral("units"));
    // An empty or whitespace payload is a plain recall. Any other payload must be an object whose
    // units is absent or an array: {"units": "hall"} gives BadRecall, and so does unreadable JSON.
    if (!payload.trimmed().isEmpty() && (!document.isObject() || !(units.isUndefined() || units.isArray())))
        return reply(ErrorStatus(ErrorCode::BadRecall), ErrorJson(ErrorCode::BadRecall));
    if (PastDeadline(command.value(QStringLiteral("deadline"))))
        return reply(ErrorStatus(ErrorCode::CommandExpired), ErrorJson(ErrorCode::CommandExpired));
    const Actor bridge = BridgeActor();
    // Without units, on stays empty and Recall gets no list of units.
    std::optional<QStringList> on;
    if (units.isArray())
        on = units.toVariant().toStringList();
    scenes->Recall(bridge, scene, on, reply);
}

// A scene entity for each scene, which recalls it on all its units; those of scenes a
// reload took away are cleared.
void MqttBridge::PublishSceneDiscovery()
{
    if (config.discovery.isEmpty() || !reloadable)
        return;
    const QString venue = QStringLiteral("quorind_") + UniqueId(QString());
    QStringList said;
    for (const Scene &scene : reloadable->Current().scenes) {
        // The key keeps letters, digits and -_. and percent-encodes the rest, with _ in place of
        // %. For example, "Main Hall" gives scene_Main_20Hall.
        const QString key = QStringLiteral("scene_") + QString::fromLatin1(scene.name.toUtf8().toPercentEncoding("-_.").replace('%', '_'));
        const QString topic = QStringLiteral("%1/scene/%2_%3/config").arg(config.discovery, UniqueId(QString()), key);
        // payload_on {} is the plain recall that RecallMessage accepts; the command topic uses the
        // scene name as given.
        Publish(topic, Json({{QStringLiteral("name"), scene.name},
                             {QStringLiteral("unique_id"), UniqueId(QString()) + QLatin1Char('_') + key},
                             {QStringLiteral("object_id"), UniqueId(QString()) + QLatin1Char('_') + key},
                             {QStringLiteral("command_topic"), config.prefix + QStringLiteral("/scenes/") + scene.name + QStringLiteral("/recall")},
                             {QStringLiteral("payload_on"), QStringLiteral("{}")},
                             {QStringLiteral("availability_topic"), config.prefix + QStringLiteral("/status")},
                             {QStringLiteral("device"), QJsonObject{{QStringLiteral("identifiers"), QJsonArray{venue}},
                                                                    {QStringLiteral("name"), config.prefix}}}}),
                true);
        said << topic;
    }
    // In MQTT, an empty retained message clears a retained topic, so a scene gone since the last
    // call disappears from discovery.
    for (const QString &gone : std::as_const(sceneEntities))
        if (!said.contains(gone))
            Publish(gone, {}, true);
    sceneEntities = said;
}

void MqttBridge::Publish(const QString &topic, const QByteArray &payload, bool retain)
{
    client.Publish(topic, payload, retain);
}
