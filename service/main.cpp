/*
 * Reads the command line and the configuration file. It then either runs a one-off command
 * (check-config, user or key) and returns that command's status, or builds the venue from the
 * fixed and the reloadable configuration and serves until the event loop ends. Each failure
 * printed here exits with status 2, unless Venue::Start picks its own status.
 */
#include "CheckConfig.h"
#include "CommandFrame.h"
#include "KeyCommands.h"
#include "MachineKeys.h"
#include "ReloadableConfig.h"
#include "ServiceConfig.h"
#include "SignalCallback.h"
#include "UserCommands.h"
#include "Venue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

int Fail(const QString &text, int status)
{
    std::fprintf(stderr, "quorind: %s\n", qPrintable(text));
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // systemd may send a reload the moment it has started the process: it waits for its handler.
    HoldSignals({SIGHUP});
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorind"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIN_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The venue service: keeps every %1 processor of the configuration connected and answers an HTTP "
        "JSON API.\n\nquorind --config FILE check-config says whether a reload would take the file.\n"
        "quorind --config FILE user add NAME --role admin|staff|viewer [--units A,B] | user passwd "
        "NAME | user del NAME manages the accounts.\n"
        "quorind --config FILE key add NAME --role admin|staff|viewer [--units A,B] [--expires YYYY-MM-DD[THH:MM]] | "
        "key list | key remove NAME manages the keys of machines.").arg(QLatin1String(ModelName)));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("The configuration file."),
                                          QStringLiteral("FILE"), QStringLiteral("/etc/quorin/quorind.conf"));
    parser.addOption(configOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("user: manage the accounts; key: the machines' keys; check-config: check the file; instead of serving."),
                                 QStringLiteral("[user ...|key ...|check-config]"));
    // The user commands' own options follow them.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(app.arguments()))
        return Fail(parser.errorText(), 2);
    // showHelp and showVersion print and end the process, so neither returns.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QString error;
    // The configuration is read before any command runs. Even a user or key command therefore
    // fails with status 2 when the file cannot be read.
    const std::optional<ServiceConfig> config = ReadServiceConfig(parser.value(configOption), &error);
    if (!config)
        return Fail(error, 2);
    QStringList args = parser.positionalArguments();
    if (!args.isEmpty()) {
        const QString command = args.takeFirst();
        // check-config takes no further words; "check-config x" falls through to the
        // unknown-command error.
        if (command == QLatin1String("check-config") && args.isEmpty())
            return CheckConfig(parser.value(configOption), *config);
        if (command != QLatin1String("user") && command != QLatin1String("key"))
            return Fail(QStringLiteral("unknown command; see quorind --help"), 2);
        // Both account commands get the configured unit names along with their remaining words.
        QStringList unitNames;
        for (const UnitConfig &unit : config->units)
            unitNames << unit.name;
        // The key file's path is derived from the accounts path by KeysFileBeside.
        if (command == QLatin1String("key"))
            return RunKeyCommand(KeysFileBeside(config->accounts), unitNames, args);
        return RunUserCommand(config->accounts, unitNames, args);
    }

    QStringList unitNames;
    for (const UnitConfig &unit : config->units)
        unitNames << unit.name;
    // The reloadable part is read from the same file and checked against the units just listed. It
    // is then moved into the venue.
    std::optional<ReloadableConfig> live = ReadReloadableConfig(parser.value(configOption), unitNames, &error);
    if (!live)
        return Fail(error, 2);
    // A non-empty fault text stops the start and is shown after the file's path, as in
    // "/etc/quorin/quorind.conf: …".
    if (const QString fault = SessionScenesFault(config->units, *live); !fault.isEmpty())
        return Fail(QStringLiteral("%1: %2").arg(parser.value(configOption), fault), 2);
    Venue venue(parser.value(configOption), *config, std::move(*live));
    // Start reports both the message and the exit status to leave with.
    if (int status = 0; !venue.Start(&error, &status))
        return Fail(error, status);
    return app.exec();
}
