/*
 * Implements the audio device operations on the engine's wire interface. The form of the call
 * follows the arguments: none, one record that must first be encoded, or plain values passed
 * directly. Each call names a decoder for the result and one for the error.
 */
#include "bridge/api/audio_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<AudioConfig> LumenLibApiImpl::qxrootApiAudioAudioDevice() {
  return callPortOnly<AudioConfig>(*this, &LumenLibWire::wire__qxroot__api__audio__audio_device,
                                   {dco_decode_audio_config, decodeEngineError});
}

QCoro::Task<std::vector<AudioConfig>> LumenLibApiImpl::qxrootApiAudioAudioDeviceList() {
  return callPortOnly<std::vector<AudioConfig>>(*this,
                                                &LumenLibWire::wire__qxroot__api__audio__audio_device_list,
                                                {dco_decode_list_audio_config, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiAudioSetAudioDevice(const AudioConfig& device) {
  return callWithRecord<void>(*this, &LumenLibWire::wire__qxroot__api__audio__set_audio_device, device,
                              cst_encode_box_autoadd_audio_config, {dco_decode_unit, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiAudioSetChannelEnabled(std::uint32_t channelIndex, bool enabled) {
  // Two plain values need no encoding, so a lambda adds them after the port. They are captured by
  // copy because the parameters end when this function returns its task; `this` is only a pointer,
  // so the object must outlive the lambda's use.
  return callAsync<void>(*this,
                         [this, channelIndex, enabled](std::int64_t port) {
                           wire().wire__qxroot__api__audio__set_channel_enabled(port, channelIndex, enabled);
                         },
                         {dco_decode_unit, decodeEngineError});
}

}  // namespace glowmere::engine
