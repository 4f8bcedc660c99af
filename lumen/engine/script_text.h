#pragma once

#include <cctype>
#include <string>
#include <string_view>

// Small readers of a script's code (its text with comments and strings blanked out).
namespace lumen::script_text {

inline bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The word at `position`, standing alone: no word character right before or after it.
inline bool wordAt(std::string_view code, std::size_t position, std::string_view word) {
  return code.compare(position, word.size(), word) == 0 &&
         (position == 0 || !isWordCharacter(code[position - 1])) &&
         (position + word.size() >= code.size() || !isWordCharacter(code[position + word.size()]));
}

// The first position at or after `position` that is not white space.
inline std::size_t skipSpace(std::string_view code, std::size_t position) {
  while (position < code.size() && std::isspace(static_cast<unsigned char>(code[position])) != 0) {
    ++position;
  }
  return position;
}

}  // namespace lumen::script_text
