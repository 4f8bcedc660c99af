#include "engine/effect_module.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/effect_json.h"
#include "engine/effect_messages.h"
#include "engine/engine_failure.h"
#include "engine/fresh_id.h"
#include "engine/script_checker.h"

namespace lumen {

namespace {

constexpr const char* kDefaultName = "New effect";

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

std::string realText(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string colorText(const EffectColorScheme& scheme, const EffectColor& color) {
  std::string text = rgbText(resolve(scheme, color));
  if (const auto* reference = std::get_if<ColorReference>(&color)) {
    text += std::string(" (") + kColorRoleNames.at(static_cast<std::size_t>(reference->role)) +
            (reference->modifier ? ", shifted)" : ")");
  }
  return text;
}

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
  return line + "boolean = " + (std::get<BooleanParameter>(parameter).value ? "true" : "false");
}

}  // namespace

EffectModule::EffectModule(EffectStore& store, ErrorSink errors, Clock clock)
    : store_(store), errors_(std::move(errors)), clock_(std::move(clock)) {}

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

void EffectModule::write(const Effect& effect) {
  const std::vector<CompileProblem> problems = checkScript(effect.runtime, effect.source);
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

std::string EffectModule::toJson(const Effect& effect) {
  return json::write(effectToJson(effect), false);
}

std::string EffectModule::itemToJson(const EffectItem& item) {
  return json::write(lumen::itemToJson(item), false);
}

void EffectModule::writeToFile(const Effect& effect, const std::string& path) {
  // Written beside the target and renamed over it, so a failed write leaves any earlier file whole.
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  temporary += ".part-" + freshId();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << effectFileText(effect);
    out.flush();
    if (!out) {
      const std::string reason = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw EngineFailure(messages::cannotWriteFile(path, reason));
    }
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, target, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw EngineFailure(messages::cannotWriteFile(path, renamed.message()));
  }
}

Effect EffectModule::readFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw EngineFailure(messages::cannotReadFile(path, std::strerror(errno)));
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return effectFromFileText(text.str());
  } catch (const json::Error& error) {
    throw EngineFailure(messages::notAnEffectFile(path, error.what()));
  }
}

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
  text += "Parameters, read as params.<name>:\n";
  if (effect.parameters.empty()) {
    text += "  none\n";
  }
  for (const EffectParameter& parameter : effect.parameters) {
    text += parameterLine(scheme, parameter) + "\n";
  }
  text += "\nColour scheme \"" + scheme.name + "\":\n";
  for (std::int32_t role = 0; role < kColorRoleCount; ++role) {
    text += std::string("  ") + kColorRoleNames.at(static_cast<std::size_t>(role)) + ": " +
            rgbText(roleColor(scheme, static_cast<ColorRole>(role))) + "\n";
  }
  return text;
}

}  // namespace lumen
