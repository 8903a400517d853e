/*
 * Recalls named scenes, either on every covered unit the actor may see or on one unit for a
 * session. For each unit, OnUnit admits the actor, writes the intent and sends non-volume settings
 * at once. When the scene fades, it hands the volumes to StartFade, which reads where they are and
 * builds a Fade. Step then moves each volume a proportional share at each timer tick, and a volume
 * stops when the unit reports a value the fade did not set. EndFade settles and audits each
 * volume. The fades table holds one running fade per unit, and each callback checks it so that a
 * replaced fade does nothing more.
 */
#include "SceneRecall.h"

#include "ErrorCodes.h"
#include "OutcomeWords.h"
#include "UnitFleet.h"

#include <QTimer>
#include <cmath>

namespace {

// The error's status with its {"error", "code"}, as a reply takes them.
void Refuse(const ChangeCore::Reply &reply, ErrorCode error, const QStringList &args)
{
    reply(ErrorStatus(error), ErrorJson(error, args));
}

bool IsVolume(const NamedValue &setting)
{
    // Only live settings of the volume group count as volumes; no other setting is ever faded.
    return setting.setting.live && setting.setting.live->Group() == LiveSetting::Kind::Volume;
}

QJsonValue SettingJson(const NamedValue &setting)
{
    // Volumes are given as their raw number, other settings as their shown text.
    return IsVolume(setting) ? QJsonValue(setting.value) : QJsonValue(setting.setting.Shown(setting.value));
}

} // namespace

QJsonValue SceneJson(const UnitState &state)
{
    if (state.scene.isEmpty())
        return QJsonValue();
    return QJsonObject{{QStringLiteral("name"), state.scene}, {QStringLiteral("modified"), state.sceneModified}};
}

// A fade on one unit: each volume goes from what the unit held to the scene's, one
// step at a time; a step that finds another value than its last stops that volume.
struct SceneRecall::Fade
{
    Actor actor;
    QString unit;
    UnitRef ref;  // resolved when the recall was admitted
    QString scene;
    int seconds = 0;
    struct Channel
    {
        NamedValue setting;
        // from is the value read at the start, to is the aim after the read maximum and the cap,
        // and last is what the unit was last told or reported.
        int from = 0, to = 0, last = 0;
        bool stopped = false;
    };
    QList<Channel> channels;
    // steps is the largest distance of any channel, so each step moves the farthest channel by
    // one; step counts the steps taken.
    int steps = 0, step = 0;
    // Step times are measured from the start of the fade, so slow replies do not push later steps
    // back.
    QElapsedTimer clock;
    QTimer timer;
};

SceneRecall::SceneRecall(const ReloadableConfigStore &reloadable, ChangeCore &core, UnitFleet &units, QObject *parent)
    : QObject(parent), reloadable(reloadable), core(core), units(units)
{
}

SceneRecall::~SceneRecall() = default;

QJsonArray SceneRecall::ScenesJson(const Actor &actor) const
{
    QJsonArray list;
    // A scene is listed only when the actor may see at least one unit it covers, and it lists only
    // those units.
    for (const Scene &scene : reloadable.Current().scenes) {
        QJsonArray on;
        for (const QString &unit : units.Names())
            if (scene.Covers(unit) && actor.MaySee(unit))
                on.append(unit);
        if (on.isEmpty())
            continue;
        QJsonObject settings;
        for (const NamedValue &setting : scene.settings)
            settings.insert(setting.setting.Name(), SettingJson(setting));
        list.append(QJsonObject{{QStringLiteral("name"), scene.name},
                                {QStringLiteral("names"), LocalNamesJson(scene.names, scene.name)},
                                {QStringLiteral("units"), on},
                                {QStringLiteral("staff"), scene.staff},
                                {QStringLiteral("fade"), scene.fade},
                                {QStringLiteral("settings"), settings},
                                {QStringLiteral("may-recall"), !ForbiddenScene(actor.role, scene.name, scene.staff)}});
    }
    return list;
}

void SceneRecall::Recall(const Actor &actor, const QString &name, const std::optional<QStringList> &asked,
                         const ChangeCore::Reply &reply)
{
    const Scene *found = reloadable.Current().FindScene(name);
    if (!found)
        return Refuse(reply, ErrorCode::NoSuchScene, {name});
    if (const std::optional<Refusal> refusal = ForbiddenScene(actor.role, name, found->staff))
        return Refuse(reply, refusal->error, refusal->args);
    // Asked units are taken once each, in order, covered or not, and OnUnit answers each one;
    // without a list, the scene takes every fleet unit it covers that the actor may see.
    QStringList on;
    for (const QString &unit : asked.value_or(units.Names()))
        if (!on.contains(unit) && (asked || (found->Covers(unit) && actor.MaySee(unit))))
            on << unit;
    if (on.isEmpty())
        return Refuse(reply, ErrorCode::NoUnits, {name});
    // Kept whole while the units work: a reload may replace the configuration meanwhile.
    const Scene scene = *found;
    auto outcomes = std::make_shared<QJsonObject>();
    // Counts the units still out; the reply is sent once, when the last one reports, with each
    // unit's outcome keyed by name.
    auto left = std::make_shared<int>(int(on.size()));
    for (const QString &unit : std::as_const(on))
        OnUnit(actor, scene, unit, [outcomes, left, unit, reply](const QJsonObject &outcome) {
            outcomes->insert(unit, outcome);
            if (--*left == 0)
                reply(200, {{QStringLiteral("results"), *outcomes}});
        });
}

void SceneRecall::RecallForSession(const Actor &actor, const QString &name, const QString &unit, const ChangeCore::Reply &reply)
{
    const Scene *found = reloadable.Current().FindScene(name);
    if (!found)
        return Refuse(reply, ErrorCode::NoSuchScene, {name});
    // No role check is made here, unlike in Recall; the unit's own status becomes the status of
    // the reply.
    OnUnit(actor, *found, unit, [reply](const QJsonObject &outcome) { reply(outcome[QStringLiteral("status")].toInt(), outcome); });
}

void SceneRecall::OnUnit(const Actor &actor, const Scene &scene, const QString &unit, const Done &done)
{
    // Refusals go through done with their status added, so Recall gathers them per unit alongside
    // successes.
    const auto refused = [done](int status, QJsonObject body) {
        body.insert(QStringLiteral("status"), status);
        done(body);
    };
    // Only a unit the fleet knows is checked against the scene; an unknown name is left for Admit
    // to refuse.
    if (units.Worker(unit) && !scene.Covers(unit))
        return Refuse(refused, ErrorCode::NotInScene, {unit, scene.name});
    const std::optional<UnitRef> admitted = core.Admit(actor, Action::RecallScene, unit, refused);
    if (!admitted)
        return;
    QStringList names;
    QList<NamedValue> now, volumes;
    for (const NamedValue &setting : scene.settings) {
        names << setting.setting.Name();
        (scene.fade > 0 && IsVolume(setting) ? volumes : now).append(setting);
    }
    const QJsonObject tag{{QStringLiteral("scene"), scene.name}};
    // The intent names every setting, faded or not, and is written before anything is sent; when
    // it cannot be written, nothing is sent.
    if (!core.WriteIntent(actor, *admitted, names, refused, tag))
        return;
    // A new recall ends the unit's running fade as stopped, so two fades never drive the same
    // unit.
    if (const std::shared_ptr<Fade> running = fades.value(unit))
        EndFade(running, false);
    const auto sent = [this, actor, scene, unit, ref = *admitted, volumes, refused, done](int status, const QJsonObject &body) {
        if (status != 200)
            return refused(status, body);
        const QJsonArray results = body[QStringLiteral("results")].toArray();
        if (!volumes.isEmpty())
            return StartFade(actor, scene, ref, volumes, results, done);
        QHash<QString, int> targets;
        for (const QJsonValue &r : results)
            if (r[QStringLiteral("result")].toString() == QLatin1String("ok"))
                targets.insert(r[QStringLiteral("setting")].toString(), r[QStringLiteral("new")].toInt());
        units.Worker(unit)->Recalled(scene.name, targets, {});
        done({{QStringLiteral("status"), 200}, {QStringLiteral("results"), results}});
    };
    // With nothing to send now, sent runs at once with empty results, so a scene made only of
    // faded volumes goes straight to StartFade.
    if (now.isEmpty())
        return sent(200, {{QStringLiteral("results"), QJsonArray()}});
    core.SendAdmitted(actor, *admitted, now, tag, true, sent);
}

// The volumes and maxima are read first, so that the steps start where the unit is.
void SceneRecall::StartFade(const Actor &actor, const Scene &scene, const UnitRef &ref, const QList<NamedValue> &volumes,
                            const QJsonArray &sent, const Done &done)
{
    const QString unit = ref.name;
    // A unit gone between the recall and its read: the fade cannot start where it is.
    const auto refused = [done](int status, QJsonObject body) {
        // A 409 from the read is marked unit-unreachable, so the caller sees why the fade never
        // started.
        if (status == 409)
            body.insert(QStringLiteral("code"), QStringLiteral("unit-unreachable"));
        body.insert(QStringLiteral("status"), status);
        done(body);
    };
    core.ReadVolumes(actor, unit, volumes, [this, actor, scene, ref, unit, volumes, sent, done](const VolumesRead &held) {
        // Fewer values than volumes means the read was cut short, so no fade is built and the
        // recall answers unreachable.
        if (held.size() < volumes.size()) {
            QJsonObject json = ErrorJson(ErrorCode::UnitUnreachable, {CommandFailureText(CommandOutcome::Lost)});
            json.insert(QStringLiteral("status"), ErrorStatus(ErrorCode::UnitUnreachable));
            return done(json);
        }
        auto fade = std::make_shared<Fade>();
        fade->actor = actor;
        fade->actor.left = nullptr;  // the steps go on when whoever asked has gone
        fade->unit = unit;
        fade->ref = ref;
        fade->scene = scene.name;
        fade->seconds = scene.fade;
        QJsonArray results = sent;
        QHash<QString, int> targets;
        for (const QJsonValue &r : sent)
            if (r[QStringLiteral("result")].toString() == QLatin1String("ok"))
                targets.insert(r[QStringLiteral("setting")].toString(), r[QStringLiteral("new")].toInt());
        // The core holds each step to the cap in force, so the fade aims where the steps will stop.
        const std::optional<CapInForce> cap = CapOn(OpenCaps(reloadable.Current().caps, QDateTime::currentDateTime()), unit);
        QStringList fading;
        for (int i = 0; i < volumes.size(); ++i) {
            // The aim is the scene's value, lowered to the read maximum and then to the cap: scene
            // 40, maximum 30 and cap 25 give 25.
            int to = std::min<int>(volumes[i].value, held[i].second);
            if (const int limit = cap ? cap->Limit(volumes[i].setting) : -1; limit >= 0)
                to = std::min(to, limit);
            fade->channels.append({volumes[i], held[i].first, to, held[i].first, false});
            // Channels going 10 to 25 and 30 to 20 give 15 steps; the second channel then changes
            // on 10 of them.
            fade->steps = std::max(fade->steps, std::abs(to - held[i].first));
            targets.insert(volumes[i].setting.Name(), to);
            fading << volumes[i].setting.Name();
            results.append(QJsonObject{{QStringLiteral("setting"), volumes[i].setting.Name()},
                                       {QStringLiteral("old"), held[i].first},
                                       {QStringLiteral("new"), to},
                                       {QStringLiteral("shown"), volumes[i].setting.Shown(quint8(to))},
                                       {QStringLiteral("result"), QStringLiteral("fading")},
                                       {QStringLiteral("seconds"), scene.fade}});
        }
        // The reply goes out as soon as the fade starts, with each faded volume marked fading; the
        // final outcome reaches only the audit log.
        units.Worker(unit)->Recalled(scene.name, targets, fading);
        done({{QStringLiteral("status"), 200}, {QStringLiteral("results"), results}});
        fades.insert(unit, fade);
        fade->timer.setSingleShot(true);
        // A weak pointer keeps the fade from owning itself through its own timer, which would stop
        // it from ever being freed.
        connect(&fade->timer, &QTimer::timeout, this, [this, weak = std::weak_ptr<Fade>(fade)] {
            if (const std::shared_ptr<Fade> f = weak.lock())
                Step(f);
        });
        fade->clock.start();
        Step(fade);
    }, refused);
}

void SceneRecall::Step(const std::shared_ptr<Fade> &fade)
{
    // A fade that was replaced or ended is no longer in fades, so its step is dropped.
    if (fades.value(fade->unit) != fade)
        return;
    // After the last step the fade ends as whole; with zero steps it ends on the first call.
    if (fade->step >= fade->steps)
        return EndFade(fade, true);
    ++fade->step;
    QList<NamedValue> wanted;
    for (const Fade::Channel &c : std::as_const(fade->channels)) {
        // From 10 to 25 over 15 steps, step 4 gives 14; a channel whose value would not change is
        // left out of the send.
        const int at = c.from + int(std::lround(double(c.to - c.from) * fade->step / fade->steps));
        if (c.stopped || at == c.last)
            continue;
        NamedValue step = c.setting;
        step.value = quint8(at);
        wanted.append(step);
    }
    const auto next = [fade] {
        // Step k is due at seconds*k/steps: 3 seconds over 15 steps puts step 5 at 1000 ms, less
        // the time already spent and never below zero.
        const qint64 due = qint64(fade->seconds) * 1000 * fade->step / fade->steps;
        fade->timer.start(int(std::max<qint64>(0, due - fade->clock.elapsed())));
    };
    if (wanted.isEmpty())
        return next();
    core.SendAdmitted(fade->actor, fade->ref, wanted, {}, false, [this, fade, next](int status, const QJsonObject &body) {
        // A fade that ended while the send was out ignores its answer.
        if (fades.value(fade->unit) != fade)
            return;
        QList<NamedValue> giveBack;
        for (const QJsonValue &r : body[QStringLiteral("results")].toArray())
            for (Fade::Channel &c : fade->channels) {
                if (r[QStringLiteral("setting")].toString() != c.setting.setting.Name())
                    continue;
                const int old = r[QStringLiteral("old")].toInt(-1), before = c.last;
                c.last = r[QStringLiteral("new")].toInt();
                // The unit's old value must match the value last sent; otherwise another hand
                // moved the volume, or the step failed.
                if (r[QStringLiteral("result")].toString() == QLatin1String("ok") && old == before)
                    continue;
                // Another hand moved it since the last step: the fade leaves it where that hand put it.
                c.stopped = true;
                // When the unit reported what it held, that value is sent back over this step and
                // kept as last.
                if (old >= 0) {
                    giveBack.append(c.setting);
                    giveBack.last().value = quint8(old);
                    c.last = old;
                }
            }
        if (!giveBack.isEmpty())
            core.SendAdmitted(fade->actor, fade->ref, giveBack, {}, false, [](int, const QJsonObject &) {});
        // A failed send, or every channel stopped, ends the fade as not whole.
        if (status != 200 || std::all_of(fade->channels.cbegin(), fade->channels.cend(), [](const Fade::Channel &c) { return c.stopped; }))
            return EndFade(fade, false);
        next();
    });
}

// The fade's outcome per volume, audited as one change from where it started.
void SceneRecall::EndFade(const std::shared_ptr<Fade> &fade, bool whole)
{
    // The fade is removed only while it is still the current one, so ending a replaced fade leaves
    // its successor running.
    if (fades.value(fade->unit) == fade)
        fades.remove(fade->unit);
    fade->timer.stop();
    for (const Fade::Channel &c : std::as_const(fade->channels)) {
        // Settled gets each channel's aim, while the audit records where it started and where it
        // ended.
        units.Worker(fade->unit)->Settled(c.setting.setting.Name(), c.to);
        core.AuditResult(fade->actor, fade->unit, {{QStringLiteral("setting"), c.setting.setting.Name()},
                                               {QStringLiteral("old"), c.from},
                                               {QStringLiteral("new"), c.last},
                                               {QStringLiteral("shown"), c.setting.setting.Shown(quint8(c.last))},
                                               {QStringLiteral("result"), whole && !c.stopped ? QStringLiteral("ok") : QStringLiteral("stopped")},
                                               {QStringLiteral("scene"), fade->scene},
                                               {QStringLiteral("fade"), fade->seconds}});
    }
}
