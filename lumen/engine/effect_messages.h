#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/effect.h"

// The texts of the effects and colour-scheme modules' failures and check reports, shared by the
// code and its tests.
namespace lumen::messages {

inline constexpr std::string_view kUnterminatedString = "unterminated string";
inline constexpr std::string_view kUnterminatedComment = "unterminated comment";

inline std::string unclosedBracket(char opener) {
  return std::string("'") + opener + "' is never closed";
}
inline std::string unexpectedBracket(char closer) {
  return std::string("unexpected '") + closer + "'";
}
inline std::string mismatchedBracket(char closer, char opener) {
  return std::string("'") + closer + "' does not close '" + opener + "'";
}
inline std::string missingEntryFunction(EffectRuntime runtime) {
  return runtime == EffectRuntime::wgsl ? "missing entry function: fn render(...)"
                                        : "missing entry function: function render(...)";
}

inline constexpr std::string_view kBadRenderResult = "render must return [r, g, b]";
inline constexpr std::string_view kScriptEngineFailed = "the script engine could not run the effect";

inline std::string noSuchEffect(const std::string& id) {
  return "no effect with id " + id;
}
inline std::string noSuchColorScheme(const std::string& id) {
  return "no colour scheme with id " + id;
}
// The reader's caller knows which file it asked for and names it: these texts give the reason.
inline std::string cannotReadFile(const std::string& reason) {
  return "cannot read the file: " + reason;
}
inline constexpr const char* kNotARegularFile = "not a regular file";
inline std::string largerThan(std::size_t limit) {
  return "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
}
inline std::string cannotWriteFile(const std::string& path, const std::string& reason) {
  return "cannot write " + path + ": " + reason;
}
inline std::string notAnEffectFile(const std::string& reason) {
  return "not an effect file: " + reason;
}

}  // namespace lumen::messages
