/*
 * Checks that scenes, effect mixes and reals survive the trip through JSON text unchanged. A
 * helper builds one deeply nested scene; it goes through the writer and parser in memory, and its
 * mix goes through a file on disk. The same file is then overwritten with content the reader must
 * refuse, and the failure text is compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "engine/effect_mix_module.h"
#include "engine/engine_failure.h"
#include "engine/scene_json.h"
#include "engine/scene_messages.h"
#include "engine/transform_json.h"

namespace lumen {
namespace {

// Both key values are hard on a text form: 0.1 has no exact binary value, and 1e-300 is lost if it
// passes through a float or a fixed number of decimals.
LayerTransform transform(Interpolation interpolation, CurveParameters parameters, Binding binding,
                         Target target) {
  return LayerTransform{Curve{{Key{0.0, 0.1, interpolation}, Key{1.0, 1e-300, Interpolation{}}}}, parameters,
                        binding, target};
}

// A scene down to the deepest nesting: a fixture's mix of two layers, one with an effect and its
// parameters, and transforms of every union form.
Scene deepScene() {
  // The modifier leaves its middle field empty between two that are set, so a reader that fills
  // fields by position instead of by presence would give an unequal effect.
  Effect effect{
      "copy",
      "lib",
      "Glow",
      EffectRuntime::javascript,
      "function render() {}",
      {FloatParameter{"speed", 0.1F, 0.0F, 1.0F},
       ColorParameter{"tint", ColorReference{ColorRole::wash, ColorModifier{0.2F, std::nullopt, 90.0F}}}}};
  Layer first{"Glow",
              effect,
              {transform(Interpolation{Interpolation::Kind::strokeBezier, 0.25, 0.75},
                         CurveParameters{CurveParameters::Kind::bandPass, {0.1, 0.2, 0.6, 0.2, 0.0, 1.0}},
                         Binding{Binding::Kind::eqLow, EqBindingOption::average5}, Target::hue),
               transform(Interpolation{Interpolation::Kind::step, 0.5, 0.0}, CurveParameters{},
                         Binding{Binding::Kind::lows, std::nullopt}, Target::opacity)},
              Blend::screen};
  Layer second{"Empty", std::nullopt, {}, Blend::darken};
  EffectMix mix{"mix", "Mix", {first, second}, 42, "strip"};
  // The quotes inside the name force escaping, and the second fixture has no mix, so both the
  // present and the absent form are written.
  return Scene{
      42,
      "Opening \"night\"",
      {{"strip", FixtureState{"mix", 0.1F, true}}, {"panel", FixtureState{std::nullopt, 0.0F, false}}},
      {{"strip", mix}},
      EffectColorScheme{"scheme", "Warm", {{ColorRole::primary, RgbColor{255, 0, 10}}}}};
}

TEST(MixAndSceneJson, ADeepSceneReadsBackEqual) {
  const Scene scene = deepScene();
  EXPECT_EQ(sceneFromJson(json::parse(json::write(sceneToJson(scene), false))), scene);
}

TEST(MixAndSceneJson, RealsKeepTheirBitsNaNAndInfinitiesIncluded) {
  // Negative zero equals 0.0 under ==, so the sign bit is compared on its own; NaN is unequal even
  // to itself, so the value check accepts a pair of NaNs.
  for (double value : {0.1, -0.0, 1e-300, std::numeric_limits<double>::quiet_NaN(),
                       -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(value);
    const double back = real64FromJson(json::parse(json::write(real64ToJson(value), false)), "value");
    EXPECT_EQ(std::signbit(back), std::signbit(value));
    EXPECT_TRUE(back == value || (std::isnan(back) && std::isnan(value)));
  }
}

TEST(MixAndSceneJson, MixFilesReadBackAndForeignFilesFailWithTheirMessage) {
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mix-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "mix.gmmix").string();
  const EffectMix mix = deepScene().effectMixes[0].second;

  EffectMixModule::writeToFile(mix, path);
  EXPECT_EQ(EffectMixModule::readFromFile(path), mix);

  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read.
  std::ofstream(path) << R"({"format": "glowmere-effect", "version": 1})";
  try {
    EffectMixModule::readFromFile(path);
    ADD_FAILURE() << "read";
  } catch (const EngineFailure& failure) {
    EXPECT_EQ(failure.what(), messages::notAnEffectMixFile("format must be \"glowmere-effect-mix\""));
  }

  // A name holding U+0000 is refused rather than cut at it.
  std::string text;
  EffectMixModule::writeToFile(mix, path);
  // With a zero byte as the delimiter, getline does not stop at line ends and takes the whole
  // file.
  std::getline(std::ifstream(path), text, '\0');
  const std::string quotedName = "\"" + mix.name + "\"";
  ASSERT_NE(text.find(quotedName), std::string::npos);
  // The replacement holds the six-character JSON escape and no raw zero byte, so the file stays
  // valid JSON and the refusal has to come from the decoded text.
  text.replace(text.find(quotedName), quotedName.size(), "\"cut\\u0000here\"");
  std::ofstream(path, std::ios::trunc) << text;
  try {
    EffectMixModule::readFromFile(path);
    ADD_FAILURE() << "read";
  } catch (const EngineFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find(json::kNulInText), std::string::npos) << failure.what();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumen
