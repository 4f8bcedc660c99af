/*
 * Stores the window size through an asynchronous engine call; success carries only a unit value,
 * and an error reply goes through decodeEngineError.
 */
#include "bridge/api/ui_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<void> LumenLibApiImpl::qxrootApiUiUiConfigWrite(const UIConfig& config) {
  // The closure keeps its own copy of config.
  return callAsync<void>(*this,
                         [this, config](std::int64_t port) {
                           wire().wire__qxroot__api__ui__ui_config_write(
                               port, cst_encode_box_autoadd_ui_config(platform(), config));
                         },
                         {dco_decode_unit, decodeEngineError});
}

}  // namespace glowmere::engine
