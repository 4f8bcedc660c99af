#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <optional>
#include <vector>

#include "bridge/api/audio.h"
#include "kit/widgets/app_drop_down.h"
#include "pages/settings/audio_engine.h"

class QLabel;

namespace glowmere {

class AppLabel;
class ChannelLevels;

// The Audio tab: the choice of the audio input device and its channels with their switches and
// live levels. Each showing reads the devices afresh.
class Audio : public QWidget {
  Q_OBJECT

 public:
  explicit Audio(AudioEngine engine, QWidget* parent = nullptr);

  // The devices the drop-down offers: the listed ones and the current one when the list lacks it,
  // sorted by name, then id.
  std::vector<engine::AudioConfig> audioDeviceList() const;
  const std::optional<engine::AudioConfig>& currentDevice() const { return current_; }
  AppDropDown<QString>* deviceDropDown() const { return dropDown_; }
  ChannelLevels* channelLevels() const { return channels_; }

  QCoro::Task<> setAudioDevice(QString id);
  QCoro::Task<> setChannelEnabled(int channel, bool enabled);
  QCoro::Task<> refreshActiveDevice();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadDeviceList();
  void rebuild();

  AudioEngine engine_;
  std::vector<engine::AudioConfig> devices_;
  std::optional<engine::AudioConfig> current_;
  AppLabel* inputLabel_;
  AppDropDown<QString>* dropDown_;
  ChannelLevels* channels_;
};

}  // namespace glowmere
