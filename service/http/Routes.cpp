/*
 * Matches a request's decoded path segments against route patterns in table order, fills {name}
 * segments as arguments, and gathers what a 404 or 405 answer needs.
 */
#include "Routes.h"

namespace {

// The {names} of pattern as path fills them; nothing when it does not fit.
std::optional<QHash<QString, QString>> Fit(const QString &pattern, const QStringList &path)
{
    // Empty segments are dropped, so "/api/v1/units/{unit}" has four parts and fits only a
    // four-segment path.
    const QStringList parts = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != path.size())
        return std::nullopt;
    QHash<QString, QString> args;
    for (int i = 0; i < parts.size(); ++i) {
        // A {unit} part takes any segment and stores it under unit, with the braces cut off.
        if (parts[i].startsWith(QLatin1Char('{')))
            args.insert(parts[i].mid(1, parts[i].size() - 2), path[i]);
        else if (parts[i] != path[i])
            return std::nullopt;
    }
    return args;
}

QString MethodName(QHttpServerRequest::Method method)
{
    return method == QHttpServerRequest::Method::Get ? QStringLiteral("GET") : QStringLiteral("POST");
}

} // namespace

void RouteTable::Override(const QList<Route> &first)
{
    for (const Route &route : first)
        rows.removeIf([&route](const Route &row) { return row.pattern == route.pattern; });
    // Replaced rows are removed first, then the new rows go ahead of all the others in their given
    // order.
    rows = first + rows;
}

RouteTable::Match RouteTable::Find(QHttpServerRequest::Method method, const QStringList &path) const
{
    Match match;
    for (const Route &row : rows) {
        std::optional<QHash<QString, QString>> args = Fit(row.pattern, path);
        if (!args)
            continue;
        // open is set by any fitting row seen so far, even one whose method differs.
        match.open = match.open || row.open;
        if (!row.method || *row.method == method) {
            match.route = &row;
            match.args = std::move(*args);
            return match;
        }
        // A row without a method never gets here, because it matched above.
        if (!match.allowed.contains(MethodName(*row.method)))
            match.allowed << MethodName(*row.method);
    }
    return match;
}
