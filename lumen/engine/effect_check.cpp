#include "engine/effect_check.h"

#include "engine/js_effect_runner.h"

namespace lumen {

std::vector<CompileProblem> compileProblems(EffectRuntime runtime, std::string_view source) {
  std::vector<CompileProblem> problems = checkScript(runtime, source);
  if (problems.empty() && runtime == EffectRuntime::javascript) {
    if (std::optional<CompileProblem> syntax = JsEffectRunner::syntaxProblem(source)) {
      problems.push_back(std::move(*syntax));
    }
  }
  return problems;
}

}  // namespace lumen
