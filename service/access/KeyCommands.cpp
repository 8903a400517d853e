/*
 * Carries out the key commands on the keys file: it loads MachineKeys, changes it in memory, saves
 * it in one step, and only then prints a new key. Usage errors and refusals return 2, a keys file
 * that cannot be read or written returns 4, and success returns 0; every message goes to standard
 * error with a quorind prefix.
 */
#include "KeyCommands.h"

#include "MachineKeys.h"

#include <cstdio>

namespace {

const QString Usage = QStringLiteral(
    "key add NAME --role admin|staff|viewer [--units A,B] [--expires YYYY-MM-DD[THH:MM]], key list, key remove NAME");

int Say(const QString &text, int status)
{
    std::fprintf(stderr, "quorind: %s\n", qPrintable(text));
    return status;
}

// A date alone is the key's last day: it ends at the next midnight, local time.
QDateTime ExpiryNamed(const QString &text)
{
    // A day D becomes D+1 at 00:00, so the key works through all of D; a text in neither form
    // yields an invalid time.
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (day.isValid())
        return QDateTime(day.addDays(1), QTime(0, 0));
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm"));
}

QString TimeShown(const QDateTime &time)
{
    // An invalid time, as for a key with no expiry, shows as never.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("never");
}

void List(const MachineKeys &keys)
{
    for (const MachineKey &k : keys.All()) {
        const QString units = k.account.units.isEmpty() ? QStringLiteral("*") : k.account.units.join(QLatin1Char(','));
        std::printf("%s\t%s\t%s\tcreated %s\texpires %s\n", qPrintable(k.account.name), qPrintable(RoleName(k.account.role)),
                    qPrintable(units), qPrintable(TimeShown(k.created)), qPrintable(TimeShown(k.expires)));
    }
}

// 0 with the new key in *key, or the status of a refusal said.
int Add(MachineKeys &keys, const QString &name, const QStringList &options, const QStringList &unitNames, QString *key)
{
    std::optional<Role> role;
    QStringList units;
    QDateTime expires;
    // Options come in pairs; a lone trailing option is not read here and is caught by the
    // even-count check below.
    for (int i = 0; i + 1 < options.size(); i += 2) {
        if (options[i] == QLatin1String("--role"))
            role = RoleNamed(options[i + 1]);
        else if (options[i] == QLatin1String("--units"))
            units = options[i + 1].split(QLatin1Char(','));
        else if (options[i] == QLatin1String("--expires"))
            expires = ExpiryNamed(options[i + 1]);
        else
            return Say(Usage, 2);
        // Checked right after its own pair, so a bad expiry is named before the later options are
        // read.
        if (options[i] == QLatin1String("--expires") && !expires.isValid())
            return Say(QStringLiteral("--expires takes a date, YYYY-MM-DD, or a minute, YYYY-MM-DDTHH:MM"), 2);
    }
    if (!role || options.size() % 2 != 0)
        return Say(Usage, 2);
    if (const QString fault = AccountNameFault(name); !fault.isEmpty())
        return Say(fault, 2);
    if (keys.Find(name))
        return Say(QStringLiteral("a key is already named \"%1\"; remove it first").arg(name), 2);
    // Every unit named must be one of the configuration's units; no --units leaves the list empty,
    // which means every unit.
    for (const QString &unit : std::as_const(units))
        if (!unitNames.contains(unit))
            return Say(QStringLiteral("no unit is named \"%1\" in the configuration").arg(unit), 2);
    if (expires.isValid() && expires <= QDateTime::currentDateTime())
        return Say(QStringLiteral("the key would have expired already"), 2);
    *key = keys.Add(name, *role, units, expires);
    return 0;
}

} // namespace

int RunKeyCommand(const QString &keysPath, const QStringList &unitNames, const QStringList &args)
{
    MachineKeys keys;
    QString error;
    if (!keys.Load(keysPath, &error))
        return Say(error, 4);
    const QString verb = args.value(0), name = args.value(1);
    if (verb == QLatin1String("list") && args.size() == 1) {
        List(keys);
        return 0;
    }
    QString key;
    if (verb == QLatin1String("remove") && args.size() == 2) {
        if (!keys.Remove(name))
            return Say(QStringLiteral("no key is named \"%1\"").arg(name), 2);
    } else if (verb == QLatin1String("add") && args.size() >= 2) {
        if (const int status = Add(keys, name, args.mid(2), unitNames, &key); status != 0)
            return status;
    } else {
        return Say(Usage, 2);
    }
    // The file is saved before the key is printed, so a key is never shown that the file does not
    // hold.
    if (!keys.Save(keysPath, &error))
        return Say(error, 4);
    if (!key.isEmpty()) {
        std::printf("%s\n", qPrintable(key));
        // Said on standard error with status 0, so standard output holds the key alone.
        Say(QStringLiteral("keep the key now: only its hash is stored, and it is not shown again"), 0);
    }
    return 0;
}
