/*
 * Turns MIDI events and bound actions into text for display.
 */
#include "pages/scenes/midi_display.h"

namespace glowmere {

QString MidiEventDisplay::channelString(const engine::MidiEvent& event) {
  // The event counts channels from 0, the text from 1: 0 gives 1, and 15 gives 16.
  return QString::number(static_cast<int>(event.channel) + 1);
}

QCoro::Task<QString> MidiActionDisplay::sceneName(engine::MidiAction action, engine::SceneApi& scenes) {
  const engine::Scene scene = co_await scenes.qxrootApiSceneSceneRead(action.value.field0);
  co_return scene.name();
}

QString MidiActionDisplay::localString(const QString& sceneName, const AppLocalizations& texts) {
  return texts.scene(1) + QStringLiteral(" ") + sceneName;
}

}  // namespace glowmere
