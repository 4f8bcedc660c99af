#include "src/lumen/api/audio_levels_api.h"

#include "src/lumen/api/operation_calls.h"
#include "src/lumen/dco_decode.h"

namespace glowmere::engine {

LumenStream<AudioLevels> LumenLibApiImpl::qxrootApiAudioLevelsCreateLevelsStream() {
  return callSinkOnlyStream<AudioLevels>(*this,
                                         &LumenLibWire::wire__qxroot__api__audio_levels__create_levels_stream,
                                         {dco_decode_audio_levels, decodeEngineError},
                                         // Runs for the application's life: one failed item must not end it.
                                         StreamItemErrors::kSkip);
}

}  // namespace glowmere::engine
