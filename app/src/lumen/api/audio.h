#pragma once

#include <QString>

#include <vector>

#include "src/lumen/wire_value.h"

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

}  // namespace glowmere::engine
