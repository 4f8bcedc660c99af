#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effect.h"

// The stand-in's check of an effect's source: not a compiler, but enough to find the faults an
// editor must mark on their lines: brackets that do not pair up, strings and comments left open,
// and a missing entry function.
namespace lumen {

// The function every effect defines; the engine calls it once per light and frame.
inline constexpr std::string_view kEntryFunction = "render";

struct CompileProblem {
  std::string message;
  std::vector<std::int32_t> lineNumbers;  // from 1
  bool operator==(const CompileProblem&) const = default;
};

// Every problem found in the source, in source order; empty when it passes.
std::vector<CompileProblem> checkScript(EffectRuntime runtime, std::string_view source);

// The source with its comments and string literals blanked out (line breaks kept, every other
// character a blank), so that a position in it is the same position in the source; none when
// the source's brackets, strings or comments are not closed.
std::optional<std::string> codeOnly(EffectRuntime runtime, std::string_view source);

}  // namespace lumen
