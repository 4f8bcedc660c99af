/*
 * Exercises the effect module against stores held in memory: storing, listing and deleting
 * effects, checking scripts on write, updating embedded copies, and exporting to files. The
 * fixture wires the module to a scene module and a mix module, and collects each reported error in
 * a list that the tests inspect. Writing an effect whose script fails still stores it; the failure
 * shows up as a report and as a cleared flag in the listing. File tests write by hand what the
 * reader must refuse, then look at the failure text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/effect_json.h"
#include "engine/effect_messages.h"
#include "engine/effect_module.h"
#include "engine/engine_failure.h"
#include "engine/script_checker.h"
#include "memory_mix_scene_stores.h"

namespace lumen {
namespace {

// Effects kept in memory, in id order.
class MemoryEffectStore : public EffectStore {
 public:
  // try_emplace inserts only when the id is new, and its flag tells the two cases apart: a first
  // put at 1001 gives created and modified 1001, a second at 1002 keeps created at 1001 and moves
  // modified to 1002.
  void put(const Effect& effect, bool compiles, std::int64_t now) override {
    auto [entry, added] = rows_.try_emplace(effect.id, Row{effect, EffectItem{}});
    entry->second.effect = effect;
    entry->second.item = {effect.id, effect.name, compiles, added ? now : entry->second.item.createdMicros,
                          now};
  }
  // Hands out a copy, so changing the result leaves the stored row as it was; an unknown id gives
  // an empty optional.
  std::optional<Effect> get(const std::string& id) override {
    const auto found = rows_.find(id);
    return found == rows_.end() ? std::nullopt : std::optional<Effect>(found->second.effect);
  }
  std::vector<EffectItem> items() override {
    std::vector<EffectItem> items;
    for (const auto& [id, row] : rows_) {
      items.push_back(row.item);
    }
    return items;
  }
  // erase returns how many rows went, 0 or 1 for a map, so removing an unknown id gives false.
  bool remove(const std::string& id) override { return rows_.erase(id) > 0; }

 private:
  struct Row {
    Effect effect;
    EffectItem item;
  };
  std::map<std::string, Row> rows_;
};

// An effect holding every kind of parameter and colour, and values that a text form could round.
Effect everyKindOfEffect() {
  // The values sit at the edges of their types: the lowest float, the smallest positive float, and
  // both ends of the 32-bit integer range. The lowest integer is written as a subtraction because
  // 2147483648 does not fit an int. The name mixes quotes with multi-byte UTF-8, and the source
  // holds a tab, a backslash escape and a raw control character, all of which the JSON writer must
  // carry.
  return Effect{
      "e-1",
      "library-7",
      "All \"kinds\" \xC3\xA9\xE2\x9C\xA8",
      EffectRuntime::javascript,
      "function render() {\n\treturn [0.1, '\\u0001'];\n}\n\x01",
      {ColorParameter{"fixed", RgbColor{0, 128, 255}},
       ColorParameter{"shifted",
                      ColorReference{ColorRole::custom, ColorModifier{0.1F, std::nullopt, -120.0F}}},
       ColorParameter{"plain", ColorReference{ColorRole::wash, std::nullopt}}, PaletteParameter{"empty", {}},
       PaletteParameter{"two", {RgbColor{1, 2, 3}, ColorReference{ColorRole::spot, ColorModifier{}}}},
       FloatParameter{"speed", 0.1F, -3.4028235e38F, 1e-45F},
       IntegerParameter{"count", -2147483647 - 1, 0, 2147483647}, BooleanParameter{"on", true}}};
}

// The scene and mix modules given to the effect module are the ones the tests write through, so an
// update of embedded copies can be seen by reading them back. The effect module's clock moves on
// by one at each call, while the mix module's clock stays at 1.
class EffectModuleTest : public ::testing::Test {
 protected:
  testing::MemorySceneStore scene_store_;
  testing::MemoryEffectMixStore mix_store_;
  testing::MemoryTransactions transactions_;
  SceneModule scenes_{scene_store_, transactions_, [](std::int64_t) {}};
  EffectMixModule mixes_{mix_store_, [] { return std::int64_t{1}; }};
  EffectModule module_{store_, [this](const EffectError& error) { reported_.push_back(error); },
                       [this] { return ++now_; },
                       EffectModule::EmbeddedCopies{scenes_, mixes_, transactions_}};
  MemoryEffectStore store_;
  std::vector<EffectError> reported_;
  std::int64_t now_ = 1000;
};

TEST_F(EffectModuleTest, StoresListsReadsAndDeletesEffects) {
  const Effect created = EffectModule::create();
  module_.write(created);
  module_.write(everyKindOfEffect());
  EXPECT_EQ(module_.read(created.id), created);
  EXPECT_EQ(module_.read("e-1"), everyKindOfEffect());
  // Both effects are listed, although the second does not compile: a failed check does not keep an
  // effect out of the store.
  ASSERT_EQ(module_.list().size(), 2U);

  module_.deleteById("e-1");
  EXPECT_EQ(module_.list().size(), 1U);
  try {
    module_.read("e-1");
    ADD_FAILURE() << "read a deleted effect";
  } catch (const EngineFailure& failure) {
    EXPECT_EQ(failure.what(), messages::noSuchEffect("e-1"));
  }
  // Deleting an id that is already gone is a failure, not a silent success.
  EXPECT_THROW(module_.deleteById("e-1"), EngineFailure);
  // Its source ends in a control character, which the script engine refuses.
  ASSERT_EQ(reported_.size(), 1U);
  EXPECT_EQ(reported_[0].effectId, "e-1");
  EXPECT_EQ(reported_[0].kind, EffectErrorKind::compileError);
}

TEST_F(EffectModuleTest, NewEffectsHaveFreshIdsAndASourceThatPassesTheCheck) {
  const Effect first = EffectModule::create();
  const Effect second = EffectModule::create();
  EXPECT_NE(first.id, second.id);
  EXPECT_FALSE(first.embeddedFrom.has_value());
  // A new effect must compile as it stands, since other tests here write one and count the reports
  // exactly.
  EXPECT_TRUE(checkScript(first.runtime, first.source).empty());
}

TEST_F(EffectModuleTest, ReportsACompileErrorOnLineThreeWhenWritten) {
  Effect effect = EffectModule::create();
  effect.source = "fn render() -> f32 {\n  let a = 1.0;\n  return (a;\n}\n";
  module_.write(effect);
  ASSERT_EQ(reported_.size(), 1U);
  EXPECT_EQ(reported_[0].kind, EffectErrorKind::compileError);
  EXPECT_EQ(reported_[0].effectId, effect.id);
  EXPECT_EQ(reported_[0].lineNumbers, std::vector<std::int32_t>({4, 3}));
  EXPECT_FALSE(module_.list().at(0).compiles);
}

TEST_F(EffectModuleTest, AJavaScriptSyntaxErrorIsReportedOnItsLineWhenWritten) {
  Effect effect = EffectModule::create();
  effect.runtime = EffectRuntime::javascript;
  effect.source = "function render(light) {\n  return [1, 1, 1];\n}\nvar level = ;\n";
  module_.write(effect);
  ASSERT_EQ(reported_.size(), 1U);
  EXPECT_EQ(reported_[0].kind, EffectErrorKind::compileError);
  EXPECT_EQ(reported_[0].lineNumbers, std::vector<std::int32_t>({4}));
  EXPECT_NE(reported_[0].message.find("SyntaxError"), std::string::npos) << reported_[0].message;
  EXPECT_FALSE(module_.list().at(0).compiles);
}

// One copy is put in two places, a stored mix and a fixture's mix inside a stored scene, so the
// update must find one of each. The library effect is passed in directly and is never written to
// the store in this test.
TEST_F(EffectModuleTest, UpdatingALibraryEffectCountsItsCopiesInScenesAndMixes) {
  Effect library = EffectModule::create();
  const Effect copy = EffectModule::embed(library);
  EffectMix mix = EffectMixModule::create();
  mix.layers[0].effect = copy;
  mixes_.write(mix);
  // Read from the inside out: the scene is created, gets fixture f, the fixture gets the mix, and
  // the result is written.
  scenes_.write(scenes_.updateFixtureEffectMix(scenes_.addFixture(scenes_.create("S", {}), "f"), "f", mix));
  library.source += "// changed\n";
  EXPECT_EQ(module_.updateEmbeddedInstances(library), std::make_pair(std::int64_t{1}, std::int64_t{1}));
  EXPECT_EQ(mixes_.read(mix.id).layers[0].effect->source, library.source);
}

TEST_F(EffectModuleTest, EmbeddedCopiesPointAtTheirLibraryEffect) {
  const Effect library = EffectModule::create();
  const Effect copy = EffectModule::embed(library);
  EXPECT_NE(copy.id, library.id);
  EXPECT_EQ(copy.embeddedFrom, library.id);
  EXPECT_EQ(copy.parameters, library.parameters);
  // Embedding a copy points back at the library effect and not at the copy in between, so an
  // update by library id also reaches copies of copies.
  EXPECT_EQ(EffectModule::embed(copy).embeddedFrom, library.id);
}

TEST_F(EffectModuleTest, ExportedFilesReadBackAsAnEqualEffect) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "effect_module_test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "all.gmeffect").string();
  EffectModule::writeToFile(everyKindOfEffect(), path);
  EXPECT_EQ(EffectModule::readFromFile(path), everyKindOfEffect());

  Effect odd = everyKindOfEffect();
  odd.embeddedFrom.reset();
  // Infinities have no JSON number form, and the maximum of -0.0 compares equal to 0.0, so its
  // sign is checked separately below.
  odd.parameters = {FloatParameter{"odd", INFINITY, -INFINITY, -0.0F}};
  EffectModule::writeToFile(odd, path);
  const Effect back = EffectModule::readFromFile(path);
  EXPECT_EQ(back, odd);
  EXPECT_TRUE(std::signbit(std::get<FloatParameter>(back.parameters[0]).max));
  // Two writes to the same path must leave exactly one entry in the folder: the second replaces
  // the first, and no helper file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

TEST_F(EffectModuleTest, RefusesFilesThatAreNotExportedEffects) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "effect_module_bad";
  std::filesystem::create_directories(folder);
  struct Row {
    const char* name;
    const char* content;
  };
  // The rows fail at successive depths: the JSON syntax, the format name, the version, and then
  // single fields of the effect. The integer 4294967301 is 2^32 + 5, so a reader that cut it to 32
  // bits would take it for 5 instead of refusing it.
  const std::vector<Row> rows = {
      {"not JSON", "{\"format\": "},
      {"another format", R"({"format": "other", "version": 1, "effect": {}})"},
      {"a later version", R"({"format": "glowmere-effect", "version": 2, "effect": {}})"},
      {"unknown runtime",
       R"({"format": "glowmere-effect", "version": 1, "effect": {"id": "a", "name": "b", "runtime": "lua", "source": "", "parameters": []}})"},
      {"integer out of range",
       R"({"format": "glowmere-effect", "version": 1, "effect": {"id": "a", "name": "b", "runtime": "wgsl", "source": "", "parameters": [{"type": "integer", "name": "n", "value": 4294967301, "min": 0, "max": 1}]}})"},
  };
  const std::string path = (folder / "bad.gmeffect").string();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ofstream(path, std::ios::trunc) << row.content;
    try {
      EffectModule::readFromFile(path);
      ADD_FAILURE() << "read";
    } catch (const EngineFailure& failure) {
      // rfind with start position 0 can only match at the beginning, so this checks that the
      // message starts with the prefix.
      EXPECT_EQ(std::string(failure.what()).rfind("not an effect file: ", 0), 0U) << failure.what();
    }
  }
  // For a missing file only the failure type is checked, not its text.
  EXPECT_THROW(EffectModule::readFromFile((folder / "missing.gmeffect").string()), EngineFailure);
  std::filesystem::remove_all(folder);
}

TEST_F(EffectModuleTest, RefusesAFileWhoseNameOrSourceHoldsUPlus0000) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "effect_module_nul";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "nul.gmeffect").string();
  // Pastes both texts between JSON quotes without escaping them, so callers must pass text that is
  // already valid inside a JSON string.
  const auto fileWith = [](const std::string& name, const std::string& source) {
    return R"({"format": "glowmere-effect", "version": 1, "effect": {"id": "a", "name": ")" + name +
           R"(", "runtime": "wgsl", "source": ")" + source + R"(", "parameters": []}})";
  };

  // The control case: other escapes, including the control character U+0001, must be decoded and
  // accepted, so that the refusals below are due to U+0000 alone.
  std::ofstream(path, std::ios::trunc) << fileWith(R"(a\u0001b)", R"(x\u00e9y)");
  const Effect whole = EffectModule::readFromFile(path);
  // The literal is split because a hex escape takes as many hex digits as follow, and the b would
  // become part of it.
  EXPECT_EQ(whole.name, std::string("a\x01"
                                    "b"));
  EXPECT_EQ(whole.source, "x\xC3\xA9y");

  struct Row {
    const char* field;
    std::string content;
  };
  // In the source row the part before the zero is a whole script on its own, so a reader that cut
  // the text there would produce an effect that looks complete.
  const std::vector<Row> rows = {{"name", fileWith(R"(before\u0000after)", "")},
                                 {"source", fileWith("b", R"(fn render() {}\u0000// rest)")}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    std::ofstream(path, std::ios::trunc) << row.content;
    try {
      EffectModule::readFromFile(path);
      ADD_FAILURE() << "read";
    } catch (const EngineFailure& failure) {
      EXPECT_NE(std::string(failure.what()).find(json::kNulInText), std::string::npos) << failure.what();
    }
  }
  std::filesystem::remove_all(folder);
}

TEST_F(EffectModuleTest, DocumentsTheInputsWithTheSchemesColours) {
  // The scheme has only the custom role, while one parameter refers to wash. The test therefore
  // expects some colour for that parameter without fixing its numbers.
  const EffectColorScheme scheme{"s", "Dusk", {{ColorRole::custom, {10, 20, 30}}}};
  const std::string text = EffectModule::dataDocumentation(everyKindOfEffect(), scheme);
  EXPECT_NE(text.find("function render(light, lightCount, time)"), std::string::npos);
  EXPECT_NE(text.find("  plain: colour = rgb("), std::string::npos);
  // The value lies below the parameter's own minimum of 0 and must be printed as it is, not
  // clamped.
  EXPECT_NE(text.find("  count: integer = -2147483648 (0 to 2147483647)"), std::string::npos);
  EXPECT_NE(text.find("  custom: rgb(10, 20, 30)"), std::string::npos);
  EXPECT_NE(text.find("Colour scheme \"Dusk\""), std::string::npos);
}

TEST_F(EffectModuleTest, JsonTextsCarryEveryField) {
  const json::Value effect = json::parse(EffectModule::toJson(everyKindOfEffect()));
  EXPECT_EQ(effectFromJson(effect), everyKindOfEffect());
  // Created is 1 and modified is -1, so swapping the two fields would be noticed, and so would
  // losing the sign.
  const json::Value item = json::parse(EffectModule::itemToJson(EffectItem{"i", "n", true, 1, -1}));
  EXPECT_EQ(item.member("modified").asInteger("modified"), -1);
  EXPECT_TRUE(item.member("compiles").asBool("compiles"));
}

}  // namespace
}  // namespace lumen
