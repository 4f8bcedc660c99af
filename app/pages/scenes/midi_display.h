#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "bridge/api/midi.h"
#include "bridge/api/scene_api.h"
#include "kit/l10n/app_localizations.h"

namespace glowmere {

// How a MIDI event is shown to the user.
struct MidiEventDisplay {
  // The engine counts channels from 0; people count them from 1.
  static QString channelString(const engine::MidiEvent& event);
};

// How a MIDI binding's action is shown to the user.
struct MidiActionDisplay {
  // The name of the scene the action activates, read from the engine.
  static QCoro::Task<QString> sceneName(engine::MidiAction action, engine::SceneApi& scenes);
  // "Scene " and that name.
  static QString localString(const QString& sceneName, const AppLocalizations& texts);
};

}  // namespace glowmere
