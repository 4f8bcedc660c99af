/*
 * Encodes a mix and a target path and starts the engine's asynchronous write to a file, with a
 * result decoder that also covers the engine's error.
 */
#include "bridge/api/effect_mix_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectMixEffectMixWriteToFile(const EffectMix& mix,
                                                                          const QString& path) {
  return callAsync<void>(
      *this,
      [this, &mix, &path](std::int64_t port) {
        // Encoding the mix in its own statement puts it before the path; as two arguments of one
        // call their order would be unspecified.
        wire_cst_effect_mix* encoded = cst_encode_box_autoadd_effect_mix(platform(), mix);
        wire().wire__qxroot__api__effect_mix__effect_mix_write_to_file(port, encoded,
                                                                       platform().cst_encode_String(path));
      },
      withEngineError<void>(dco_decode_unit));
}

}  // namespace glowmere::engine
