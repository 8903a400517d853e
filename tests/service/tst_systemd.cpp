#include "NotifySocket.h"
#include "ServiceFixture.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QByteArray GoodScene = "[scene quiet]\nunits=*\nMUS volume=40\n";
const QByteArray BadScene = "[scene quiet]\nunits=*\nMUS volume=loud\n";

void Append(const ServiceFixture &f, const QByteArray &text)
{
    QFile file(f.ConfigPath());
    file.open(QIODevice::Append);
    file.write(text);
}

void Rewrite(const ServiceFixture &f, const QByteArray &from, const QByteArray &to)
{
    QFile file(f.ConfigPath());
    file.open(QIODevice::ReadOnly);
    const QByteArray text = file.readAll().replace(from, to);
    file.close();
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
}

// quorind --config FILE ARGS: its exit code and standard error.
std::pair<int, QString> Run(const ServiceFixture &f, const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(QUORIND), QStringList{QStringLiteral("--config"), f.ConfigPath()} + args);
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardError())};
}

uid_t Owner(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

} // namespace

class TestSystemd : public QObject
{
    Q_OBJECT

private slots:
    void readinessAndReloadsAreTold();
    void accountsStayTheServiceUsers();
    void ecKeysInBothForms();
};

// systemd learns that the service is ready once it listens and when a reload is done; a hangup
// that comes while the service starts is a reload, not an end; check-config refuses what a
// reload would. The file is a pipe at first, so that the hangup surely comes before the handler.
void TestSystemd::readinessAndReloadsAreTold()
{
    ServiceFixture f(1);
    Append(f, GoodScene);
    const QString real = f.Path(QStringLiteral("real.conf"));
    QVERIFY(QFile::rename(f.ConfigPath(), real) && ::mkfifo(QFile::encodeName(f.ConfigPath()).constData(), 0600) == 0);
    NotifySocket manager;
    f.Process().setProcessEnvironment(manager.Environment());
    f.Process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
    f.Process().start(QStringLiteral(QUORIND), {QStringLiteral("--config"), f.ConfigPath()});
    QVERIFY(f.Process().waitForStarted());
    // Open once quorind is reading it: main() has begun, and the handler is not there yet.
    int pipe = -1;
    QVERIFY(QTest::qWaitFor([&] { return (pipe = ::open(QFile::encodeName(f.ConfigPath()).constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10000));
    ::kill(pid_t(f.Process().processId()), SIGHUP);
    QFile text(real);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray config = text.readAll();
    QVERIFY(::rename(QFile::encodeName(real).constData(), QFile::encodeName(f.ConfigPath()).constData()) == 0);  // every later read finds the file itself
    QCOMPARE(::write(pipe, config.constData(), size_t(config.size())), ssize_t(config.size()));
    ::close(pipe);
    const QByteArray ready = manager.WaitFor("READY=1");
    QVERIFY2(ready.contains("STATUS=1 units, listening on 127.0.0.1"), ready.constData());
    QVERIFY(manager.WaitFor("RELOADING=1").contains("MONOTONIC_USEC="));
    QCOMPARE(manager.WaitFor("READY=1"), QByteArray("READY=1\nSTATUS=reloaded"));
    QCOMPARE(f.Process().state(), QProcess::Running);

    auto [status, said] = Run(f, {QStringLiteral("check-config")});
    QCOMPARE(status, 0);
    Rewrite(f, GoodScene, BadScene);
    std::tie(status, said) = Run(f, {QStringLiteral("check-config")});
    QCOMPARE(status, 2);
    QVERIFY2(said.contains(QStringLiteral("MUS volume")), qPrintable(said));
    // Sent anyway, the running service keeps what it has and says why.
    ::kill(pid_t(f.Process().processId()), SIGHUP);
    QVERIFY(!manager.WaitFor("RELOADING=1").isEmpty());
    QVERIFY(manager.WaitFor("READY=1").contains("STATUS=reload refused: "));
    f.Process().terminate();
    QVERIFY(!manager.WaitFor("STOPPING=1").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(f.Process().state() == QProcess::NotRunning, 10000);
    QCOMPARE(f.Process().exitCode(), 0);
}

// Root's account commands leave the file to the user the service runs as.
void TestSystemd::accountsStayTheServiceUsers()
{
    if (::geteuid() != 0)
        QSKIP("only root can give a file away");
    const uid_t service = 65534;
    ServiceFixture f(1);
    const QString accounts = f.Path(QStringLiteral("accounts.json"));
    QVERIFY(::chown(QFile::encodeName(QFileInfo(accounts).absolutePath()).constData(), service, service) == 0);
    QCOMPARE(f.User({QStringLiteral("add"), QStringLiteral("ada"), QStringLiteral("--role"), QStringLiteral("admin")}), 0);
    QCOMPARE(Owner(accounts), service);
    QCOMPARE(Run(f, {QStringLiteral("user"), QStringLiteral("del"), QStringLiteral("ada")}).first, 0);
    QCOMPARE(Owner(accounts), service);
}

// TLS takes an EC key in its own PEM form and in PKCS#8.
void TestSystemd::ecKeysInBothForms()
{
    QTemporaryDir dir;
    const QString sec1 = dir.filePath(QStringLiteral("ec.key")), pkcs8 = dir.filePath(QStringLiteral("ec8.key")),
                  certificate = dir.filePath(QStringLiteral("ec.pem"));
    const QString openssl = QStringLiteral("openssl");
    QCOMPARE(QProcess::execute(openssl, {QStringLiteral("ecparam"), QStringLiteral("-genkey"), QStringLiteral("-name"),
                                         QStringLiteral("prime256v1"), QStringLiteral("-noout"), QStringLiteral("-out"), sec1}), 0);
    QCOMPARE(QProcess::execute(openssl, {QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt"),
                                         QStringLiteral("-in"), sec1, QStringLiteral("-out"), pkcs8}), 0);
    QCOMPARE(QProcess::execute(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-key"), sec1,
                                         QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}), 0);
    for (const QString &key : {sec1, pkcs8}) {
        QFile text(key);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY(text.readAll().contains(key == sec1 ? "BEGIN EC PRIVATE KEY" : "BEGIN PRIVATE KEY"));
        ServiceFixture f(1, QStringLiteral("tls-certificate=%1\ntls-key=%2").arg(certificate, key));
        NotifySocket manager;
        f.Process().setProcessEnvironment(manager.Environment());
        f.Process().start(QStringLiteral(QUORIND), {QStringLiteral("--config"), f.ConfigPath()});
        QVERIFY2(!manager.WaitFor("READY=1").isEmpty(), f.Process().readAllStandardError().constData());
    }
}

QTEST_GUILESS_MAIN(TestSystemd)
#include "tst_systemd.moc"
