#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/audio.h"
#include "bridge/api/audio_levels.h"
#include "bridge/api/audio_levels_api.h"
#include "bridge/lumen_stream.h"

class QVBoxLayout;

namespace glowmere {

class ChannelMeter;

// The input channels of a device, each with its on/off switch, its name and a live level meter.
// The levels come from a stream opened with the list and closed with it.
class ChannelLevels : public QWidget {
  Q_OBJECT

 public:
  // Called with the channel's index, counted from 0, and the switch's new value.
  using SwitchCallback = std::function<void(int channel, bool enabled)>;

  ChannelLevels(engine::AudioLevelsApi& levels, SwitchCallback onSwitch, QWidget* parent = nullptr);

  void setDevice(std::optional<engine::AudioConfig> device);
  // Shows the levels of one stream item: one per channel, in decibels.
  void showLevels(const engine::AudioLevels& levels);

  // The device whose channels the rows show, their switches included.
  const std::optional<engine::AudioConfig>& device() const { return device_; }
  // The meter of each row.
  const std::vector<ChannelMeter*>& meters() const { return meters_; }
  // How full the meter of a channel is, 0 to 100: empty while no level came for it.
  static double meterLevel(const std::vector<float>& levels, std::size_t channel);

 private:
  void buildRows();

  SwitchCallback onSwitch_;
  std::optional<engine::AudioConfig> device_;
  std::vector<float> levels_;
  std::vector<ChannelMeter*> meters_;
  QVBoxLayout* rows_;
  engine::StreamSubscription subscription_;
};

}  // namespace glowmere
