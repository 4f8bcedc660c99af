#pragma once

#include <string_view>
#include <vector>

#include "engine/effect.h"
#include "engine/script_checker.h"

namespace lumen {

// The problems that keep an effect's source from compiling: those the source check finds; for
// JavaScript whose check places no fault on a line, the script engine's first syntax error
// instead, when it has one.
std::vector<CompileProblem> compileProblems(EffectRuntime runtime, std::string_view source);

}  // namespace lumen
