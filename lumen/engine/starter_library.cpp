/*
 * Fills the colour, effect and mix modules with a small set of ready-made content. The schemes
 * come from a constant table, and the two effects pair a script source with the parameters that
 * script reads. The mix is built from the same two Effect objects that were just written, so its
 * layers match the stored effects. Ids are drawn from freshId() during the call instead of being
 * fixed here.
 */
#include "engine/starter_library.h"

#include <array>

#include "engine/fresh_id.h"

namespace lumen {

namespace {

// params.color and params.speed must match the parameter names given in storeStarterLibrary. The
// factor is 2π, so one wave spans the strip, and at speed 0.5 it repeats every 2 seconds. max()
// avoids dividing by zero on an empty strip.
constexpr const char* kColorWaveSource =
    "// A wave of the scheme's primary colour running along the strip.\n"
    "fn render(light: u32, lightCount: u32, time: f32) -> vec3<f32> {\n"
    "  let position = f32(light) / f32(max(lightCount, 1u));\n"
    "  let wave = 0.5 + 0.5 * sin(6.2831853 * (position - time * params.speed));\n"
    "  return params.color * wave;\n"
    "}\n";

// Scales the beat into the range from floor to 1: with floor 0.1, a beat of 0 gives 0.1, 0.5 gives
// 0.55 and 1 gives full colour.
constexpr const char* kBeatPulseSource =
    "// The whole strip in the accent colour, flashing on every beat.\n"
    "function render(light, lightCount, time) {\n"
    "  var level = params.floor + (1 - params.floor) * signal.beat;\n"
    "  var color = params.color;\n"
    "  return [color[0] * level, color[1] * level, color[2] * level];\n"
    "}\n";

struct StarterScheme {
  const char* name;
  std::array<RgbColor, kColorRoleCount> colors;
};

// Colours in role order: primary, secondary, tertiary, strobe, spot, wash, custom.
const std::array<StarterScheme, 3> kStarterSchemes = {{
    {"Sunset",
     {{{255, 94, 58},
       {255, 170, 51},
       {196, 40, 113},
       {255, 255, 255},
       {255, 214, 153},
       {120, 30, 60},
       {255, 128, 0}}}},
    {"Ocean",
     {{{0, 119, 190},
       {0, 200, 200},
       {20, 40, 140},
       {255, 255, 255},
       {180, 240, 255},
       {0, 40, 80},
       {64, 224, 208}}}},
    {"Forest",
     {{{34, 139, 34},
       {154, 205, 50},
       {139, 90, 43},
       {255, 255, 255},
       {240, 230, 140},
       {0, 60, 30},
       {85, 107, 47}}}},
}};

EffectColorScheme starterScheme(const StarterScheme& starter) {
  EffectColorScheme scheme{freshId(), starter.name, {}};
  for (std::size_t role = 0; role < starter.colors.size(); ++role) {
    // The position in the table becomes the role, so reordering a starter's colours or the
    // ColorRole values gives colours to other roles.
    scheme.roles.emplace_back(static_cast<ColorRole>(role), starter.colors[role]);
  }
  return scheme;
}

}  // namespace

void storeStarterLibrary(EffectColorModule& colors, EffectModule& effects, EffectMixModule& mixes) {
  for (const StarterScheme& starter : kStarterSchemes) {
    colors.write(starterScheme(starter));
  }
  const Effect wave{freshId(),
                    std::nullopt,
                    "Colour wave",
                    EffectRuntime::wgsl,
                    kColorWaveSource,
                    {ColorParameter{"color", ColorReference{ColorRole::primary, std::nullopt}},
                     FloatParameter{"speed", 0.5F, 0.0F, 4.0F}}};
  const Effect pulse{freshId(),
                     std::nullopt,
                     "Beat pulse",
                     EffectRuntime::javascript,
                     kBeatPulseSource,
                     {ColorParameter{"color", ColorReference{ColorRole::secondary, std::nullopt}},
                      FloatParameter{"floor", 0.1F, 0.0F, 1.0F}}};
  effects.write(wave);
  effects.write(pulse);
  mixes.write(EffectMix{freshId(),
                        "Wave and pulse",
                        {Layer{"Wave", EffectModule::embed(wave), {}, Blend::normal},
                         Layer{"Pulse", EffectModule::embed(pulse), {}, Blend::screen}},
                        std::nullopt,
                        std::nullopt});
}

}  // namespace lumen
