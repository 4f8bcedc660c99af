#pragma once

#include <string>
#include <string_view>

// A script's loops and function bodies made to ask the frame budget whether they may go on, so
// that a script can be stopped in the middle of a frame: a loop that never ends, or a function
// that calls itself for ever, fails at its next turn once the budget is spent.
namespace lumen {

// The global function a guarded script calls: it answers true while the budget lasts, and throws
// once it is spent.
inline constexpr const char* kBudgetCheck = "__lumenFrameBudget";

// The JavaScript source with a budget check in front of every loop condition (while, do-while,
// for with conditions) and at the start of every function body. Nothing else changes, and no line
// break is added, so lines keep their numbers. A source whose brackets, strings or comments are
// not closed is returned as it is.
std::string guardLoops(std::string_view source);

}  // namespace lumen
