#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>

#include <vector>

#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// Records of the engine module `audio`: audio input devices and their channels.
namespace glowmere::engine {

struct Channel {
  QString name;
  bool enabled = false;

  bool operator==(const Channel&) const = default;
};

// One input device; an empty id means that no device is in use. A channel's position in
// `channels` is its index for setChannelEnabled.
struct AudioConfig {
  QString id;
  QString name;
  std::vector<Channel> channels;

  bool operator==(const AudioConfig&) const = default;
};

std::size_t qHash(const Channel& channel, std::size_t seed = 0);
std::size_t qHash(const AudioConfig& config, std::size_t seed = 0);

Channel dco_decode_channel(const WireValue& raw);
AudioConfig dco_decode_audio_config(const WireValue& raw);
std::vector<AudioConfig> dco_decode_list_audio_config(const WireValue& raw);

wire_cst_audio_config* cst_encode_box_autoadd_audio_config(LumenLibApiImplPlatform& platform,
                                                           const AudioConfig& config);

// The device in use, with the current state of each channel.
QCoro::Task<AudioConfig> audioDevice();
// Every device that can be chosen.
QCoro::Task<std::vector<AudioConfig>> audioDeviceList();
QCoro::Task<void> setAudioDevice(const AudioConfig& device);
QCoro::Task<void> setChannelEnabled(std::uint32_t channelIndex, bool enabled);

}  // namespace glowmere::engine
