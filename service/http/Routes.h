#pragma once

#include "Answer.h"
#include "Rights.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One request on its way to the handler of the route it matched.
struct RouteCall
{
    const QHttpServerRequest &request;
    QTcpSocket *socket;
    Answer answer;
    QStringList path;  // the segments, each percent-decoded on its own
    QHash<QString, QString> args;  // the pattern's {names}, as this path fills them
    const Account *account = nullptr;  // once logged in
    QString token;
    Actor who;  // the account as the core knows it, once logged in
    bool byKey = false;  // the caller is a machine with its key, not a person's session
};

// A route: "/api/v1/units/{unit}/settings" with a method, or with any method when method is empty.
struct Route
{
    std::optional<QHttpServerRequest::Method> method;
    QString pattern;
    std::optional<Action> action;  // admitted by the rights table before the handler runs
    std::function<void(RouteCall &)> handler;
    bool open = false;  // answered without a login
    bool forPage = false;  // the page's and its people's alone: a key is refused
};

// Every route a service answers. The first row whose pattern and method match wins.
class RouteTable
{
public:
    struct Match
    {
        const Route *route = nullptr;  // none: 404, or 405 when allowed names methods
        QHash<QString, QString> args;
        QStringList allowed;  // the methods of the rows whose pattern matched
        bool open = false;  // some row of this path is answered without a login
    };

    void Add(Route route) { rows.append(std::move(route)); }
    // Rows that answer in place of those with the same pattern, ahead of every other row.
    void Override(const QList<Route> &first);
    Match Find(QHttpServerRequest::Method method, const QStringList &path) const;

private:
    QList<Route> rows;
};
