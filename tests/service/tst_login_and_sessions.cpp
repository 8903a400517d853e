#include "LoginThrottle.h"
#include "Sessions.h"

#include <QtTest>

// The login throttle and the sessions on clocks the test sets.
class TestLoginAndSessions : public QObject
{
    Q_OBJECT

private slots:
    void guesserIsSlowedNotTheOwner();
    void sessionExpiresAfterTheClockIsSetRight();
};

void TestLoginAndSessions::guesserIsSlowedNotTheOwner()
{
    LoginThrottle throttle;
    const QHostAddress guesser(QStringLiteral("10.0.0.66")), owner(QStringLiteral("10.0.0.7"));
    const QString desk = QStringLiteral("desk");
    int guessesTaken = 0, ownerTaken = 0;
    for (qint64 now = 0; now < 60000; now += 100) {
        guessesTaken += throttle.Admit(guesser, desk, now).waitMs == 0;
        if (now % 3000 == 0 && throttle.Admit(owner, desk, now).waitMs == 0) {
            ++ownerTaken;
            throttle.Succeeded(owner, desk, now);
        }
    }
    QCOMPARE(ownerTaken, 20);
    QVERIFY2(guessesTaken < 20, qPrintable(QString::number(guessesTaken)));

    // Guessers spread over addresses each get a try, then the account's count slows them all.
    LoginThrottle spread;
    spread.Succeeded(owner, desk, 0);
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(spread.Admit(QHostAddress(QStringLiteral("10.0.1.%1").arg(i)), desk, 1000).waitMs, 0);
    QVERIFY(spread.Admit(QHostAddress(QStringLiteral("10.0.1.1")), desk, 1100).waitMs > 0);
    // An address the account logged in from is let through with the right password only.
    QCOMPARE(spread.Admit(owner, desk, 1200).waitMs, 0);
    const LoginThrottle::Verdict again = spread.Admit(owner, desk, 1300);
    QVERIFY(again.waitMs > 0 && again.unlessRight);
}

void TestLoginAndSessions::sessionExpiresAfterTheClockIsSetRight()
{
    const QDateTime right = QDateTime::fromString(QStringLiteral("2027-01-10T12:00:00Z"), Qt::ISODate);
    Sessions::Now now{right.addDays(1), 1000};
    Sessions sessions({}, [&now] { return now; });
    const QString token = sessions.Open(QStringLiteral("desk"), "stamp");
    now = {right, now.tickMs + 60 * 1000};
    QVERIFY(sessions.Resolve(token));
    now = {right.addSecs(Sessions::IdleSeconds + 60), now.tickMs + (Sessions::IdleSeconds + 60) * 1000};
    QVERIFY(!sessions.Alive(token));
    QVERIFY(!sessions.Resolve(token));
}

QTEST_GUILESS_MAIN(TestLoginAndSessions)
#include "tst_login_and_sessions.moc"
