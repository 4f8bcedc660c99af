#include "bridge/api/audio_levels_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

LumenStream<AudioLevels> LumenLibApiImpl::qxrootApiAudioLevelsCreateLevelsStream() {
  return callSinkOnlyStream<AudioLevels>(*this,
                                         &LumenLibWire::wire__qxroot__api__audio_levels__create_levels_stream,
                                         {dco_decode_audio_levels, decodeEngineError},
                                         // Runs for the application's life: one failed item must not end it.
                                         StreamItemErrors::kSkip);
}

}  // namespace glowmere::engine
