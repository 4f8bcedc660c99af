#include "bridge/api/effect_color_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<EffectColor> LumenLibApiImpl::qxrootApiEffectColorEffectColorFromRgb(std::uint8_t red,
                                                                                 std::uint8_t green,
                                                                                 std::uint8_t blue) {
  return callAsync<EffectColor>(*this,
                                [this, red, green, blue](std::int64_t port) {
                                  wire().wire__qxroot__api__effect_color__effect_color_from_rgb(port, red,
                                                                                                green, blue);
                                },
                                {dco_decode_effect_color, {}});
}

EffectColorScheme LumenLibApiImpl::qxrootApiEffectColorEffectColorSchemeCreate() {
  return callSyncWithoutArguments<EffectColorScheme>(
      *this, &LumenLibWire::wire__qxroot__api__effect_color__effect_color_scheme_create,
      {dco_decode_effect_color_scheme, {}});
}

QCoro::Task<std::vector<EffectColorScheme>> LumenLibApiImpl::qxrootApiEffectColorEffectColorSchemeReadAll() {
  return callPortOnly<std::vector<EffectColorScheme>>(
      *this, &LumenLibWire::wire__qxroot__api__effect_color__effect_color_scheme_read_all,
      {dco_decode_list_effect_color_scheme, decodeEngineError});
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectColorEffectColorSchemeWrite(
    const EffectColorScheme& scheme) {
  return callWithRecord<void>(
      *this, &LumenLibWire::wire__qxroot__api__effect_color__effect_color_scheme_write, scheme,
      cst_encode_box_autoadd_effect_color_scheme, withEngineError<void>(dco_decode_unit));
}

QCoro::Task<void> LumenLibApiImpl::qxrootApiEffectColorEffectColorSchemeDelete(
    const EffectColorScheme& scheme) {
  return callWithRecord<void>(
      *this, &LumenLibWire::wire__qxroot__api__effect_color__effect_color_scheme_delete, scheme,
      cst_encode_box_autoadd_effect_color_scheme, withEngineError<void>(dco_decode_unit));
}

RgbColor LumenLibApiImpl::qxrootApiEffectColorEffectColorSchemeGetColor(const EffectColorScheme& scheme,
                                                                        const ColorReference& reference) {
  return callSync<RgbColor>(*this,
                            [this, &scheme, &reference] {
                              return wire().wire__qxroot__api__effect_color__effect_color_scheme_get_color(
                                  cst_encode_box_autoadd_effect_color_scheme(platform(), scheme),
                                  cst_encode_box_autoadd_color_reference(platform(), reference));
                            },
                            {dco_decode_rgb_color, {}});
}

}  // namespace glowmere::engine
