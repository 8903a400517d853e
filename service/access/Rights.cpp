/*
 * Holds one table row per action, naming the roles allowed, the roles limited to staff-marked
 * settings or scenes, the refusal given, and whether the action changes a unit or is asked of one.
 * Each public query finds the action's row by a linear search and answers from it. The setting and
 * scene checks first ask the general question and only then apply the staff limit.
 */
#include "Rights.h"

#include <QList>

namespace {

// Every right there is, in one place: who may do what, and what the others are told.
struct Right
{
    // Each Action must have exactly one row; RightOf returns the first it finds and has no answer
    // for a missing one.
    Action action;
    const char *name;
    QList<Role> roles;
    // Only consulted by ForbiddenSetting and ForbiddenScene; Forbidden alone never looks at it.
    QList<Role> listedOnly;  // roles that may change only the settings the staff= list names,
                             // or recall only the scenes marked staff=true
    ErrorCode refusal;
    bool changes;            // written to the audit log as asked before anything is sent
    bool onUnit;             // asked of one unit, which must be named and exist
};

const QList<Right> &Table()
{
    // Built once on first use, a function-local static, so its construction is thread-safe under
    // C++11.
    static const QList<Right> table{
        {Action::ReadState, "read-state", {Role::Admin, Role::Staff, Role::Viewer}, {}, ErrorCode::ForbiddenReadState, false, true},
        {Action::ReadSettings, "read-settings", {Role::Admin, Role::Staff, Role::Viewer}, {}, ErrorCode::ForbiddenReadSettings, false, true},
        {Action::ChangeSetting, "change-setting", {Role::Admin, Role::Staff}, {Role::Staff}, ErrorCode::ForbiddenChangeSetting, true, true},
        {Action::Backup, "backup", {Role::Admin, Role::Viewer}, {}, ErrorCode::ForbiddenBackup, false, true},
        {Action::Verify, "verify", {Role::Admin, Role::Viewer}, {}, ErrorCode::ForbiddenVerify, false, true},
        {Action::Restore, "restore", {Role::Admin}, {}, ErrorCode::ForbiddenRestore, true, true},
        {Action::Repair, "repair", {Role::Admin}, {}, ErrorCode::ForbiddenRepair, true, true},
        {Action::Enforce, "enforce", {Role::Admin}, {}, ErrorCode::ForbiddenEnforce, true, true},
        {Action::Audit, "audit", {Role::Admin}, {}, ErrorCode::ForbiddenAudit, false, false},
        {Action::RecallScene, "recall-scene", {Role::Admin, Role::Staff}, {Role::Staff}, ErrorCode::ForbiddenRecallScene, true, true},
        {Action::ReadAlerts, "read-alerts", {Role::Admin}, {}, ErrorCode::ForbiddenReadAlerts, false, false},
        {Action::ReadHistory, "read-history", {Role::Admin, Role::Staff, Role::Viewer}, {}, ErrorCode::ForbiddenReadState, false, true},
        {Action::ReadReport, "read-report", {Role::Admin}, {}, ErrorCode::ForbiddenReadReport, false, false},
        {Action::Session, "session", {Role::Admin, Role::Staff}, {}, ErrorCode::ForbiddenSession, false, true},
    };
    return table;
}

Refusal RefusalOf(ErrorCode error, const QStringList &args = {})
{
    // Status, text and stable code all come from the same error, with args filling its
    // placeholders.
    return {ErrorStatus(error), ErrorText(error, args), ErrorCodeName(error), error, args};
}

const Right &RightOf(Action action)
{
    for (const Right &right : Table())
        if (right.action == action)
            return right;
    // Reaching this means an Action has no row, which the behaviour then leaves undefined.
    Q_UNREACHABLE();
}

} // namespace

std::optional<Refusal> Forbidden(Role role, Action action)
{
    const Right &right = RightOf(action);
    // For example Role::Viewer asking Action::Restore finds only Admin listed and gets
    // ForbiddenRestore.
    if (right.roles.contains(role))
        return std::nullopt;
    return RefusalOf(right.refusal);
}

std::optional<Refusal> ForbiddenSetting(Role role, const QString &setting, const QStringList &staff)
{
    if (const std::optional<Refusal> refusal = Forbidden(role, Action::ChangeSetting))
        return refusal;
    // Admin is not listed as limited and passes at once. Staff passes only for a setting in the
    // staff list: Staff changing "volume" with staff={"volume"} passes, while "gain" gives
    // SettingNotForStaff with "gain" as its argument.
    if (!RightOf(Action::ChangeSetting).listedOnly.contains(role) || staff.contains(setting))
        return std::nullopt;
    return RefusalOf(ErrorCode::SettingNotForStaff, {setting});
}

std::optional<Refusal> ForbiddenScene(Role role, const QString &scene, bool forStaff)
{
    if (const std::optional<Refusal> refusal = Forbidden(role, Action::RecallScene))
        return refusal;
    // The same shape as settings, but the mark comes with the scene rather than from a list.
    if (!RightOf(Action::RecallScene).listedOnly.contains(role) || forStaff)
        return std::nullopt;
    return RefusalOf(ErrorCode::SceneNotForStaff, {scene});
}

bool Changes(Action action)
{
    return RightOf(action).changes;
}

bool OnUnit(Action action)
{
    return RightOf(action).onUnit;
}

QString ActionName(Action action)
{
    return QString::fromLatin1(RightOf(action).name);
}
