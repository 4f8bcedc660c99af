#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/midi.h"
#include "pages/fixture_devices/tab_list_column.h"

namespace glowmere {

// The connected MIDI ports: a header with the add button over one row per port, the selected one
// marked, each with a menu to disconnect it.
class MidiPortList : public TabListColumn {
  Q_OBJECT

 public:
  struct Params {
    std::function<void(const engine::MidiPortId&)> onSelect{};
    std::function<void(const engine::MidiPortId&)> onDelete{};
    std::function<void()> onAdd{};
    std::optional<engine::MidiPortId> selected{};
    std::vector<engine::MidiPortId> ports{};
  };

  explicit MidiPortList(QWidget* parent = nullptr);
  void setParams(Params params);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Params params_;
};

}  // namespace glowmere
