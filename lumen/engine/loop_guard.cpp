/*
 * Rewrites a script by inserting budget calls at positions found in a copy that codeOnly prepares.
 * Guard scans that copy for keywords and collects pairs of position and text; guardLoops then
 * splices them into the original source. Positions from the copy are used directly in the source,
 * so the two must match character for character.
 */
#include "engine/loop_guard.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/script_checker.h"
#include "engine/script_text.h"

namespace lumen {

namespace {

using script_text::skipSpace;
using script_text::wordAt;

constexpr std::size_t kNone = std::string::npos;

bool isOpener(char c) {
  return c == '(' || c == '[' || c == '{';
}

bool isCloser(char c) {
  return c == ')' || c == ']' || c == '}';
}

// The position of the bracket that closes the one at `open`.
std::size_t closingOf(std::string_view code, std::size_t open) {
  int depth = 0;
  for (std::size_t at = open; at < code.size(); ++at) {
    if (isOpener(code[at])) {
      ++depth;
    } else if (isCloser(code[at]) && --depth == 0) {
      return at;
    }
  }
  return kNone;
}

// The semicolons of a for header that stand at its own depth, between `open` and `close`.
std::vector<std::size_t> headerSemicolons(std::string_view code, std::size_t open, std::size_t close) {
  // Semicolons inside nested brackets are passed over, such as those in a function body written in
  // the first part of the header.
  std::vector<std::size_t> semicolons;
  int depth = 0;
  for (std::size_t at = open + 1; at < close; ++at) {
    if (isOpener(code[at])) {
      ++depth;
    } else if (isCloser(code[at])) {
      --depth;
    } else if (code[at] == ';' && depth == 0) {
      semicolons.push_back(at);
    }
  }
  return semicolons;
}

// A keyword of the language, not a property written after a point.
bool keywordAt(std::string_view code, std::size_t at, std::string_view word) {
  if (!wordAt(code, at, word)) {
    return false;
  }
  // Blanks are skipped backwards, so a property written as "a . for" is recognised as well.
  std::size_t before = at;
  while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])) != 0) {
    --before;
  }
  return before == 0 || code[before - 1] != '.';
}

// Collects the insertions for one script. The scan moves on by one character even after a match,
// so loops and functions nested in a header or body get their own checks.
class Guard {
 public:
  explicit Guard(std::string_view code) : code_(code) {}

  // Moves the collected list out, so it is meant to be called once per Guard.
  std::vector<std::pair<std::size_t, std::string>> insertions() {
    for (std::size_t at = 0; at < code_.size(); ++at) {
      if (keywordAt(code_, at, "while")) {
        guardWhile(at);
      } else if (keywordAt(code_, at, "for")) {
        guardFor(at);
      } else if (keywordAt(code_, at, "function")) {
        guardFunction(at);
      }
    }
    // A loop records the end of its condition before the scan reaches a function inside that
    // condition, so positions can arrive out of order, while guardLoops needs them ascending.
    std::stable_sort(insertions_.begin(), insertions_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return std::move(insertions_);
  }

 private:
  // The brackets of the header after a keyword, or none.
  std::optional<std::pair<std::size_t, std::size_t>> header(std::size_t after) const {
    const std::size_t open = skipSpace(code_, after);
    if (open >= code_.size() || code_[open] != '(') {
      return std::nullopt;
    }
    const std::size_t close = closingOf(code_, open);
    if (close == kNone) {
      return std::nullopt;
    }
    return std::make_pair(open, close);
  }

  // Turns "while (i < 3)" into "while (__lumenFrameBudget() && (i < 3))". The inner brackets keep
  // a condition such as "a || b" whole, as && binds tighter. An empty condition, as in "for (;;)",
  // becomes the bare call, since empty brackets would not parse.
  void guardCondition(std::size_t begin, std::size_t end) {
    if (skipSpace(code_, begin) >= end) {
      insertions_.emplace_back(begin, std::string(kBudgetCheck) + "()");
      return;
    }
    insertions_.emplace_back(begin, std::string(kBudgetCheck) + "() && (");
    insertions_.emplace_back(end, ")");
  }

  // The offset is the length of the keyword. The while that ends a do loop has the same header and
  // is handled here too.
  void guardWhile(std::size_t at) {
    if (const auto brackets = header(at + 5)) {
      guardCondition(brackets->first + 1, brackets->second);
    }
  }

  // Only the three-part form: a for-in walks a finite set of keys.
  void guardFor(std::size_t at) {
    if (const auto brackets = header(at + 3)) {
      const std::vector<std::size_t> semicolons = headerSemicolons(code_, brackets->first, brackets->second);
      if (semicolons.size() == 2) {
        guardCondition(semicolons[0] + 1, semicolons[1]);
      }
    }
  }

  void guardFunction(std::size_t at) {
    // Steps over the optional name, so named and anonymous functions both arrive at their
    // parameter list.
    std::size_t after = skipSpace(code_, at + 8);
    while (after < code_.size() && script_text::isWordCharacter(code_[after])) {
      ++after;
    }
    if (const auto brackets = header(after)) {
      const std::size_t body = skipSpace(code_, brackets->second + 1);
      if (body < code_.size() && code_[body] == '{') {
        insertions_.emplace_back(body + 1, std::string(kBudgetCheck) + "();");
      }
    }
  }

  std::string_view code_;
  std::vector<std::pair<std::size_t, std::string>> insertions_;
};

}  // namespace

std::string guardLoops(std::string_view source) {
  const std::optional<std::string> code = codeOnly(EffectRuntime::javascript, source);
  if (!code) {
    return std::string(source);
  }
  std::string guarded;
  guarded.reserve(source.size() * 2);
  std::size_t copied = 0;
  // Copies the source up to each position, then the inserted text; copied marks how much of the
  // source is already written, and the rest follows after the loop.
  for (const auto& [position, text] : Guard(*code).insertions()) {
    guarded.append(source.substr(copied, position - copied));
    guarded += text;
    copied = position;
  }
  guarded.append(source.substr(copied));
  return guarded;
}

}  // namespace lumen
