#pragma once

#include "RoomSession.h"

#include <QHash>
#include <optional>

// The rooms' sessions as they outlive a restart: JSON marked as ours, replaced in one step.
using RoomSessionTable = QHash<QString, RoomSession>;

// An absent file holds none; a damaged one is nullopt and why.
std::optional<RoomSessionTable> ReadRoomSessionFile(const QString &path, QString *error);
bool WriteRoomSessionFile(const QString &path, const RoomSessionTable &sessions, QString *error);
