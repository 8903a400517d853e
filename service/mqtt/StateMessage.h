#pragma once

#include "UnitWorker.h"

#include <QJsonObject>

// A unit's state as its retained message PREFIX/UNIT/state says it: worded for home
// automation (mute ON or OFF, key and program as shown, the model by name), null while
// unknown. A venue publishes it; a head office reads it back.
QJsonObject StateMessage(const UnitState &state);
// The state a message says; what it lacks or words otherwise is unknown. The link, its
// time and its error travel apart, so they stay as a fresh UnitState has them.
UnitState FromStateMessage(const QJsonObject &message);
// The model by name, as the state message and the head office's rooms show it.
QJsonValue ModelJson(int model);
