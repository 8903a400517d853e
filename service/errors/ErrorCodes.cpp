/*
 * Maps each ErrorCode to the stable code a page reads, the HTTP status and the English words, all
 * from the one Rows table. Each public function looks its row up with a linear scan: ErrorStatus
 * and ErrorCodeName return one field, and ErrorText fills the row's placeholders from args.
 * ErrorJson puts text and code together and ErrorBytes serialises that. Placeholders are filled by
 * Filled, not QString::arg, so numbering in the pattern and text inside an argument are both
 * handled in a single left-to-right pass. A code string may appear on several rows, so it can't be
 * turned back into a single ErrorCode.
 */
#include "ErrorCodes.h"

#include <QJsonDocument>

namespace {

// One line of the table: the enum value it answers for, the code string sent as "code", the HTTP
// status, and the English pattern with %1, %2 placeholders.
struct Row
{
    ErrorCode error;
    // Not unique across rows: four rows send too-many-streams, and no-such-unit serves both a
    // venue's unit and a head office's room, so a page that words errors by code shows them alike.
    const char *code;
    int status;
    // May be empty, as on ForbiddenReadState and ForbiddenReadSettings, which then answer with an
    // empty "error" string.
    const char *text;
};

// Every code with its status and words. tests/page/check_error_codes.py reads the codes
// from here, so keep each row on one line in this shape.
const Row Rows[] = {
    {ErrorCode::UnreadableRequest, "unreadable-request", 400, "unreadable request"},
    {ErrorCode::HeadersTooLarge, "headers-too-large", 431, "headers over 16 KB"},
    {ErrorCode::BadLineEnd, "bad-line-end", 400, "a line ends in CR LF"},
    {ErrorCode::BadRequestLine, "bad-request-line", 400, "bad request line"},
    {ErrorCode::HeaderContinued, "header-continued", 400, "a header continues on the next line"},
    {ErrorCode::BadHeaderLine, "bad-header-line", 400, "bad header line"},
    {ErrorCode::LengthRequired, "length-required", 411, "a body needs its Content-Length"},
    {ErrorCode::BadContentLength, "bad-content-length", 400, "one Content-Length of digits"},
    {ErrorCode::BodyTooLarge, "body-too-large", 413, "body over 1 MB"},
    {ErrorCode::ShuttingDown, "shutting-down", 503, "the service is shutting down"},
    {ErrorCode::PageGaveUp, "page-gave-up", 408, "the page stopped waiting for this request"},
    {ErrorCode::NoSuchRoute, "no-such-route", 404, "no such route"},
    {ErrorCode::MethodNotAllowed, "method-not-allowed", 405, "%1 only"},
    {ErrorCode::MetricsLocalOnly, "metrics-local-only", 403, "metrics are for this machine only"},
    {ErrorCode::LoginNeeded, "login-needed", 401, "log in first"},
    {ErrorCode::CsrfMissing, "csrf-missing", 403, "a change needs the page's CSRF token"},
    {ErrorCode::LoginNotJson, "login-not-json", 415, "a login is a JSON object"},
    {ErrorCode::ForeignOrigin, "foreign-origin", 403, "a login comes from this service's own page"},
    {ErrorCode::LoginIncomplete, "login-incomplete", 400, "user and password expected"},
    {ErrorCode::TooManyTries, "too-many-tries", 429, "too many tries: wait %1 s"},
    {ErrorCode::WrongLogin, "wrong-login", 401, "wrong user or password"},
    {ErrorCode::LoginBusy, "login-busy", 503, "too many logins at once: try again"},
    {ErrorCode::TooManyStreams, "too-many-streams", 503, "too many event streams"},
    {ErrorCode::TooManyViewerStreams, "too-many-streams", 503, "too many event streams for viewers"},
    {ErrorCode::TooManyAccountStreams, "too-many-streams", 503, "too many event streams for this account"},
    {ErrorCode::TooManySessionStreams, "too-many-streams", 503, "too many event streams for this session"},
    {ErrorCode::KeyRefused, "key-refused", 401, "this key is wrong, removed or expired"},
    {ErrorCode::KeyNotForPage, "key-not-for-page", 403, "a key is for machines: it opens no page, login, session or event stream"},
    {ErrorCode::KeyTooFast, "key-too-fast", 429, "too many requests with this key: wait %1 s"},
    {ErrorCode::ForbiddenReadState, "forbidden-read-state", 403, ""},
    {ErrorCode::ForbiddenReadSettings, "forbidden-read-settings", 403, ""},
    {ErrorCode::ForbiddenChangeSetting, "forbidden-change-setting", 403, "a viewer changes nothing"},
    {ErrorCode::ForbiddenBackup, "forbidden-backup", 403, "backups are for admins and viewers"},
    {ErrorCode::ForbiddenVerify, "forbidden-verify", 403, "verifying is for admins and viewers"},
    {ErrorCode::ForbiddenRestore, "forbidden-restore", 403, "a restore is for admins"},
    {ErrorCode::ForbiddenRepair, "forbidden-repair", 403, "repairing is for admins"},
    {ErrorCode::ForbiddenEnforce, "forbidden-enforce", 403, "enforcing the approved values is for admins"},
    {ErrorCode::ForbiddenAudit, "forbidden-audit", 403, "the audit log is for admins"},
    {ErrorCode::ForbiddenRecallScene, "forbidden-recall-scene", 403, "a viewer recalls no scene"},
    {ErrorCode::ForbiddenReadAlerts, "forbidden-read-alerts", 403, "alerts are for admins"},
    {ErrorCode::ForbiddenReadReport, "forbidden-read-report", 403, "reports are for admins"},
    {ErrorCode::SettingNotForStaff, "setting-not-for-staff", 403, "%1 is not for staff to change"},
    {ErrorCode::SceneNotForStaff, "scene-not-for-staff", 403, "the scene %1 is not for staff to recall"},
    {ErrorCode::UnitNameExpected, "unit-name-expected", 400, "a unit's name is expected"},
    {ErrorCode::NoSuchUnit, "no-such-unit", 404, "no unit is named \"%1\""},
    {ErrorCode::NotYourUnit, "not-your-unit", 403, "%1 is not one of your units"},
    {ErrorCode::UnitOffline, "unit-offline", 409, "%1 is offline: %2"},
    {ErrorCode::UnitBusy, "unit-busy", 409, "%1 is busy: too many requests wait for it"},
    {ErrorCode::UnitStoppedAnswering, "unit-stopped-answering", 409, "%1"},
    {ErrorCode::SettingsExpected, "settings-expected", 400, "a JSON object of settings and values expected"},
    {ErrorCode::NoSuchSetting, "no-such-setting", 400, "no setting is named \"%1\""},
    {ErrorCode::NoSuchValue, "no-such-value", 400, "\"%1\" is no value of %2"},
    {ErrorCode::SettingUnreadable, "setting-unreadable", 400, "%1 cannot be read back from a unit"},
    {ErrorCode::SettingsCount, "settings-count", 400, "name 1 to 256 settings, as ?name=MIC%20volume"},
    {ErrorCode::ReadIncomplete, "read-incomplete", 409, "the read did not complete: %1"},
    {ErrorCode::FileIncomplete, "file-incomplete", 400, "not a whole settings file: it lacks %1; nothing was sent"},
    {ErrorCode::FileWrongModel, "file-wrong-model", 400, "not a settings file of the %1"},
    {ErrorCode::NotASettingsFile, "not-a-settings-file", 400, "not a settings file, or a value is out of range"},
    {ErrorCode::RestoreIncomplete, "restore-incomplete", 409, "the restore did not complete: %1"},
    {ErrorCode::NoApprovedFile, "no-approved-file", 400, "%1 has no approved settings file (golden=)"},
    {ErrorCode::RepairIncomplete, "repair-incomplete", 409, "the repair did not complete: %1"},
    {ErrorCode::MomentExpected, "moment-expected", 400, "a moment expected, as %1=2026-05-01T23:00:00+08:00"},
    {ErrorCode::NoMoment, "no-moment", 404, "no settings of %1 are kept from as early as %2"},
    {ErrorCode::NoSuchSnapshot, "no-such-snapshot", 404, "%1 has no snapshot named \"%2\""},
    {ErrorCode::SettingsNotRead, "settings-not-read", 409, "%1 has not been read whole yet"},
    {ErrorCode::SnapshotNameExpected, "snapshot-name-expected", 400, "{\"name\": \"...\"} expected"},
    {ErrorCode::AuditUnwritable, "audit-unwritable", 503, "nothing was sent: the audit log cannot be written (%1)"},
    {ErrorCode::AuditUnreadable, "audit-unreadable", 503, "the audit log is not a regular file that can be read"},
    {ErrorCode::BadRecall, "bad-recall", 400, "nothing, or {\"units\": [names]} expected"},
    {ErrorCode::NoSuchScene, "no-such-scene", 404, "no scene is named \"%1\""},
    {ErrorCode::NoUnits, "no-units", 404, "the scene %1 is on none of your units"},
    {ErrorCode::NotInScene, "not-in-scene", 404, "%1 is not a unit of the scene %2"},
    {ErrorCode::UnitUnreachable, "unit-unreachable", 409, "%1"},
    {ErrorCode::ReportDays, "report-days", 400, "a report covers from 1 to 366 days, from=YYYY-MM-DD to=YYYY-MM-DD"},
    {ErrorCode::ForbiddenSession, "forbidden-session", 403, "a viewer opens and closes no room"},
    {ErrorCode::BadSession, "bad-session", 400, "{\"state\": \"open\"} with until, scene and party if wanted, or {\"state\": \"close\"} expected"},
    {ErrorCode::BadUntil, "bad-until", 400, "until takes HH:MM or a later ISO 8601 time, not \"%1\""},
    {ErrorCode::SessionOpen, "session-open", 409, "%1 is in use: close its session first"},
    {ErrorCode::SessionNotOpen, "session-not-open", 409, "%1 has no session open"},
    {ErrorCode::RoomResetting, "room-resetting", 409, "%1 is being put back for the next guests: try again in a moment"},
    {ErrorCode::CommandExpired, "command-expired", 504, "the command came after its deadline: nothing was done"},
    {ErrorCode::HeadOfficeAdminsOnly, "head-office-admins-only", 403, "at the head office only admins see the audit and alerts and send commands"},
    {ErrorCode::NoSuchRoom, "no-such-unit", 404, "no room is named \"%1\""},
    {ErrorCode::NoSuchVenue, "no-such-venue", 404, "no venue is named \"%1\""},
    {ErrorCode::VenueOnly, "venue-only", 404, "this is done on the venue's own service"},
    {ErrorCode::VenuesOrUnitsExpected, "venues-or-units-expected", 400, "name the venues or the rooms: {\"venues\": [...]} or {\"units\": [...]}"},
    {ErrorCode::VenueOffline, "venue-offline", 409, "%1 is offline: nothing was sent"},
    {ErrorCode::VenueNoAnswer, "venue-no-answer", 504, "%1 did not answer within %2 s"},
    {ErrorCode::TooManyCommands, "too-many-commands", 503, "too many commands wait for the venues' answers"},
    {ErrorCode::TooManyCommandsWait, "too-many-commands", 503, "too many commands wait"},
};

// Every ErrorCode passed to the functions below must have a row here, and the first matching row
// is the one used.
const Row &RowOf(ErrorCode error)
{
    for (const Row &row : Rows)
        if (row.error == error)
            return row;
    Q_UNREACHABLE();
}

// %1 to %9 replaced once each from args; a % with no argument stays.
QString Filled(const char *pattern, const QStringList &args)
{
    // The pattern is taken as UTF-8 and scanned one QChar at a time.
    const QString text = QString::fromUtf8(pattern);
    QString filled;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // n is the digit after the current character, or -1 at the end of the text or when that
        // character is not a digit, so a trailing % or "% " is copied as it is.
        const int n = i + 1 < text.size() ? text[i + 1].digitValue() : -1;
        // Only a single digit counts: with "%1 is offline: %2" and args Room 3 and no reply the
        // text becomes "Room 3 is offline: no reply"; "wait %1 s" with no args keeps "%1", since 1
        // exceeds args.size(), and "%0" stays because n must be at least 1.
        if (text[i] == QLatin1Char('%') && n >= 1 && n <= args.size()) {
            filled += args[n - 1];
            // Skips the digit just used, so the scan resumes after the placeholder and never
            // rescans the argument copied in.
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

} // namespace

int ErrorStatus(ErrorCode error)
{
    // Status codes in the table run from 400 to 504 and are written on the answer as they stand.
    return RowOf(error).status;
}

QString ErrorCodeName(ErrorCode error)
{
    // Codes are plain ASCII with hyphens, so Latin-1 decoding gives them unchanged.
    return QString::fromLatin1(RowOf(error).code);
}

QString ErrorText(ErrorCode error, const QStringList &args)
{
    // args are matched by position: args[0] fills %1, args[1] fills %2, and extra args are
    // ignored.
    return Filled(RowOf(error).text, args);
}

QJsonObject ErrorJson(ErrorCode error, const QStringList &args)
{
    // Built fresh on each call with the same two keys, so every answer has "error" and "code"
    // whatever the row.
    return {{QStringLiteral("error"), ErrorText(error, args)}, {QStringLiteral("code"), ErrorCodeName(error)}};
}

QByteArray ErrorBytes(ErrorCode error, const QStringList &args)
{
    // Compact output has no spaces or newlines, as {"error":"log in first","code":"login-needed"}
    // for LoginNeeded.
    return QJsonDocument(ErrorJson(error, args)).toJson(QJsonDocument::Compact);
}
