/*
 * Builds quorin-sim's command line on QCommandLineParser and turns the parsed arguments into
 * SimOptions. Flags set their booleans directly. Each numeric option that is given is read with
 * base 0 and checked against its own highest, and the first bad one ends the parse with its reason
 * in *error. ParseSimOptions puts a program name in front, so a caller can pass the options alone.
 */
#include "SimOptions.h"

namespace {

// Decimal, or hexadecimal with 0x, from 0 to highest.
std::optional<long> Number(const QCommandLineParser &parser, const QCommandLineOption &option, long highest,
                           QString *error)
{
    const QString text = parser.value(option);
    bool ok = false;
    // Base 0 follows the C rules: "0x6E" gives 110, which --model-code accepts because it is
    // within 255. Text like "-3" parses but fails the lower bound of 0.
    const long value = text.toLong(&ok, 0);
    if (ok && value >= 0 && value <= highest)
        return value;
    *error = QStringLiteral("--%1: bad value %2").arg(option.names().constFirst(), text);
    return std::nullopt;
}

} // namespace

SimCommandLine::SimCommandLine()
    : modelCode(QStringLiteral("model-code"), QStringLiteral("Answer N to the identification (default 0x6E)."),
                QStringLiteral("N")),
      silentAfter(QStringLiteral("silent-after"), QStringLiteral("Stop answering after N frames."),
                  QStringLiteral("N")),
      noHeartbeat(QStringLiteral("no-heartbeat"), QStringLiteral("Never answer the heartbeat byte.")),
      keyAnswer(QStringLiteral("key-answer"), QStringLiteral("Byte answered to a music key set (default 0x33)."),
                QStringLiteral("N")),
      keyResetEvery(QStringLiteral("key-reset-every"),
                    QStringLiteral("Send the key reset byte 0xFE every MS milliseconds."), QStringLiteral("MS")),
      lineTime(QStringLiteral("line-time"), QStringLiteral("Each byte received and sent costs 10/9600 s.")),
      logFrames(QStringLiteral("log-frames"), QStringLiteral("Log each frame received to standard error.")),
      panel(QStringLiteral("panel"), QStringLiteral("Read turns of the unit's own panel from standard input, one a "
                                                    "line: BLOCK SELECTOR ADDRESS VALUE.")),
      device(QStringLiteral("device"),
             QStringLiteral("Serve PATH (a null-modem cable) instead of a new pseudo-terminal."),
             QStringLiteral("PATH"))
{
    parser.setApplicationDescription(
        QStringLiteral("A simulated QSV-416MZ processor. Prints the path of its pseudo-terminal on the first "
                       "line of standard output and answers there like the unit, from the factory values.\n"
                       "Numbers are decimal or hexadecimal with 0x."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({modelCode, silentAfter, noHeartbeat, keyAnswer, keyResetEvery, lineTime, logFrames, panel, device});
}

std::optional<SimOptions> SimCommandLine::Parse(const QStringList &arguments, QString *error)
{
    // Unlike process, parse does not exit: an unknown option or a missing value comes back as
    // text. --help and --version are only recorded, not acted on.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Every option is named, so any positional argument is refused. Only the first one is
    // reported.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().constFirst());
        return std::nullopt;
    }
    // An option not given keeps its SimOptions default. device stays empty when unset, and Open
    // then creates a new pseudo-terminal.
    SimOptions options;
    options.heartbeat = !parser.isSet(noHeartbeat);
    options.lineTime = parser.isSet(lineTime);
    options.logFrames = parser.isSet(logFrames);
    options.panel = parser.isSet(panel);
    options.device = parser.value(device);
    // 2^30 = 1073741824 bounds the two counts, so the cast to int below cannot overflow.
    const long most = 1L << 30;
    // Each numeric option is paired with its highest. Options not given are skipped, so
    // silentAfter keeps -1 and keyResetEveryMs keeps 0.
    const std::pair<const QCommandLineOption *, long> numbers[] = {
        {&modelCode, 255}, {&keyAnswer, 255}, {&silentAfter, most}, {&keyResetEvery, most}};
    for (const auto &[option, highest] : numbers) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<long> value = Number(parser, *option, highest, error);
        if (!value)
            return std::nullopt;
        // The option is recognised by the address of its member, so each pointer in the table
        // picks its own field.
        if (option == &modelCode)
            options.modelCode = static_cast<quint8>(*value);
        else if (option == &keyAnswer)
            options.keyAnswer = static_cast<quint8>(*value);
        else if (option == &silentAfter)
            options.silentAfter = static_cast<int>(*value);
        else
            options.keyResetEveryMs = static_cast<int>(*value);
    }
    return options;
}

std::optional<SimOptions> ParseSimOptions(const QStringList &arguments, QString *error)
{
    // QCommandLineParser takes the first argument as the program name and never parses it as an
    // option.
    SimCommandLine line;
    return line.Parse(QStringList{QStringLiteral("quorin-sim")} + arguments, error);
}
