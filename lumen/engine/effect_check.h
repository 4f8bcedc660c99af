#pragma once

#include <string_view>
#include <vector>

#include "engine/effect.h"
#include "engine/script_checker.h"

namespace lumen {

// The problems that keep an effect's source from compiling: those the source check finds, then,
// for JavaScript that passes it, the script engine's first syntax error.
std::vector<CompileProblem> compileProblems(EffectRuntime runtime, std::string_view source);

}  // namespace lumen
