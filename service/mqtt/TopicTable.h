#pragma once

#include "Rights.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A command topic under PREFIX: "{unit}/set", "scenes/{scene}/recall".
struct TopicRoute
{
    QString pattern;
    std::optional<Action> action;  // what the command asks of the rights table
    // The pattern's {names} as the topic filled them, the payload, and the row's action.
    std::function<void(const QHash<QString, QString> &, const QByteArray &, std::optional<Action>)> handler;
};

// Every command topic the bridge answers; the first row that fits a topic takes it.
class TopicTable
{
public:
    void Add(TopicRoute route) { rows.append(std::move(route)); }
    // Whether a row took topic (the part after PREFIX/); others are left unanswered.
    bool Dispatch(const QString &topic, const QByteArray &payload) const;

private:
    QList<TopicRoute> rows;
};
