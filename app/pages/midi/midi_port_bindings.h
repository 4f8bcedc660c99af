#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "bridge/api/midi.h"
#include "bridge/api/scene.h"
#include "bridge/api/scene_api.h"

class QLabel;
class QVBoxLayout;

namespace glowmere {

// The bindings of one port: a header over one row per binding with its event, the scene it
// activates, and a menu to remove it. The scene names are read once, when the widget is made.
class MidiPortBindings : public QWidget {
  Q_OBJECT

 public:
  MidiPortBindings(engine::SceneApi& scenes, QWidget* parent = nullptr);

  void setBindings(std::vector<engine::MidiBinding> bindings,
                   std::function<void(const engine::MidiBinding&)> onDelete);

  // "Channel n Note m" with the channel counted from 1.
  static QString eventText(const engine::MidiEvent& event);
  // "Scene " and the name of the scene the binding activates, "Unknown" for one not listed.
  QString actionText(const engine::MidiAction& action) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadScenes(engine::SceneApi& scenes);
  void rebuild();

  std::map<std::int64_t, engine::SceneItem> scenes_;
  std::vector<engine::MidiBinding> bindings_;
  std::function<void(const engine::MidiBinding&)> onDelete_;
  QLabel* title_;
  QVBoxLayout* rows_;
};

}  // namespace glowmere
