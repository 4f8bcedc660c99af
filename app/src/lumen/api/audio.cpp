#include "src/lumen/api/audio.h"

#include <QHash>

#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

std::size_t qHash(const Channel& channel, std::size_t seed) {
  return ::qHash(channel.name, seed) ^ ::qHash(channel.enabled, seed);
}

std::size_t qHash(const AudioConfig& config, std::size_t seed) {
  return ::qHash(config.id, seed) ^ ::qHash(config.name, seed) ^
         qHashRange(config.channels.begin(), config.channels.end(), seed);
}

Channel dco_decode_channel(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return Channel{dco_decode_String(fields[0]), dco_decode_bool(fields[1])};
}

AudioConfig dco_decode_audio_config(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return AudioConfig{dco_decode_String(fields[0]), dco_decode_String(fields[1]),
                     decodeList(fields[2], dco_decode_channel)};
}

std::vector<AudioConfig> dco_decode_list_audio_config(const WireValue& raw) {
  return decodeList(raw, dco_decode_audio_config);
}

}  // namespace glowmere::engine
