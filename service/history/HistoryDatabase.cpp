/*
 * Keeps the room change history in an SQLite file through Qt SQL, on a connection named by a fresh
 * UUID. Open runs a quick check, moves a damaged file and its WAL and SHM files aside to start a
 * new history, then creates the tables and prepares the one insert statement. Insert, Find, Spans
 * and Report need a successful Open first. Find and Spans share Where to turn a HistoryQuery into
 * a filter with bound values, and Report hands the database and room event table to the usage
 * report query.
 */
#include "HistoryDatabase.h"

#include "UsageReportQuery.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <cstdio>

namespace {

QVariant TextOrNull(const QString &text)
{
    // Role, cause, request and venue are stored as NULL when empty, and Find reads a NULL back as
    // an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// Qt keeps database connections in one process-wide table by name, so a UUID keeps two
// HistoryDatabase objects from taking each other's connection.
HistoryDatabase::HistoryDatabase(QString path)
    : path(std::move(path)), connection(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

HistoryDatabase::~HistoryDatabase()
{
    // Every query and table holding the connection is released and the handle dropped before
    // removeDatabase, which Qt expects once no object uses the connection.
    insert = QSqlQuery();
    events = RoomEventTable();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

bool HistoryDatabase::Open(QString *error)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // A file that will not open and one that opens but fails the check are both moved aside, and
    // the second open creates a new empty file at the same path.
    if (db.open() && Usable())
        return CreateTables(error);
    MoveAside();
    if (!db.open()) {
        *error = QStringLiteral("history %1: %2").arg(path, db.lastError().text());
        return false;
    }
    return CreateTables(error);
}

bool HistoryDatabase::Usable()
{
    QSqlQuery check(db);
    // quick_check returns a single row reading "ok" when it finds nothing wrong, and rows
    // describing problems otherwise.
    return check.exec(QStringLiteral("PRAGMA quick_check")) && check.next()
           && check.value(0).toString() == QLatin1String("ok");
}

void HistoryDatabase::MoveAside()
{
    db.close();
    // The local time stamp in the new name, to the second, keeps one moved-aside file from being
    // overwritten by a later one.
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::rename(path, aside);
    // What the journal held belonged to the damaged file.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::rename(path + suffix, aside + suffix);
    std::fprintf(stderr, "quorind: history %s could not be read; moved to %s, a new history started\n",
                 qPrintable(path), qPrintable(aside));
}

bool HistoryDatabase::CreateTables(QString *error)
{
    QSqlQuery q(db);
    // Each statement uses IF NOT EXISTS, so the same list runs on a new file and on one already
    // set up.
    for (const char *statement :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
          "CREATE TABLE IF NOT EXISTS changes(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, time TEXT NOT NULL,"
          " room TEXT NOT NULL, setting TEXT NOT NULL, old INTEGER, new INTEGER NOT NULL, actor TEXT NOT NULL,"
          " kind TEXT NOT NULL, role TEXT, cause TEXT, request TEXT, venue TEXT)",
          "CREATE INDEX IF NOT EXISTS changes_room_t ON changes(room, t)",
          "CREATE INDEX IF NOT EXISTS changes_t ON changes(t)",
          "CREATE TABLE IF NOT EXISTS snapshots(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, time TEXT NOT NULL,"
          " room TEXT NOT NULL, name TEXT, reason TEXT NOT NULL, kept INTEGER NOT NULL, settings BLOB NOT NULL)",
          "CREATE INDEX IF NOT EXISTS snapshots_room_t ON snapshots(room, t)",
          "CREATE TABLE IF NOT EXISTS thinned(changes_before INTEGER NOT NULL)"}) {
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = QStringLiteral("history %1: %2").arg(path, q.lastError().text());
            return false;
        }
    }
    // The venue column in CREATE TABLE only covers new files; an existing table gets it here.
    if (!AddVenueColumn(error))
        return false;
    if (!events.Create(db, error))
        return false;
    insert = QSqlQuery(db);
    return insert.prepare(QStringLiteral("INSERT INTO changes(t, time, room, setting, old, new, actor, kind, role,"
                                         " cause, request, venue) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

// A file written before rooms had venues keeps its rows: they are the service's own rooms.
bool HistoryDatabase::AddVenueColumn(QString *error)
{
    QSqlQuery q(db);
    // Selecting the column with LIMIT 0 succeeds only if it exists; otherwise ALTER adds it, and
    // the error reported is that of the ALTER.
    if (q.exec(QStringLiteral("SELECT venue FROM changes LIMIT 0"))
        || q.exec(QStringLiteral("ALTER TABLE changes ADD COLUMN venue TEXT")))
        return true;
    *error = QStringLiteral("history %1: %2").arg(path, q.lastError().text());
    return false;
}

bool HistoryDatabase::Insert(const QList<HistoryRow> &rows)
{
    // One transaction per batch: a row that fails rolls back those before it, so a batch is
    // written whole or not at all.
    db.transaction();
    QSqlQuery &q = insert;
    for (const HistoryRow &row : rows) {
        // t holds epoch milliseconds for ordering and filtering, and time holds the local time
        // with its offset for display.
        q.addBindValue(row.time.toMSecsSinceEpoch());
        q.addBindValue(LocalWithOffset(row.time));
        q.addBindValue(row.room);
        q.addBindValue(row.setting);
        q.addBindValue(row.old ? QVariant(*row.old) : QVariant());
        q.addBindValue(row.value);
        q.addBindValue(row.actor);
        q.addBindValue(row.kind);
        q.addBindValue(TextOrNull(row.role));
        q.addBindValue(TextOrNull(row.cause));
        q.addBindValue(TextOrNull(row.request));
        q.addBindValue(TextOrNull(row.venue));
        if (!q.exec()) {
            std::fprintf(stderr, "quorind: history: %s\n", qPrintable(q.lastError().text()));
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// The WHERE clause of what query asks, with the values it binds.
QString HistoryDatabase::Where(const HistoryQuery &query, QVariantList *values)
{
    QStringList where;
    if (!query.rooms.isEmpty()) {
        where << QStringLiteral("room IN (%1)").arg(QStringList(query.rooms.size(), QStringLiteral("?")).join(','));
        for (const QString &room : query.rooms)
            *values << room;
    }
    const auto add = [&](bool given, const QString &condition, const QVariantList &bound) {
        if (given) {
            where << condition;
            *values << bound;
        }
    };
    add(query.since.isValid(), QStringLiteral("t >= ?"), {query.since.toMSecsSinceEpoch()});
    add(query.until.isValid(), QStringLiteral("t < ?"), {query.until.toMSecsSinceEpoch()});
    add(!query.setting.isEmpty(), QStringLiteral("setting = ?"), {query.setting});
    // One name matches either the actor column or the kind column, so the value is bound twice.
    add(!query.actor.isEmpty(), QStringLiteral("(actor = ? OR kind = ?)"), {query.actor, query.actor});
    add(!query.venue.isEmpty(), QStringLiteral("venue = ?"), {query.venue});
    // before is a row id cursor: only rows older than the id a previous page returned as next.
    add(query.before > 0, QStringLiteral("id < ?"), {query.before});
    // With since and setting given the clause is " WHERE t >= ? AND setting = ?" with the time in
    // ms and the setting name bound; with nothing given it is empty and every row matches.
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

HistoryPage HistoryDatabase::Find(const HistoryQuery &query) const
{
    QVariantList values;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id, time, room, setting, old, new, actor, kind, role, cause, request, venue"
                             " FROM changes%1 ORDER BY id DESC LIMIT ?")
                  .arg(Where(query, &values)));
    // Values are bound in the order Where wrote their placeholders, and the LIMIT value follows
    // them last.
    for (const QVariant &value : values)
        q.addBindValue(value);
    // One more than asked tells whether there is a next page.
    q.addBindValue(query.limit + 1);
    HistoryPage page;
    // A query that fails returns an empty page with no next, just like a filter that matches
    // nothing.
    if (!q.exec())
        return page;
    qint64 lastId = 0;
    while (q.next()) {
        // With limit 50 up to 51 rows come back; reaching the 51st sets next to the id of the
        // 50th, which as before on the next query starts the following page.
        if (page.rows.size() == query.limit) {
            page.next = lastId;
            break;
        }
        lastId = q.value(0).toLongLong();
        HistoryRow row{QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs), q.value(2).toString(),
                       q.value(3).toString(), std::nullopt, q.value(5).toInt(), q.value(6).toString(),
                       q.value(7).toString(), q.value(8).toString(), q.value(9).toString(), q.value(10).toString(),
                       q.value(11).toString()};
        // old is NULL for a change with no earlier value and then stays unset.
        if (!q.value(4).isNull())
            row.old = q.value(4).toInt();
        page.rows << row;
    }
    return page;
}

QList<SettingSpan> HistoryDatabase::Spans(const HistoryQuery &query) const
{
    QVariantList values;
    QSqlQuery q(db);
    // Per setting, the first window takes old from its earliest change and the second takes new
    // from its latest; both are equal across the partition, so DISTINCT leaves one row per
    // setting, as volume changed 3 to 5 then 5 to 7 gives a span from 3 to 7.
    q.prepare(QStringLiteral("SELECT DISTINCT setting,"
                             " first_value(old) OVER (PARTITION BY setting ORDER BY t, id),"
                             " first_value(new) OVER (PARTITION BY setting ORDER BY t DESC, id DESC)"
                             " FROM changes%1 ORDER BY setting")
                  .arg(Where(query, &values)));
    for (const QVariant &value : values)
        q.addBindValue(value);
    QList<SettingSpan> spans;
    if (!q.exec())
        return spans;
    while (q.next()) {
        SettingSpan span{q.value(0).toString(), std::nullopt, q.value(2).toInt()};
        // A NULL old on the earliest change leaves first unset.
        if (!q.value(1).isNull())
            span.first = q.value(1).toInt();
        spans << span;
    }
    return spans;
}

UsageReport HistoryDatabase::Report(const ReportAsk &ask) const
{
    return ReadUsageReport(db, events, ask);
}
