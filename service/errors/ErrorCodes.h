#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Every error quorind answers with. Some share a code and differ in their words
// (a venue's unit and a head office's room are both no-such-unit).
enum class ErrorCode {
    // Reading the request
    UnreadableRequest, HeadersTooLarge, BadLineEnd, BadRequestLine, HeaderContinued, BadHeaderLine,
    LengthRequired, BadContentLength, BodyTooLarge, ShuttingDown, PageGaveUp,
    // Routes and sessions
    NoSuchRoute, MethodNotAllowed, MetricsLocalOnly, LoginNeeded, CsrfMissing, LoginNotJson, ForeignOrigin,
    LoginIncomplete, TooManyTries, WrongLogin, LoginBusy, TooManyStreams,
    TooManyViewerStreams, TooManyAccountStreams, TooManySessionStreams,
    KeyRefused, KeyNotForPage, KeyTooFast,
    // Rights
    ForbiddenReadState, ForbiddenReadSettings, ForbiddenChangeSetting, ForbiddenBackup, ForbiddenVerify,
    ForbiddenRestore, ForbiddenRepair, ForbiddenEnforce, ForbiddenAudit, ForbiddenRecallScene, ForbiddenReadAlerts,
    ForbiddenReadReport,
    SettingNotForStaff, SceneNotForStaff,
    // Units and their settings
    UnitNameExpected, NoSuchUnit, NotYourUnit, UnitOffline, UnitBusy, UnitStoppedAnswering, SettingsExpected,
    NoSuchSetting, NoSuchValue, SettingUnreadable, SettingsCount, ReadIncomplete, FileIncomplete, FileWrongModel,
    NotASettingsFile, RestoreIncomplete, NoApprovedFile, RepairIncomplete,
    // A room's history
    MomentExpected, NoMoment, NoSuchSnapshot, SettingsNotRead, SnapshotNameExpected,
    // The audit log
    AuditUnwritable, AuditUnreadable,
    // Scenes
    BadRecall, NoSuchScene, NoUnits, NotInScene, UnitUnreachable,
    // Reports
    ReportDays,
    // Room sessions
    ForbiddenSession, BadSession, BadUntil, SessionOpen, SessionNotOpen, RoomResetting,
    // MQTT commands
    CommandExpired,
    // A head office
    HeadOfficeAdminsOnly, NoSuchRoom, NoSuchVenue, VenueOnly, VenuesOrUnitsExpected, VenueOffline, VenueNoAnswer,
    TooManyCommands, TooManyCommandsWait,
};

// The HTTP status it is answered with.
int ErrorStatus(ErrorCode error);
// The stable code a page words in its own language.
QString ErrorCodeName(ErrorCode error);
// The English words, %1 and on filled from args in one pass: an argument's own "%2" stays as written.
QString ErrorText(ErrorCode error, const QStringList &args = {});
// {"error": text, "code": code}: the one shape of every error.
QJsonObject ErrorJson(ErrorCode error, const QStringList &args = {});
// The same as compact JSON bytes, for answers written straight to a socket.
QByteArray ErrorBytes(ErrorCode error, const QStringList &args = {});
