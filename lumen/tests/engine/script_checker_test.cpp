/*
 * Feeds short WGSL and JavaScript sources to checkScript and compares the whole list of problems,
 * so an extra report fails a row just as a missing one does. The rows cover brackets, strings,
 * comments and the entry function, which is spelled differently in the two languages. Sound
 * sources expect an empty list.
 */
#include <gtest/gtest.h>

#include "engine/effect_messages.h"
#include "engine/script_checker.h"

namespace lumen {
namespace {

TEST(ScriptChecker, ReportsEachFaultOnItsLine) {
  struct Row {
    const char* name;
    EffectRuntime runtime;
    const char* source;
    // Each problem is a message with its lines. A mismatch names the closing line first and then
    // the opening one, as in {3, 2}; a missing entry function has no line.
    std::vector<CompileProblem> expected;
  };
  const std::vector<Row> rows = {
      {"sound WGSL",
       EffectRuntime::wgsl,
       "fn render(light: u32) -> vec3<f32> {\n  return vec3(0.0);\n}\n",
       {}},
      {"sound JavaScript",
       EffectRuntime::javascript,
       "// render ( } \nfunction render(light) {\n  return ['}', \"(\", `a\nb`];\n}\n",
       {}},
      {"closing bracket on line 3 does not match",
       EffectRuntime::wgsl,
       "fn render() -> f32 {\n  let x = (1.0;\n  return x];\n}\n",
       {{messages::mismatchedBracket(']', '('), {3, 2}}}},
      {"stray closing bracket",
       EffectRuntime::wgsl,
       "fn render() {\n}\n}\n",
       {{messages::unexpectedBracket('}'), {3}}}},
      {"bracket never closed",
       EffectRuntime::javascript,
       "function render() {\n  if (x) {\n    y();\n}\n",
       {{messages::unclosedBracket('{'), {1}}}},
      {"string left open on line 3",
       EffectRuntime::javascript,
       "function render() {\n  const a = 1;\n  const b = 'oops;\n}\n",
       {{std::string(messages::kUnterminatedString), {3}}}},
      {"comment left open",
       EffectRuntime::wgsl,
       "fn render() {}\n/* note\n",
       {{std::string(messages::kUnterminatedComment), {2}}}},
      {"escaped quote stays inside the string",
       EffectRuntime::javascript,
       "function render() { return \"a\\\"(\"; }\n",
       {}},
      {"entry missing",
       EffectRuntime::wgsl,
       "fn draw() {}\n",
       {{messages::missingEntryFunction(EffectRuntime::wgsl), {}}}},
      {"entry only in a comment",
       EffectRuntime::javascript,
       "// function render()\nfunction paint() {}\n",
       {{messages::missingEntryFunction(EffectRuntime::javascript), {}}}},
      {"entry name as part of a longer word",
       EffectRuntime::wgsl,
       "fn renderer() {}\n",
       {{messages::missingEntryFunction(EffectRuntime::wgsl), {}}}},
      {"WGSL entry in JavaScript",
       EffectRuntime::javascript,
       "fn render() {}\n",
       {{messages::missingEntryFunction(EffectRuntime::javascript), {}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(checkScript(row.runtime, row.source), row.expected);
  }
}

}  // namespace
}  // namespace lumen
