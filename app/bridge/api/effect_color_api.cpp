/*
 * Defines two colour members of LumenLibApiImpl, each passing a wire call and a decoder to a
 * shared helper. The RGB conversion is asynchronous and hands the engine a port, while the scheme
 * lookup is synchronous and decodes what the wire call returns.
 */
#include "bridge/api/effect_color_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<EffectColor> LumenLibApiImpl::qxrootApiEffectColorEffectColorFromRgb(std::uint8_t red,
                                                                                 std::uint8_t green,
                                                                                 std::uint8_t blue) {
  // The three bytes are captured by value, so the lambda does not depend on this function's
  // parameters still existing.
  return callAsync<EffectColor>(*this,
                                [this, red, green, blue](std::int64_t port) {
                                  wire().wire__qxroot__api__effect_color__effect_color_from_rgb(port, red,
                                                                                                green, blue);
                                },
                                {dco_decode_effect_color, {}});
}

RgbColor LumenLibApiImpl::qxrootApiEffectColorEffectColorSchemeGetColor(const EffectColorScheme& scheme,
                                                                        const ColorReference& reference) {
  // Capturing the arguments by reference is enough here, because the result is returned by value
  // and the call is over before the caller's objects can go.
  return callSync<RgbColor>(*this,
                            [this, &scheme, &reference] {
                              return wire().wire__qxroot__api__effect_color__effect_color_scheme_get_color(
                                  cst_encode_box_autoadd_effect_color_scheme(platform(), scheme),
                                  cst_encode_box_autoadd_color_reference(platform(), reference));
                            },
                            {dco_decode_rgb_color, {}});
}

}  // namespace glowmere::engine
