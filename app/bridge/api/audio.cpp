/*
 * Converts audio devices and their channels between the engine's wire form and the application's
 * records, and hashes those records. Decoding works by field position and nests: a device list
 * decodes devices, which decode their channels. Encoding goes the other way and fills structures
 * obtained from the wire library.
 */
#include "bridge/api/audio.h"

#include <QHash>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

std::size_t qHash(const Channel& channel, std::size_t seed) {
  return ::qHash(channel.name, seed) ^ ::qHash(channel.enabled, seed);
}

std::size_t qHash(const AudioConfig& config, std::size_t seed) {
  // Covers the same fields as operator==, so equal configurations hash alike under the same seed.
  return ::qHash(config.id, seed) ^ ::qHash(config.name, seed) ^
         qHashRange(config.channels.begin(), config.channels.end(), seed);
}

Channel dco_decode_channel(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  // Fields are taken by position, name first and then the enabled flag, so this order has to match
  // the engine's record.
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

wire_cst_audio_config* cst_encode_box_autoadd_audio_config(LumenLibApiImplPlatform& platform,
                                                           const AudioConfig& config) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_audio_config, config,
                            [&platform](const AudioConfig& value, wire_cst_audio_config& box) {
                              box.id = platform.cst_encode_String(value.id);
                              box.name = platform.cst_encode_String(value.name);
                              // The channels keep their order, on which the index given to
                              // setChannelEnabled depends. The lambdas hold platform by reference
                              // and so must not be kept beyond this call.
                              box.channels = platform.encodeList(
                                  &LumenLibWire::cst_new_list_channel, value.channels,
                                  [&platform](const Channel& channel, wire_cst_channel& element) {
                                    element.name = platform.cst_encode_String(channel.name);
                                    element.enabled = channel.enabled;
                                  });
                            });
}

GLOWMERE_AUDIO_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
