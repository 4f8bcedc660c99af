/*
 * Makes engine calls for LumenLibApiImpl that take an effect or an effect item. Each method gives
 * callAsync or callSync a lambda that encodes the arguments into wire structs and makes the wire
 * call, together with the decoders for the reply and for an engine error. The asynchronous calls
 * also pass a port to the engine.
 */
#include "bridge/api/effect_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectEffectWriteToFile(const Effect& effect,
                                                                    const QString& fileName) {
  // The lambda copies effect and fileName because the references may be gone if it runs after this
  // function has returned. It holds this as a plain pointer, so the object must still exist then.
  return callAsync<void>(*this,
                         [this, effect, fileName](std::int64_t port) {
                           wire().wire__qxroot__api__effect__effect_write_to_file(
                               port, cst_encode_box_autoadd_effect(platform(), effect),
                               platform().cst_encode_String(fileName));
                         },
                         {dco_decode_unit, decodeEngineError});
}

QString LumenLibApiImpl::qxrootApiEffectEffectGetDataDocumentation(const Effect& effect,
                                                                   const EffectColorScheme& scheme) {
  // References suffice here because the call gives its QString directly, so the arguments outlive
  // it.
  return callSync<QString>(*this,
                           [this, &effect, &scheme] {
                             return wire().wire__qxroot__api__effect__effect_get_data_documentation(
                                 cst_encode_box_autoadd_effect(platform(), effect),
                                 cst_encode_box_autoadd_effect_color_scheme(platform(), scheme));
                           },
                           {dco_decode_String, decodeEngineError});
}

QCoro::Task<QString> LumenLibApiImpl::qxrootApiEffectEffectItemToJson(const EffectItem& item) {
  return callAsync<QString>(*this,
                            [this, item](std::int64_t port) {
                              wire().wire__qxroot__api__effect__effect_item_to_json(
                                  port, cst_encode_box_autoadd_effect_item(platform(), item));
                            },
                            {dco_decode_String, decodeEngineError});
}

}  // namespace glowmere::engine
