/*
 * Manages the library's effects on top of an EffectStore: it makes new ones, checks and stores
 * written ones, refreshes the copies embedded in scenes and mixes, moves effects through files,
 * and describes what an effect receives. A write goes from the source check to the store and then
 * to the error sink, so problems are reported about an effect that is already stored. Writing
 * leaves embedded copies as they are; bringing them up to date takes a separate call to
 * updateEmbeddedInstances. The helpers at the top build the text of dataDocumentation.
 */
#include "engine/effect_module.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/effect_check.h"
#include "engine/effect_json.h"
#include "engine/effect_messages.h"
#include "engine/engine_failure.h"
#include "engine/fresh_id.h"
#include "engine/whole_file.h"

namespace lumen {

namespace {

constexpr const char* kDefaultName = "New effect";

// The source reads params.color and params.speed, so those names must stay the same as the
// parameters made in create. The max keeps the division valid for a strip of no lights, and the
// wave stays between 0 and 1 because the sine is halved and raised by 0.5.
constexpr const char* kDefaultSource =
    "// Called once per light and frame; returns the light's colour.\n"
    "fn render(light: u32, lightCount: u32, time: f32) -> vec3<f32> {\n"
    "  let position = f32(light) / f32(max(lightCount, 1u));\n"
    "  let wave = 0.5 + 0.5 * sin(6.2831853 * (position - time * params.speed));\n"
    "  return params.color * wave;\n"
    "}\n";

std::string rgbText(const RgbColor& color) {
  return "rgb(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) +
         ")";
}

// A stream writes up to six significant digits without trailing zeros: 1.0 becomes "1", where
// std::to_string would give "1.000000".
std::string realText(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A reference into the scheme shows the colour it resolves to now, followed by the role it comes
// from and whether a modifier shifts it; a colour of its own shows only the rgb text.
std::string colorText(const EffectColorScheme& scheme, const EffectColor& color) {
  std::string text = rgbText(resolve(scheme, color));
  if (const auto* reference = std::get_if<ColorReference>(&color)) {
    text += std::string(" (") + kColorRoleNames.at(static_cast<std::size_t>(reference->role)) +
            (reference->modifier ? ", shifted)" : ")");
  }
  return text;
}

// One line per parameter, with its kind, its value and, for numbers, its range. The default speed
// gives "  speed: real = 1 (0 to 4)".
std::string parameterLine(const EffectColorScheme& scheme, const EffectParameter& parameter) {
  std::string line = "  " + parameterName(parameter) + ": ";
  if (const auto* color = std::get_if<ColorParameter>(&parameter)) {
    return line + "colour = " + colorText(scheme, color->value);
  }
  if (const auto* palette = std::get_if<PaletteParameter>(&parameter)) {
    line += "palette of " + std::to_string(palette->colors.size()) + " = [";
    for (std::size_t i = 0; i < palette->colors.size(); ++i) {
      line += (i == 0 ? "" : ", ") + colorText(scheme, palette->colors[i]);
    }
    return line + "]";
  }
  if (const auto* real = std::get_if<FloatParameter>(&parameter)) {
    return line + "real = " + realText(real->value) + " (" + realText(real->min) + " to " +
           realText(real->max) + ")";
  }
  if (const auto* integer = std::get_if<IntegerParameter>(&parameter)) {
    return line + "integer = " + std::to_string(integer->value) + " (" + std::to_string(integer->min) +
           " to " + std::to_string(integer->max) + ")";
  }
  // What remains after the four checks above must be a boolean. A further kind added to the
  // variant would still compile here but make std::get throw, so it needs its own branch first.
  return line + "boolean = " + (std::get<BooleanParameter>(parameter).value ? "true" : "false");
}

}  // namespace

EffectModule::EffectModule(EffectStore& store, EffectErrorSink errors, Clock clock, EmbeddedCopies copies)
    : store_(store), errors_(std::move(errors)), clock_(std::move(clock)), copies_(copies) {}

Effect EffectModule::create() {
  return Effect{freshId(),
                std::nullopt,
                kDefaultName,
                EffectRuntime::wgsl,
                kDefaultSource,
                {ColorParameter{"color", ColorReference{ColorRole::primary, std::nullopt}},
                 FloatParameter{"speed", 1.0F, 0.0F, 4.0F}}};
}

Effect EffectModule::embed(const Effect& effect) {
  Effect copy = effect;
  copy.id = freshId();
  // A copy of a copy still points at the library effect. Embedding A gives B with embeddedFrom A,
  // and embedding B gives C with embeddedFrom A as well; if C named B, a refresh for A would pass
  // it over.
  copy.embeddedFrom = effect.embeddedFrom.value_or(effect.id);
  return copy;
}

std::vector<EffectItem> EffectModule::list() {
  return store_.items();
}

Effect EffectModule::read(const std::string& id) {
  std::optional<Effect> effect = store_.get(id);
  if (!effect) {
    throw EngineFailure(messages::noSuchEffect(id));
  }
  return std::move(*effect);
}

// Problems do not stop the write: the effect is stored with its compiles flag false, so unfinished
// work is kept. If the store throws, no problem is reported.
void EffectModule::write(const Effect& effect) {
  const std::vector<CompileProblem> problems = compileProblems(effect.runtime, effect.source);
  store_.put(effect, problems.empty(), clock_());
  for (const CompileProblem& problem : problems) {
    errors_(EffectError{EffectErrorKind::compileError, effect.id, problem.message, problem.lineNumbers});
  }
}

void EffectModule::deleteById(const std::string& id) {
  if (!store_.remove(id)) {
    throw EngineFailure(messages::noSuchEffect(id));
  }
}

std::pair<std::int64_t, std::int64_t> EffectModule::updateEmbeddedInstances(const Effect& library) {
  std::pair<std::int64_t, std::int64_t> changed;
  copies_.transactions.atomically([&] {
    // Scenes are refreshed first, then mixes, and the pair keeps that order. Both run inside the
    // one atomically call, so the two kinds of holder are updated as a unit.
    changed = {copies_.scenes.updateEmbeddedInstances(library),
               copies_.mixes.updateEmbeddedInstances(library)};
  });
  return changed;
}

std::string EffectModule::toJson(const Effect& effect) {
  return json::write(effectToJson(effect), false);
}

std::string EffectModule::itemToJson(const EffectItem& item) {
  // The qualification is needed: inside the class, plain itemToJson would find this member instead
  // of the namespace's function.
  return json::write(lumen::itemToJson(item), false);
}

void EffectModule::writeToFile(const Effect& effect, const std::string& path) {
  writeWholeFile(path, effectFileText(effect));
}

Effect EffectModule::readFromFile(const std::string& path) {
  // Failures to read the file pass through as they are; only a json::Error from its content
  // becomes the message that this is no effect file.
  const std::string text = readWholeFile(path);
  try {
    return effectFromFileText(text);
  } catch (const json::Error& error) {
    throw EngineFailure(messages::notAnEffectFile(error.what()));
  }
}

// Builds the text from top to bottom: entry function, runtime notes, parameters, scheme colours.
// The runtime decides the signature shown and whether the script globals are described.
std::string EffectModule::dataDocumentation(const Effect& effect, const EffectColorScheme& scheme) {
  const bool wgsl = effect.runtime == EffectRuntime::wgsl;
  std::string text = "Effect \"" + effect.name + "\" (" + (wgsl ? "WGSL" : "JavaScript") + ")\n\n";
  text += "Entry function, called once per light and frame:\n";
  text += wgsl ? "  fn render(light: u32, lightCount: u32, time: f32) -> vec3<f32>\n"
               : "  function render(light, lightCount, time) -> [r, g, b]\n";
  text +=
      "    light       index of the light, from 0\n"
      "    lightCount  number of lights on the strip\n"
      "    time        seconds since the effect started\n"
      "  returns the light's colour, each channel from 0 to 1\n\n";
  if (wgsl) {
    text +=
        "This engine runs no WGSL: its preview shows a wave of the effect's colours (its first palette,\n"
        "else its colours, else the scheme's primary colour) moving along the strip at params.speed.\n\n";
  } else {
    // The 4 ms is plain text that repeats the default budget in ScriptLimits, so a change there
    // has to be made here too.
    text +=
        "The script also reads, as globals:\n"
        "  params.<name>  the parameters below; a colour is [r, g, b], a palette a list of colours\n"
        "  scheme.<role>  the colour scheme's colours, as [r, g, b]\n"
        "  signal.beat, signal.downbeat\n"
        "                 1 on each beat (on the first beat of each bar), falling to 0 before the next\n"
        "  signal.high, signal.midHigh, signal.midLow, signal.low\n"
        "                 the audio's four bands, from 0 to 1\n"
        "A frame has a time budget (4 ms unless the engine is set otherwise): a frame that takes\n"
        "longer is dropped and reported; after a run of failed frames the effect is parked until its\n"
        "source changes.\n\n";
  }
  text += "Parameters, read as params.<name>:\n";
  if (effect.parameters.empty()) {
    text += "  none\n";
  }
  for (const EffectParameter& parameter : effect.parameters) {
    text += parameterLine(scheme, parameter) + "\n";
  }
  text += "\nColour scheme \"" + scheme.name + "\"" + (wgsl ? "" : ", read as scheme.<role>") + ":\n";
  // Role numbers serve both as ColorRole values and as indexes into kColorRoleNames, so the roles
  // must run from 0 without gaps and the names must stand in the same order.
  for (std::int32_t role = 0; role < kColorRoleCount; ++role) {
    text += std::string("  ") + kColorRoleNames.at(static_cast<std::size_t>(role)) + ": " +
            rgbText(roleColor(scheme, static_cast<ColorRole>(role))) + "\n";
  }
  return text;
}

}  // namespace lumen
