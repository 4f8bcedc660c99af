#include "engine/effect_check.h"

#include <algorithm>

#include "engine/js_effect_runner.h"

namespace lumen {

std::vector<CompileProblem> compileProblems(EffectRuntime runtime, std::string_view source) {
  std::vector<CompileProblem> problems = checkScript(runtime, source);
  const bool located = std::any_of(problems.begin(), problems.end(), [](const CompileProblem& problem) {
    return !problem.lineNumbers.empty();
  });
  if (runtime == EffectRuntime::javascript && !located) {
    // A script that does not parse (one written for the other runtime, say) is reported where it
    // fails; "no entry function" names no line, so an editor could mark nothing.
    if (std::optional<CompileProblem> syntax = JsEffectRunner::syntaxProblem(source)) {
      return {std::move(*syntax)};
    }
  }
  return problems;
}

}  // namespace lumen
