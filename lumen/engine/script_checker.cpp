#include "engine/script_checker.h"

#include <optional>

#include "engine/effect_messages.h"
#include "engine/script_text.h"

namespace lumen {

namespace {

struct Opening {
  char bracket;
  std::int32_t line;
};

char closerOf(char opener) {
  return opener == '(' ? ')' : opener == '[' ? ']' : '}';
}

// Walks the source once: comments and string literals are skipped (their text replaced by blanks
// in `code`, line breaks kept), brackets are paired. Stops at the first structural fault, after
// which any further report would be noise.
class Scanner {
 public:
  Scanner(EffectRuntime runtime, std::string_view source) : runtime_(runtime), source_(source) {}

  std::optional<CompileProblem> run() {
    code_.reserve(source_.size());
    while (position_ < source_.size()) {
      const char c = source_[position_];
      if (c == '/' && next() == '/') {
        skipLineComment();
      } else if (c == '/' && next() == '*') {
        if (auto problem = skipBlockComment()) {
          return problem;
        }
      } else if (isQuote(c)) {
        if (auto problem = skipString(c)) {
          return problem;
        }
      } else if (c == '(' || c == '[' || c == '{') {
        open_.push_back({c, line_});
        take(c);
      } else if (c == ')' || c == ']' || c == '}') {
        if (auto problem = close(c)) {
          return problem;
        }
      } else {
        take(c);
      }
    }
    if (!open_.empty()) {
      return CompileProblem{messages::unclosedBracket(open_.back().bracket), {open_.back().line}};
    }
    return std::nullopt;
  }

  // The source without comments and strings.
  const std::string& code() const { return code_; }

 private:
  char next() const { return position_ + 1 < source_.size() ? source_[position_ + 1] : '\0'; }

  bool isQuote(char c) const {
    return c == '"' || (runtime_ == EffectRuntime::javascript && (c == '\'' || c == '`'));
  }

  // Copies one character of code, counting lines.
  void take(char c) {
    code_ += c;
    if (c == '\n') {
      ++line_;
    }
    ++position_;
  }

  // Skips one character of a comment or string, keeping line breaks.
  void blank() { take(source_[position_] == '\n' ? '\n' : ' '); }

  void skipLineComment() {
    while (position_ < source_.size() && source_[position_] != '\n') {
      blank();
    }
  }

  std::optional<CompileProblem> skipBlockComment() {
    const std::int32_t start = line_;
    blank();
    blank();
    while (position_ < source_.size()) {
      if (source_[position_] == '*' && next() == '/') {
        blank();
        blank();
        return std::nullopt;
      }
      blank();
    }
    return CompileProblem{std::string(messages::kUnterminatedComment), {start}};
  }

  std::optional<CompileProblem> skipString(char quote) {
    const std::int32_t start = line_;
    blank();
    while (position_ < source_.size()) {
      const char c = source_[position_];
      if (c == quote) {
        blank();
        return std::nullopt;
      }
      if (c == '\n' && quote != '`') {
        break;
      }
      if (c == '\\' && position_ + 1 < source_.size()) {
        blank();
      }
      blank();
    }
    return CompileProblem{std::string(messages::kUnterminatedString), {start}};
  }

  std::optional<CompileProblem> close(char closer) {
    if (open_.empty()) {
      return CompileProblem{messages::unexpectedBracket(closer), {line_}};
    }
    const Opening opening = open_.back();
    if (closerOf(opening.bracket) != closer) {
      std::vector<std::int32_t> lines = {line_};
      if (opening.line != line_) {
        lines.push_back(opening.line);
      }
      return CompileProblem{messages::mismatchedBracket(closer, opening.bracket), lines};
    }
    open_.pop_back();
    take(closer);
    return std::nullopt;
  }

  EffectRuntime runtime_;
  std::string_view source_;
  std::size_t position_ = 0;
  std::int32_t line_ = 1;
  std::vector<Opening> open_;
  std::string code_;
};

// "fn render(" in WGSL, "function render(" in JavaScript, blanks allowed between the words.
bool definesEntry(EffectRuntime runtime, const std::string& code) {
  using script_text::skipSpace;
  using script_text::wordAt;
  const std::string_view keyword = runtime == EffectRuntime::wgsl ? "fn" : "function";
  for (std::size_t at = code.find(keyword); at != std::string::npos; at = code.find(keyword, at + 1)) {
    if (!wordAt(code, at, keyword)) {
      continue;
    }
    const std::size_t name = skipSpace(code, at + keyword.size());
    if (name == at + keyword.size() || !wordAt(code, name, kEntryFunction)) {
      continue;
    }
    const std::size_t paren = skipSpace(code, name + kEntryFunction.size());
    if (paren < code.size() && code[paren] == '(') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> codeOnly(EffectRuntime runtime, std::string_view source) {
  Scanner scanner(runtime, source);
  if (scanner.run()) {
    return std::nullopt;
  }
  return scanner.code();
}

std::vector<CompileProblem> checkScript(EffectRuntime runtime, std::string_view source) {
  Scanner scanner(runtime, source);
  std::vector<CompileProblem> problems;
  // After a structural fault the rest of the source was not read: the entry is looked for only in
  // a source read to its end.
  if (auto problem = scanner.run()) {
    problems.push_back(std::move(*problem));
  } else if (!definesEntry(runtime, scanner.code())) {
    problems.push_back({messages::missingEntryFunction(runtime), {}});
  }
  return problems;
}

}  // namespace lumen
