#include "pages/scenes/midi_display.h"

namespace glowmere {

QString MidiEventDisplay::channelString(const engine::MidiEvent& event) {
  return QString::number(static_cast<int>(event.channel) + 1);
}

QCoro::Task<QString> MidiActionDisplay::localString(engine::MidiAction action, engine::SceneApi& scenes,
                                                    const AppLocalizations& texts) {
  const engine::Scene scene = co_await scenes.qxrootApiSceneSceneRead(action.value.field0);
  co_return texts.scene(1) + QStringLiteral(" ") + scene.name();
}

}  // namespace glowmere
