/*
 * Command-line front end for backing up, restoring, verifying, comparing, reading and setting
 * units. main parses the options and positionals with QCommandLineParser and answers help and
 * version itself. It then hands the command name, its remaining arguments and an Options value to
 * Run. Run checks each command's arguments and loads any settings file before a unit is contacted,
 * builds the unit list through TakeUnits, and gives RunUnits a per-unit lambda that fills one
 * UnitResult per unit. Usage errors return BadUsage after one line on standard error; every other
 * path ends in PrintReport and the status from RunStatus.
 */
#include "CommandFrame.h"
#include "PortClaim.h"
#include "PortEntry.h"
#include "RS232Port.h"
#include "Outcomes.h"
#include "Report.h"
#include "NamedValue.h"
#include "UnitCommands.h"
#include "SettingsFile.h"
#include "UnitSession.h"
#include "Venue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

// One row of the command table. main builds the help list from usage and summary, and FindCommand
// matches name for "help COMMAND". Run dispatches by its own string comparisons, so adding a row
// here does not make a command run.
struct Command
{
    const char *name;
    const char *usage;
    const char *summary;
};

const Command Commands[] = {
    {"probe", "probe [UNIT...]", "Which units answer the identification, with their model code; no unit: COM1 to COM12."},
    {"backup", "backup UNIT FILE | backup --out DIR UNIT...",
     "Reads every setting and writes it as a settings file, as the editor saves it after a read (DIR/NAME.txt)."},
    {"restore", "restore FILE UNIT...",
     "Checks the file as the editor's import does, uploads it, then reads back and compares (unless --no-verify)."},
    {"verify", "verify FILE UNIT...", "Reads the units and lists every setting that differs from the file."},
    {"diff", "diff A B", "Every setting that differs between A and B, each a settings file or a unit."},
    {"get", "get UNIT NAME...", "Reads single settings by name, such as \"MUSIC3 57Hz\" or \"MIC max\"."},
    {"set", "set UNIT NAME=VALUE...",
     "Sets single settings as the editor's live edits do; VALUE is a raw number or as shown (\"+3dB\", \"AUX\")."},
};

// %1 takes ModelName and %2 takes the command list that main builds from the table.
const char *Description =
    "Back up, restore, verify and compare %1 processors, one or a whole venue at once.\n\n"
    "A UNIT is a port entry: a device path, COM1 to COM12 as the editor counts the serial devices, "
    "tcp://HOST:PORT or rfc2217://HOST:PORT. --units FILE stands for the units: one per line, \"NAME UNIT\" "
    "or \"UNIT\". Several units run at once, each on its own line.\n\nCommands:\n%2\n"
    "Exit status: 0 all well, 1 differences found, 2 bad usage, 3 a unit did not answer or was lost "
    "(or Ctrl+C stopped it), 4 a file could not be read or written, or is no whole settings file (nothing sent).";

// Linear, case-sensitive search by exact name; nullptr when no row matches, which main turns into
// the full help with BadUsage.
const Command *FindCommand(const QString &name)
{
    for (const Command &c : Commands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Prints the text with the program's prefix and returns BadUsage, so every caller can write return
// Usage(...).
int Usage(const QString &text)
{
    WriteErrorLine(QStringLiteral("quorinctl: ") + text);
    return BadUsage;
}

// Units from the --units file come first, then the positional entries in their given order. The
// first entry that is neither a COM number nor a parsable port entry sets error and yields
// nothing. A result that is empty but has no error is possible, so callers test isEmpty
// themselves.
std::optional<QList<Unit>> TakeUnits(const QStringList &entries, const QString &unitsFile, QString *error)
{
    QList<Unit> units;
    if (!unitsFile.isEmpty()) {
        const std::optional<QList<Unit>> listed = ReadUnitsFile(unitsFile, error);
        if (!listed)
            return std::nullopt;
        units = *listed;
    }
    for (const QString &entry : entries)
        units.append(UnitFromEntry(entry));
    for (const Unit &unit : std::as_const(units)) {
        // ComPortNumber gives 0 for anything that is not COMn, and only those entries have to pass
        // ParsePortEntry.
        if (ComPortNumber(unit.entry) == 0 && !ParsePortEntry(unit.entry, error))
            return std::nullopt;
    }
    *error = RepeatedUnitName(units);
    // RepeatedUnitName returns an empty string when every unit name is distinct; otherwise its
    // message is the error.
    if (!error->isEmpty())
        return std::nullopt;
    return units;
}

// Flags handed to Run; verify is the inverse of --no-verify, so restore reads back unless that
// flag is given.
struct Options
{
    bool json = false;
    bool verify = true;
    QString unitsFile;
    QString outDir;
};

// Why a settings file is refused: a stable code for --json and the words.
std::pair<const char *, QString> FileFault(const SettingsFileRead &read)
{
    // Read and Unreadable leave the switch and get the generic unreadable-file pair below, as does
    // any value the switch does not name.
    switch (read.outcome) {
    case SettingsFileRead::Outcome::Read:
    case SettingsFileRead::Outcome::Unreadable:
        break;
    case SettingsFileRead::Outcome::NotAFile:
        return {"not-a-file", QStringLiteral("is not a regular file (a device, a pipe or a folder); give a settings file")};
    case SettingsFileRead::Outcome::WrongModel:
        return {"wrong-model-file", QStringLiteral("is not a settings file of the %1").arg(QLatin1String(ModelName))};
    case SettingsFileRead::Outcome::Incomplete:
        // missingKey is the key the reader reported as absent.
        return {"incomplete-file", QStringLiteral("is not a whole settings file: it lacks %1 (a file must hold all 212 "
                                                  "settings); nothing was sent")
                                       .arg(QString::fromLatin1(read.missingKey))};
    case SettingsFileRead::Outcome::BadValue:
        return {"bad-value-file", QStringLiteral("holds a value that is not a number or is out of range")};
    }
    return {"unreadable-file", QStringLiteral("cannot be read")};
}

// The settings file at path, or nothing with the reason told on standard error (and, with
// --json, as a report whose units all failed for it).
std::optional<SettingsSnapshot> LoadFile(const QString &path, const QString &command, const QList<Unit> &units, bool json)
{
    const SettingsFileRead read = ReadSettingsFile(path);
    if (read.outcome == SettingsFileRead::Outcome::Read)
        return read.settings;
    const auto [code, why] = FileFault(read);
    WriteErrorLine(QStringLiteral("quorinctl: %1: %2").arg(path, why));
    // With --json every unit gets a FileFailed result carrying the same code and message, so the
    // report still has one entry per unit. diff passes an empty list, so its report holds no
    // units.
    if (json) {
        QList<UnitResult> results;
        for (const Unit &unit : units) {
            UnitResult r(unit);
            r.status = FileFailed;
            r.result = QStringLiteral("failed");
            r.code = QLatin1String(code);
            r.message = QStringLiteral("%1 %2").arg(path, why);
            r.file = path;
            results.append(r);
        }
        PrintReport(command, results, true, QStringLiteral("file"), QStringLiteral("unit"));
    }
    return std::nullopt;
}

// What a setting takes, for a person who gave it something else.
QString ValueHint(const AnySetting &setting)
{
    // A stored setting gives its range and the shown form of its highest value; for example, a
    // Highest of 24 gives "0 to 24, or as shown, such as" followed by Shown(24).
    if (setting.stored) {
        const quint8 highest = quint8(setting.stored->Highest());
        return QStringLiteral("0 to %1, or as shown, such as \"%2\"").arg(highest).arg(setting.Shown(highest));
    }
    // Volume settings give only their numeric range up to HighestVolume.
    if (setting.live->Group() == LiveSetting::Kind::Volume)
        return QStringLiteral("0 to %1").arg(HighestVolume);
    // Any other live setting lists the shown form of each of its values, joined by commas.
    QStringList shown;
    for (quint8 v : setting.live->Values())
        shown << setting.Shown(v);
    return shown.join(QStringLiteral(", "));
}

// Stores the differences, then sets AllWell and "ok" when there are none, or DifferencesFound and
// "differs" otherwise.
void Compared(const QList<SettingDifference> &differences, UnitResult &result)
{
    result.differences = differences;
    result.status = result.differences.isEmpty() ? AllWell : DifferencesFound;
    result.result = result.differences.isEmpty() ? QStringLiteral("ok") : QStringLiteral("differs");
}

// Each branch validates its arguments and returns early with BadUsage or FileFailed before any
// unit is contacted, then leaves results for the shared report at the end. firstSide and
// secondSide label the two sides of a comparison; only diff changes them.
int Run(const QString &command, QStringList args, const Options &options)
{
    QString error;
    // Failures land in error, which the branches pass to Usage.
    const auto units = [&](const QStringList &entries) { return TakeUnits(entries, options.unitsFile, &error); };
    QString firstSide = QStringLiteral("file"), secondSide = QStringLiteral("unit");
    QList<UnitResult> results;

    if (command == QLatin1String("probe")) {
        // With no units given, probe searches COM1 to COM12. A --units file alone also turns the
        // search off.
        const bool search = args.isEmpty() && options.unitsFile.isEmpty();
        if (search)
            for (int n = 1; n <= 12; ++n)
                args << QStringLiteral("COM%1").arg(n);
        const auto list = units(args);
        if (!list)
            return Usage(error);
        // The per-unit work only sets "ok"; any failure code filtered below is set outside this
        // lambda.
        results = RunUnits(*list, [](UnitSession &, UnitResult &r) { r.result = QStringLiteral("ok"); });
        if (search) {
            // Ports that do not exist are no news when searching.
            results.erase(std::remove_if(results.begin(), results.end(), [](const UnitResult &r) {
                return r.code == QLatin1String("missing") || r.code == QLatin1String("not-allowed")
                    || r.code == QLatin1String("busy");
            }), results.end());
            // When every searched port was dropped, one failure stands for the whole range, so the
            // report is never empty and the status shows the failure.
            if (results.isEmpty()) {
                UnitResult none({QStringLiteral("COM1-COM12"), QString(), QString()});
                none.status = UnitFailed;
                none.result = QStringLiteral("failed");
                none.code = QStringLiteral("missing");
                none.message = QStringLiteral("no port could be opened");
                results.append(none);
            }
        }
    } else if (command == QLatin1String("backup")) {
        // Without --out, exactly UNIT FILE is accepted and --units is refused, as there is a
        // single FILE. With --out, any number of units may be given.
        if (options.outDir.isEmpty() && (args.size() != 2 || !options.unitsFile.isEmpty()))
            return Usage(QStringLiteral("backup UNIT FILE, or backup --out DIR UNIT..."));
        // Without --out the last argument is the file. An empty file below selects DIR/NAME.txt.
        const QString file = options.outDir.isEmpty() ? args.takeLast() : QString();
        const auto list = units(args);
        if (!list || list->isEmpty())
            return Usage(list ? QStringLiteral("no unit given") : error);
        // The directory and its parents are created before any unit is read. Failure returns
        // FileFailed with no unit contacted.
        if (!options.outDir.isEmpty() && !QDir().mkpath(options.outDir)) {
            WriteErrorLine(QStringLiteral("quorinctl: cannot create %1").arg(options.outDir));
            return FileFailed;
        }
        results = RunUnits(*list, [&](UnitSession &session, UnitResult &r) {
            SettingsSnapshot settings;
            // When Took rejects the read outcome, the result stays as Took left it and no file is
            // written.
            if (!Took(r, session.Read(settings).outcome, false))
                return;
            // For example, --out bk and a unit named Bar give bk/Bar.txt.
            r.file = file.isEmpty() ? QDir(options.outDir).filePath(r.unit.name + QStringLiteral(".txt")) : file;
            const bool written = WriteSettingsFile(r.file, settings, false);
            r.status = written ? AllWell : FileFailed;
            r.result = written ? QStringLiteral("ok") : QStringLiteral("failed");
            if (!written) {
                r.code = QStringLiteral("file-unwritable");
                r.message = QStringLiteral("cannot write %1").arg(r.file);
            }
        });
    } else if (command == QLatin1String("restore") || command == QLatin1String("verify")) {
        if (args.isEmpty())
            return Usage(command + QStringLiteral(" FILE UNIT..."));
        // The first argument is always the file; every argument after it names a unit.
        const QString path = args.takeFirst();
        const auto list = units(args);
        if (!list || list->isEmpty())
            return Usage(list ? QStringLiteral("no unit given") : error);
        // The file is read once, after the units are checked and before any upload.
        const std::optional<SettingsSnapshot> settings = LoadFile(path, command, *list, options.json);
        if (!settings)
            return FileFailed;
        const bool upload = command == QLatin1String("restore");
        results = RunUnits(*list, [&](UnitSession &session, UnitResult &r) {
            r.file = path;
            // --no-verify applies only to restore; verify always reads the unit.
            if (upload && !options.verify) {
                if (Took(r, session.Upload(*settings), true))
                    r.result = QStringLiteral("ok");
                return;
            }
            if (upload) {
                const VerifiedUpload verified = session.UploadAndVerify(*settings);
                // Short-circuit: a rejected upload stops here without looking at the read-back,
                // and differences count only when both steps are accepted.
                if (Took(r, verified.upload, true) && Took(r, verified.read.outcome, false))
                    Compared(verified.differences, r);
                return;
            }
            SettingsSnapshot held;
            if (Took(r, session.Read(held).outcome, false))
                Compared(CompareSettings(*settings, held), r);
        });
    } else if (command == QLatin1String("diff")) {
        // diff takes exactly two sides and refuses --units.
        if (args.size() != 2 || !options.unitsFile.isEmpty())
            return Usage(QStringLiteral("diff A B"));
        firstSide = args[0];
        secondSide = args[1];
        SettingsSnapshot sides[2];
        QList<Unit> toRead;
        QList<int> unitSides;
        for (int i = 0; i < 2; ++i) {
            // A side that is an existing regular file is loaded as a settings file. Anything else,
            // including a path that does not exist, is parsed as a unit entry.
            if (QFileInfo(args[i]).isFile()) {
                const std::optional<SettingsSnapshot> file = LoadFile(args[i], command, {}, options.json);
                if (!file)
                    return FileFailed;
                sides[i] = *file;
                continue;
            }
            const auto list = TakeUnits({args[i]}, QString(), &error);
            if (!list)
                return Usage(error);
            // unitSides records which side each read fills; the loop below pairs reads[k] with
            // unitSides[k].
            toRead.append(list->first());
            unitSides.append(i);
        }
        const QList<UnitResult> reads = RunUnits(toRead, [](UnitSession &session, UnitResult &r) {
            if (Took(r, session.Read(r.settings).outcome, false))
                r.result = QStringLiteral("ok");
        });
        // If any unit failed, only the reads are reported, with their status; no comparison is
        // made with a missing side.
        if (RunStatus(reads) != AllWell) {
            PrintReport(command, reads, options.json, firstSide, secondSide);
            return RunStatus(reads);
        }
        for (int k = 0; k < reads.size(); ++k)
            sides[unitSides[k]] = reads[k].settings;
        // The comparison is a single result named "diff" whose entry is both arguments joined by a
        // space. Its time is the longest read; for example, reads of 2.1 and 3.4 seconds give 3.4.
        UnitResult compared({QStringLiteral("diff"), args.join(QLatin1Char(' ')), QString()});
        for (const UnitResult &r : reads)
            compared.seconds = std::max(compared.seconds, r.seconds);
        compared.differences = CompareSettings(sides[0], sides[1]);
        compared.status = compared.differences.isEmpty() ? AllWell : DifferencesFound;
        compared.result = compared.differences.isEmpty() ? QStringLiteral("same") : QStringLiteral("differs");
        results.append(compared);
    } else if (command == QLatin1String("get") || command == QLatin1String("set")) {
        const bool set = command == QLatin1String("set");
        QStringList entries;
        // Without --units the first argument is the unit. With --units every argument is a setting
        // name or NAME=VALUE.
        if (options.unitsFile.isEmpty() && !args.isEmpty())
            entries << args.takeFirst();
        if (args.isEmpty())
            return Usage(set ? QStringLiteral("set UNIT NAME=VALUE...") : QStringLiteral("get UNIT NAME..."));
        // Every name and value is checked before anything is sent.
        QList<std::pair<AnySetting, quint8>> wanted;
        for (const QString &arg : std::as_const(args)) {
            if (set) {
                // Each fault ends the run with BadUsage naming the offending argument, so a later
                // valid pair is never sent.
                const NamedValue read = ReadNamedValue(arg);
                if (read.fault == NamedValue::Fault::NoEquals)
                    return Usage(QStringLiteral("\"%1\": NAME=VALUE expected").arg(arg));
                if (read.fault == NamedValue::Fault::NoSuchName)
                    return Usage(QStringLiteral("no setting is named \"%1\"").arg(read.name));
                if (read.fault == NamedValue::Fault::NoSuchValue)
                    return Usage(QStringLiteral("\"%1\" is no value of %2 (%3)").arg(read.text, read.setting.Name(),
                                                                                   ValueHint(read.setting)));
                wanted.append({read.setting, read.value});
            } else {
                const AnySetting setting = FindAnySetting(arg);
                if (!setting)
                    return Usage(QStringLiteral("no setting is named \"%1\"").arg(arg));
                // Settings that can only be written are refused for get up front, before any unit
                // is contacted.
                if (!setting.Readable())
                    return Usage(QStringLiteral("%1 cannot be read back from the unit; it can only be set").arg(setting.Name()));
                // The 0 is only a slot that Get fills below.
                wanted.append({setting, 0});
            }
        }
        const auto list = units(entries);
        if (!list || list->isEmpty())
            return Usage(list ? QStringLiteral("no unit given") : error);
        results = RunUnits(*list, [&](UnitSession &session, UnitResult &r) {
            // Settings are handled in argument order. The first one Took rejects ends this unit,
            // keeping the values already gathered but skipping the "ok".
            for (auto [setting, value] : wanted) {
                if (set) {
                    const SetResult done = session.Set(setting, value);
                    if (!Took(r, done.outcome))
                        return;
                    // The reported value is done.applied rather than the requested one.
                    value = done.applied;
                } else if (!Took(r, session.Get(setting, value))) {
                    return;
                }
                r.values.append({setting, value});
            }
            r.result = QStringLiteral("ok");
        });
    } else {
        // Any name not matched above ends here, before any unit or file is touched.
        return Usage(QStringLiteral("unknown command \"%1\"; see quorinctl --help").arg(command));
    }
    // Every branch that reaches this point reports once and exits with the combined status.
    PrintReport(command, results, options.json, firstSide, secondSide);
    return RunStatus(results);
}

} // namespace

// Parses the command line, answers help and version, and runs one command; the exit status is
// Run's.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorinctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIN_VERSION));

    QString commandList;
    // Each table row becomes a usage line and an indented summary in the help text.
    for (const Command &c : Commands)
        commandList += QStringLiteral("  %1\n      %2\n").arg(QLatin1String(c.usage), QLatin1String(c.summary));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description).arg(QLatin1String(ModelName), commandList));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON document with every result."));
    const QCommandLineOption noVerify(QStringLiteral("no-verify"), QStringLiteral("restore: skip the read-back."));
    const QCommandLineOption unitsFile(QStringLiteral("units"), QStringLiteral("Take the units from FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption outDir(QStringLiteral("out"), QStringLiteral("backup: one file per unit, DIR/NAME.txt."),
                                    QStringLiteral("DIR"));
    parser.addOptions({json, noVerify, unitsFile, outDir});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do; see the list above."));
    parser.addPositionalArgument(QStringLiteral("arguments"), QStringLiteral("The command's units, files, names."),
                                 QStringLiteral("[arguments...]"));
    // Parse errors such as an unknown option are usage errors.
    if (!parser.parse(app.arguments()))
        return Usage(parser.errorText());
    // showHelp and showVersion end the process themselves.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(AllWell);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return Usage(QStringLiteral("no command given; see quorinctl --help"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("help")) {
        // "help COMMAND" prints just that row. "help" alone shows the full help with AllWell, and
        // an unknown name shows it with BadUsage; showHelp never returns, so c is set at the
        // printf.
        const Command *c = args.isEmpty() ? nullptr : FindCommand(args.first());
        if (!c)
            parser.showHelp(args.isEmpty() ? AllWell : BadUsage);
        std::printf("quorinctl %s\n  %s\n", c->usage, c->summary);
        return AllWell;
    }
    // Order matches Options: json, verify, unitsFile, outDir.
    const Options options{parser.isSet(json), !parser.isSet(noVerify), parser.value(unitsFile), parser.value(outDir)};
    const int status = Run(command, args, options);
    // _exit skips destructors and exit handlers, so buffered output is flushed by hand first.
    if (InterruptedTwice()) {
        // Units still waiting for a reply are left behind rather than awaited, their ports let go.
        PortClaim::LetGoOfAll();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    return status;
}
