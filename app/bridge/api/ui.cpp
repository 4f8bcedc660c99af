/*
 * Turns the window size into text, a hash and the engine's wire form, and rebuilds it from a
 * reply. Width comes before height in both directions.
 */
#include "bridge/api/ui.h"

#include <QHashFunctions>

#include "bridge/api/engine_operations.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"
#include "bridge/record_text.h"

namespace glowmere::engine {

QString UIConfig::toString() const {
  return recordText(QStringLiteral("UIConfig"),
                    {{"windowWidth", realText(windowWidth_)}, {"windowHeight", realText(windowHeight_)}});
}

// Applies the wrapper macro to the ui list in engine_operations.h, so editing that list changes
// what is defined here.
GLOWMERE_UI_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

std::size_t qHash(const UIConfig& config, std::size_t seed) {
  // Equal sizes must hash alike; Qt gives 0.0 and -0.0 the same hash, which agrees with
  // operator==.
  return qHashMulti(seed, QStringLiteral("UIConfig"), config.windowWidth(), config.windowHeight());
}

UIConfig dco_decode_ui_config(const WireValue& raw) {
  // Fields are read by position, so the count and order must match the engine's record.
  const WireList& fields = expectRecord(raw, 2);
  return UIConfig(dco_decode_f_32(fields[0]), dco_decode_f_32(fields[1]));
}

void cst_api_fill_to_wire_ui_config(const UIConfig& config, wire_cst_ui_config& wire) {
  // Narrowing happens here: 1280.0 survives exactly, but 1280.1 becomes about 1280.09998.
  wire.window_width = LumenLibApiImplPlatform::cst_encode_f_32(config.windowWidth());
  wire.window_height = LumenLibApiImplPlatform::cst_encode_f_32(config.windowHeight());
}

wire_cst_ui_config* cst_encode_box_autoadd_ui_config(LumenLibApiImplPlatform& platform,
                                                     const UIConfig& config) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_ui_config, config,
                            cst_api_fill_to_wire_ui_config);
}

}  // namespace glowmere::engine
