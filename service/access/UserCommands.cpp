/*
 * Runs the user add, passwd and del commands against the accounts file: it loads the accounts,
 * changes one in memory, then saves. Passwords are read from standard input with echo turned off
 * on a terminal. Status 2 means bad usage or input, 4 a load or save failure, and 0 success.
 */
#include "UserCommands.h"

#include "Accounts.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

int Say(const QString &text, int status)
{
    std::fprintf(stderr, "quorind: %s\n", qPrintable(text));
    return status;
}

// On a terminal, echo is switched off while the line is read and the saved settings put back
// afterwards; piped input is read as it comes.
QString ReadPassword()
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password: ");
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return QString::fromStdString(line);
}

} // namespace

int RunUserCommand(const QString &accountsPath, const QStringList &unitNames, const QStringList &args)
{
    const QString usage = QStringLiteral("user add NAME --role admin|staff|viewer [--units A,B], user passwd NAME, user del NAME");
    // Every verb needs at least a verb and a name.
    if (args.size() < 2)
        return Say(usage, 2);
    const QString verb = args[0], name = args[1];
    Accounts accounts;
    QString error;
    if (!accounts.Load(accountsPath, &error))
        return Say(error, 4);
    if (verb == QLatin1String("del")) {
        if (!accounts.Remove(name))
            return Say(QStringLiteral("no account is named \"%1\"").arg(name), 2);
    } else if (verb == QLatin1String("passwd")) {
        if (!accounts.Find(name))
            return Say(QStringLiteral("no account is named \"%1\"").arg(name), 2);
        const QString password = ReadPassword();
        // size() counts UTF-16 code units, which is how the eight-character minimum is measured.
        if (password.size() < 8)
            return Say(QStringLiteral("a password has at least 8 characters"), 2);
        accounts.SetPassword(name, password);
    } else if (verb == QLatin1String("add")) {
        std::optional<Role> role;
        QStringList units;
        // Options come in pairs. For "add ann --role staff --units A" the size is 6 and both pairs
        // are read; with "--units" and no value the size is 5, the loop stops before it, and the
        // odd-size test below refuses.
        for (int i = 2; i + 1 < args.size(); i += 2) {
            if (args[i] == QLatin1String("--role"))
                role = RoleNamed(args[i + 1]);
            else if (args[i] == QLatin1String("--units"))
                units = args[i + 1].split(QLatin1Char(','));
            else
                return Say(usage, 2);
        }
        // A repeated option simply overrides the earlier one; only a missing role or a lone flag
        // is refused.
        if (!role || args.size() % 2 != 0)
            return Say(usage, 2);
        if (const QString fault = AccountNameFault(name); !fault.isEmpty())
            return Say(fault, 2);
        // Leaving --units out gives every unit; a list must name units of the configuration.
        for (const QString &unit : std::as_const(units))
            if (!unitNames.contains(unit))
                return Say(QStringLiteral("no unit is named \"%1\" in the configuration").arg(unit), 2);
        // The password is asked only after every other check passed, so a wrong command never
        // prompts.
        const QString password = ReadPassword();
        if (password.size() < 8)
            return Say(QStringLiteral("a password has at least 8 characters"), 2);
        accounts.Set(name, *role, units, password);
    } else {
        return Say(usage, 2);
    }
    // Nothing is written unless the chosen change succeeded in memory.
    if (!accounts.Save(accountsPath, &error))
        return Say(error, 4);
    return 0;
}
