// The change core in one process with a simulated unit on a pseudo-terminal: what each
// role may do, the intent line before anything reaches the unit, and the announcement.
#include "AuditLog.h"
#include "ChangeCore.h"
#include "Metrics.h"
#include "ServiceConfig.h"
#include "SimulatorTerminal.h"
#include "UnitFleet.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

Actor Someone(Role role)
{
    return {Actor::Kind::Person, QStringLiteral("someone"), QStringLiteral("127.0.0.1"), role, {}, nullptr};
}

// A venue of one room: the unit, its worker and the core, with the audit log at auditPath.
struct Venue
{
    QTemporaryDir dir;
    SimulatorTerminal sim;
    std::optional<ServiceConfig> config;
    AuditLog audit;
    Metrics metrics;
    std::unique_ptr<UnitFleet> fleet;
    std::unique_ptr<ChangeCore> core;

    explicit Venue(const QString &auditPath = {})
    {
        QVERIFY(sim.Open());
        const QString path = dir.filePath(QStringLiteral("quorind.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[service]\nlisten=127.0.0.1:1\naccounts=accounts.json\naudit=%1\nstate=.\n[room1]\nport=%2\n")
                       .arg(auditPath.isEmpty() ? dir.filePath(QStringLiteral("audit.log")) : auditPath, sim.Path())
                       .toUtf8());
        file.close();
        QString error;
        config = ReadServiceConfig(path, &error);
        QVERIFY2(config, qPrintable(error));
        QVERIFY2(audit.Open(config->audit, &error), qPrintable(error));
        fleet = std::make_unique<UnitFleet>(*config, metrics);
        core = std::make_unique<ChangeCore>(*config, audit, *fleet, metrics);
        fleet->Start();
        QTRY_VERIFY_WITH_TIMEOUT(fleet->State(QStringLiteral("room1")).link == UnitState::Link::Online, 10000);
        ready = true;
    }
    ~Venue()
    {
        if (fleet)
            fleet->Stop();
    }
    bool ready = false;

    QStringList AuditResults() const
    {
        QFile file(config->audit);
        QStringList results;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    results << QJsonDocument::fromJson(line)[QStringLiteral("result")].toString();
        return results;
    }
    quint8 MusicVolume() { return sim.Processor().Value(ParamBlock::ChannelVolume, 0, 0); }
};

struct Replied
{
    int status = 0;
    QJsonObject body;
    ChangeCore::Reply Reply()
    {
        return [this](int s, const QJsonObject &b) {
            status = s;
            body = b;
        };
    }
};

} // namespace

class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void eachRoleIsRefusedBeforeItsIntent();
    void aChangeIsWrittenAsIntentThenResultAndAnnounced();
    void nothingReachesTheUnitWhenTheLogCannotBeWritten();
    void aRestoreIsAuditedWithItsOutcome();
};

void TestCore::eachRoleIsRefusedBeforeItsIntent()
{
    Venue venue;
    QVERIFY(venue.ready);
    const quint8 before = venue.MusicVolume();
    const QList<NamedValue> louder{ReadNamedValue(QStringLiteral("MUS volume"), QString::number(before + 3))};
    Replied change, restore, repair;
    venue.core->Change(Someone(Role::Viewer), QStringLiteral("room1"), louder, change.Reply());
    venue.core->Restore(Someone(Role::Staff), QStringLiteral("room1"), SettingsSnapshot(),
                        [](const TransferResult &) { QFAIL("a staff restore ran"); }, restore.Reply());
    venue.core->Repair(Someone(Role::Viewer), QStringLiteral("room1"),
                       [](const TransferResult &) { QFAIL("a viewer repair ran"); }, repair.Reply());
    QCOMPARE(change.status, 403);
    QCOMPARE(restore.status, 403);
    QCOMPARE(repair.status, 403);
    Replied other;
    Actor elsewhere = Someone(Role::Admin);
    elsewhere.units = QStringList{QStringLiteral("room2")};
    venue.core->Change(elsewhere, QStringLiteral("room1"), louder, other.Reply());
    QCOMPARE(other.body[QStringLiteral("code")].toString(), QStringLiteral("not-your-unit"));
    QVERIFY(venue.AuditResults().isEmpty());
    QCOMPARE(venue.MusicVolume(), before);
}

void TestCore::aChangeIsWrittenAsIntentThenResultAndAnnounced()
{
    Venue venue;
    QVERIFY(venue.ready);
    QSignalSpy announced(venue.core.get(), &ChangeCore::Changed);
    Replied change;
    venue.core->Change(Someone(Role::Staff), QStringLiteral("room1"),
                       {ReadNamedValue(QStringLiteral("MUS volume"), QStringLiteral("21"))}, change.Reply());
    QCOMPARE(venue.AuditResults(), QStringList{QStringLiteral("asked")});
    QTRY_COMPARE_WITH_TIMEOUT(change.status, 200, 10000);
    QCOMPARE(venue.MusicVolume(), quint8(21));
    QCOMPARE(venue.AuditResults(), (QStringList{QStringLiteral("asked"), QStringLiteral("ok")}));
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced[0][1].toJsonObject()[QStringLiteral("new")].toInt(), 21);
}

void TestCore::nothingReachesTheUnitWhenTheLogCannotBeWritten()
{
    Venue venue(QStringLiteral("/dev/full"));
    QVERIFY(venue.ready);
    const quint8 before = venue.MusicVolume();
    Replied change;
    venue.core->Change(Someone(Role::Admin), QStringLiteral("room1"),
                       {ReadNamedValue(QStringLiteral("MUS volume"), QString::number(before + 5))}, change.Reply());
    QCOMPARE(change.status, 503);
    QCOMPARE(change.body[QStringLiteral("code")].toString(), QStringLiteral("audit-unwritable"));
    QTest::qWait(200);  // a frame sent by mistake would have arrived by now
    QCOMPARE(venue.MusicVolume(), before);
}

void TestCore::aRestoreIsAuditedWithItsOutcome()
{
    Venue venue;
    QVERIFY(venue.ready);
    std::optional<TransferResult> backup;
    Replied refused;
    venue.core->Backup(Someone(Role::Admin), QStringLiteral("room1"), [&](const TransferResult &t) { backup = t; },
                       refused.Reply());
    QTRY_VERIFY_WITH_TIMEOUT(backup, 60000);
    QCOMPARE(backup->outcome, TransferOutcome::Complete);
    Replied change;
    venue.core->Change(Someone(Role::Admin), QStringLiteral("room1"),
                       {ReadNamedValue(QStringLiteral("MUS volume"), QStringLiteral("7"))}, change.Reply());
    QTRY_COMPARE_WITH_TIMEOUT(change.status, 200, 10000);
    std::optional<TransferResult> restored;
    venue.core->Restore(Someone(Role::Admin), QStringLiteral("room1"), backup->held,
                        [&](const TransferResult &t) { restored = t; }, refused.Reply());
    QTRY_VERIFY_WITH_TIMEOUT(restored, 120000);
    QCOMPARE(RestoreWord(*restored), QStringLiteral("ok"));
    QCOMPARE(venue.AuditResults().mid(2), (QStringList{QStringLiteral("asked"), QStringLiteral("ok")}));
    QCOMPARE(refused.status, 0);
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
