/*
 * Words a digest from history tally rows. Say groups the rows by room and orders the rooms.
 * RoomLine and ByWhom word each room's line from the language's templates, and CauseName gives
 * caps and scenes their local names. The same data also goes into a JSON object for the webhook
 * and MQTT. Setting language to "zh" selects Chinese wording; any other value gives English.
 */
#include "DigestText.h"

#include "AlertConfig.h"
#include "ReloadableConfig.h"

#include <QHash>
#include <QMap>
#include <QJsonArray>

namespace {

// {n} the count, {name} who or what, {detail} their role or who recalled the scene.
const QHash<QString, QString> EnglishBy{
    {QStringLiteral("person"), QStringLiteral("{n} by {name} ({detail})")},
    {QStringLiteral("key"), QStringLiteral("{n} by key {name}")},
    {QStringLiteral("scene"), QStringLiteral("{n} by scene {name} ({detail})")},
    {QStringLiteral("schedule"), QStringLiteral("{n} by the schedule (scene {name})")},
    {QStringLiteral("cap"), QStringLiteral("{n} by cap {name}")},
    {QStringLiteral("mqtt"), QStringLiteral("{n} over MQTT")},
    {QStringLiteral("head-office"), QStringLiteral("{n} by the head office ({name})")},
    {QStringLiteral("enforcement"), QStringLiteral("{n} written back by quorind")},
    {QStringLiteral("panel"), QStringLiteral("{n} at the panel")},
};
// The same kinds and placeholders as EnglishBy, worded in Chinese.
const QHash<QString, QString> ChineseBy{
    {QStringLiteral("person"), QStringLiteral("{name}（{detail}）{n} 处")},
    {QStringLiteral("key"), QStringLiteral("密钥 {name} {n} 处")},
    {QStringLiteral("scene"), QStringLiteral("场景 {name}（{detail}）{n} 处")},
    {QStringLiteral("schedule"), QStringLiteral("定时场景 {name} {n} 处")},
    {QStringLiteral("cap"), QStringLiteral("限制 {name} {n} 处")},
    {QStringLiteral("mqtt"), QStringLiteral("MQTT {n} 处")},
    {QStringLiteral("head-office"), QStringLiteral("总部（{name}）{n} 处")},
    {QStringLiteral("enforcement"), QStringLiteral("quorind 写回批准值 {n} 处")},
    {QStringLiteral("panel"), QStringLiteral("面板操作 {n} 处")},
};
// Role names for Chinese text; ByWhom passes any role not listed through unchanged.
const QHash<QString, QString> ChineseRoles{{QStringLiteral("admin"), QStringLiteral("管理员")},
                                           {QStringLiteral("staff"), QStringLiteral("员工")},
                                           {QStringLiteral("viewer"), QStringLiteral("查看者")}};

// Replaces each placeholder; one with no argument becomes empty. Fill("{n} by key {name}", 2,
// "k1") gives "2 by key k1".
QString Fill(QString text, int n, const QString &name = {}, const QString &detail = {})
{
    return text.replace(QLatin1String("{n}"), QString::number(n))
        .replace(QLatin1String("{name}"), name)
        .replace(QLatin1String("{detail}"), detail);
}

// Local time to the minute, for the subject and body.
QString Time(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// ISO time with its offset, for the JSON's since and until.
QJsonValue JsonTime(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Adds the changes column, used both per room and for the whole tally.
int Sum(const QList<HistoryTally> &rows)
{
    int sum = 0;
    for (const HistoryTally &row : rows)
        sum += row.changes;
    return sum;
}

} // namespace

DigestText::DigestText(const AlertsConfig &alerts, const QStringList &rooms, const ReloadableConfig &names)
    : alerts(alerts), rooms(rooms), names(names), chinese(alerts.language == QLatin1String("zh"))
{
}

// Groups the rows by room, orders the rooms, then builds the body lines and the per-room JSON in
// that one order. The subject counts rooms and changes since the start.
DigestMessage DigestText::Say(const QList<HistoryTally> &tally, const QDateTime &since, const QDateTime &until) const
{
    // A QMap, so rooms the configuration no longer names come after the configured ones in
    // alphabetical order.
    QMap<QString, QList<HistoryTally>> byRoom;
    for (const HistoryTally &row : tally)
        byRoom[row.room] << row;
    // The configuration's order, then any room it no longer names.
    QStringList order;
    for (const QString &room : rooms)
        if (byRoom.contains(room))
            order << room;
    for (const QString &room : byRoom.keys())
        if (!order.contains(room))
            order << room;

    QStringList lines;
    QJsonObject json;
    for (const QString &room : order) {
        // Rows keep the order the tally gave them.
        const QList<HistoryTally> &rows = byRoom[room];
        lines << RoomLine(room, rows);
        QJsonArray by;
        for (const HistoryTally &row : rows) {
            // Each actor records its kind, actor and count; role and cause are added only when
            // they are non-empty.
            QJsonObject actor{{QStringLiteral("kind"), row.kind}, {QStringLiteral("actor"), row.actor},
                              {QStringLiteral("changes"), row.changes}};
            if (!row.role.isEmpty())
                actor.insert(QStringLiteral("role"), row.role);
            if (!row.cause.isEmpty())
                actor.insert(QStringLiteral("cause"), row.cause);
            by.append(actor);
        }
        json.insert(room, QJsonObject{{QStringLiteral("changes"), Sum(rows)}, {QStringLiteral("by"), by}});
    }
    const int total = Sum(tally);
    DigestMessage message;
    // English counts use singular forms, e.g. "[Hall] digest: 1 change in 2 rooms since 2024-…";
    // the Chinese subject has no plural forms.
    message.subject = chinese ? QStringLiteral("[%1] 变更摘要：自 %2 起 %3 个房间共 %4 处变更")
                                    .arg(alerts.venue, Time(since)).arg(order.size()).arg(total)
                              : QStringLiteral("[%1] digest: %2 in %3 since %4")
                                    .arg(alerts.venue,
                                         total == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(total),
                                         order.size() == 1 ? QStringLiteral("1 room") : QStringLiteral("%1 rooms").arg(order.size()),
                                         Time(since));
    message.body = (chinese ? QStringLiteral("自 %1 起的变更：\n\n%2\n\n页面：%3\n")
                            : QStringLiteral("Changes since %1:\n\n%2\n\nPage: %3\n"))
                       .arg(Time(since), lines.join(QLatin1Char('\n')), alerts.pageUrl);
    // The JSON repeats the whole body as text, alongside the structured rooms.
    message.json = QJsonObject{{QStringLiteral("kind"), QStringLiteral("digest")},
                               {QStringLiteral("venue"), alerts.venue},
                               {QStringLiteral("since"), JsonTime(since)},
                               {QStringLiteral("until"), JsonTime(until)},
                               {QStringLiteral("text"), message.body},
                               {QStringLiteral("rooms"), json},
                               {QStringLiteral("link"), alerts.pageUrl}};
    return message;
}

// One line per room, such as "Hall: 3 changes — 2 by ana (staff), 1 at the panel".
QString DigestText::RoomLine(const QString &room, const QList<HistoryTally> &rows) const
{
    QStringList by;
    for (const HistoryTally &row : rows)
        by << ByWhom(row);
    const int sum = Sum(rows);
    if (chinese)
        return QStringLiteral("%1：%2 处变更——%3").arg(room).arg(sum).arg(by.join(QStringLiteral("，")));
    return QStringLiteral("%1: %2 — %3")
        .arg(room, sum == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(sum), by.join(QStringLiteral(", ")));
}

// Picks the template by row kind, and any kind not listed falls back to a plain "{n} by {name}".
QString DigestText::ByWhom(const HistoryTally &row) const
{
    const QHash<QString, QString> &words = chinese ? ChineseBy : EnglishBy;
    const QString other = chinese ? QStringLiteral("{name} {n} 处") : QStringLiteral("{n} by {name}");
    const QString text = words.value(row.kind, other);
    // A person's detail is their role, put into Chinese when Chinese is selected.
    if (row.kind == QLatin1String("person"))
        return Fill(text, row.changes, row.actor, chinese ? ChineseRoles.value(row.role, row.role) : row.role);
    // For scenes, schedules and caps, the name is the cause's local name and the detail is the
    // actor.
    if (row.kind == QLatin1String("scene") || row.kind == QLatin1String("schedule") || row.kind == QLatin1String("cap"))
        return Fill(text, row.changes, CauseName(row), row.actor);
    return Fill(text, row.changes, row.actor);
}

// Looks up a cap among names.caps, and any other kind as a scene, taking the name in the alert
// language when one is given. A cap or scene that cannot be found, or that has no name in that
// language, keeps its own name, and an unmatched cause keeps the raw cause.
QString DigestText::CauseName(const HistoryTally &row) const
{
    const QString language = alerts.language;
    if (row.kind == QLatin1String("cap")) {
        for (const CapConfig &cap : names.caps)
            if (cap.name == row.cause)
                return cap.names.value(language, cap.name);
    } else if (const Scene *scene = names.FindScene(row.cause)) {
        return scene->names.value(language, scene->name);
    }
    return row.cause;
}
