/*
 * Carries audio devices between the app's records and the engine's wire form. Replies arrive as
 * lists of fields that the dco_decode functions read by position, and the one record sent out is
 * copied field by field into wire structs. The functions that take a LumenLibApiImpl make the
 * engine calls; the short ones at the end run them on the api of LumenLib::instance().
 */
#include "src/lumen/api/audio.h"

#include <QHash>

#include "src/lumen/api/argumentless_calls.h"
#include "src/lumen/api/record_call.h"
#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

// Covers the fields that operator== compares, so equal channels hash alike. The leading :: reaches
// Qt's own overload for bool, which the qHash functions of this namespace would otherwise hide.
std::size_t qHash(const Channel& channel, std::size_t seed) {
  return ::qHash(channel.name, seed) ^ ::qHash(channel.enabled, seed);
}

std::size_t qHash(const AudioConfig& config, std::size_t seed) {
  // qHashRange depends on order, which fits a record where a channel's position is its index.
  return ::qHash(config.id, seed) ^ ::qHash(config.name, seed) ^
         qHashRange(config.channels.begin(), config.channels.end(), seed);
}

Channel dco_decode_channel(const WireValue& raw) {
  // Position is the only link to a field: a list of "Left" and true becomes a Channel named Left
  // that is switched on. A changed field order or count has to be followed here.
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

// The whole record crosses, with the name and switch of each channel, not just the id.
wire_cst_audio_config* cst_encode_box_autoadd_audio_config(LumenLibApiImplPlatform& platform,
                                                           const AudioConfig& config) {
  return platform.encodeBox<wire_cst_audio_config>(
      "cst_new_box_autoadd_audio_config", config,
      [&platform](const AudioConfig& value, wire_cst_audio_config& box) {
        box.id = platform.cst_encode_String(value.id);
        box.name = platform.cst_encode_String(value.name);
        box.channels = platform.encodeList<wire_cst_list_channel>(
            "cst_new_list_channel", value.channels,
            [&platform](const Channel& channel, wire_cst_channel& element) {
              element.name = platform.cst_encode_String(channel.name);
              element.enabled = channel.enabled;
            });
      });
}

QCoro::Task<AudioConfig> qxrootApiAudioAudioDevice(LumenLibApiImpl& api) {
  return callPortOnly<AudioConfig>(api, "wire__qxroot__api__audio__audio_device",
                                   {dco_decode_audio_config, decodeEngineError});
}

QCoro::Task<std::vector<AudioConfig>> qxrootApiAudioAudioDeviceList(LumenLibApiImpl& api) {
  return callPortOnly<std::vector<AudioConfig>>(api, "wire__qxroot__api__audio__audio_device_list",
                                                {dco_decode_list_audio_config, decodeEngineError});
}

QCoro::Task<void> qxrootApiAudioSetAudioDevice(LumenLibApiImpl& api, const AudioConfig& device) {
  return callWithRecord<void>(api, "wire__qxroot__api__audio__set_audio_device", device,
                              cst_encode_box_autoadd_audio_config, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> qxrootApiAudioSetChannelEnabled(LumenLibApiImpl& api, std::uint32_t channelIndex,
                                                  bool enabled) {
  // Plain numbers and flags need no encoder. They are captured by value, as the closure may
  // outlive this call's parameters.
  return api.handler().executeNormal(
      NormalCall<void>{[&api, channelIndex, enabled](std::int64_t port) {
                         // The entry point is found by its name, so the compiler cannot check the
                         // signature written here against the engine's; the port comes first.
                         api.wire().call<void(std::int64_t, std::uint32_t, bool)>(
                             "wire__qxroot__api__audio__set_channel_enabled", port, channelIndex, enabled);
                       },
                       {dco_decode_unit, decodeEngineError}});
}

QCoro::Task<AudioConfig> audioDevice() {
  return qxrootApiAudioAudioDevice(LumenLib::instance().api());
}

QCoro::Task<std::vector<AudioConfig>> audioDeviceList() {
  return qxrootApiAudioAudioDeviceList(LumenLib::instance().api());
}

QCoro::Task<void> setAudioDevice(const AudioConfig& device) {
  return qxrootApiAudioSetAudioDevice(LumenLib::instance().api(), device);
}

QCoro::Task<void> setChannelEnabled(std::uint32_t channelIndex, bool enabled) {
  return qxrootApiAudioSetChannelEnabled(LumenLib::instance().api(), channelIndex, enabled);
}

}  // namespace glowmere::engine
