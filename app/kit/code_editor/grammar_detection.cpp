/*
 * Guesses the language of a source text from its tokens and checks whether a text is within the
 * size limits. detect runs forEachToken once, adds each token's relevance to one score per grammar
 * and picks the highest. Tokens must come out spelled as in the grammar tables, such as @fragment
 * or =>, or they score nothing.
 */
#include "kit/code_editor/grammar_detection.h"

#include <functional>

namespace glowmere {

namespace {

bool isWordStart(QChar c) {
  return c.isLetter() || c == QLatin1Char('_');
}

bool isWordPart(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Operators that tell grammars apart; every other punctuation character is skipped.
constexpr const char* kOperators[] = {"===", "!==", "=>", "->"};

// Splits code into words, attributes ("@name"), directives ("#name") and the operators above,
// stepping over comments and string literals.
void forEachToken(QStringView text, const std::function<void(const QString&)>& visit) {
  const qsizetype size = text.size();
  qsizetype i = 0;
  // Each branch moves i forward by at least one character, so the loop ends.
  while (i < size) {
    const QChar c = text[i];
    const QStringView rest = text.mid(i);
    if (rest.startsWith(u"//")) {
      const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
      i = end < 0 ? size : end + 1;
    } else if (rest.startsWith(u"/*")) {
      // The search starts after the opening mark, whose star could otherwise also count as part of
      // the closing one.
      const qsizetype end = text.indexOf(u"*/", i + 2);
      i = end < 0 ? size : end + 2;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
      qsizetype j = i + 1;
      while (j < size && text[j] != c && text[j] != QLatin1Char('\n')) {
        // An escape skips the next character, even a quote or a newline. A backslash at the very
        // end takes j past size, which ends both loops.
        j += text[j] == QLatin1Char('\\') ? 2 : 1;
      }
      i = j + 1;
    } else if (isWordStart(c) || ((c == QLatin1Char('@') || c == QLatin1Char('#')) && i + 1 < size &&
                                  isWordStart(text[i + 1]))) {
      qsizetype j = i + 1;
      while (j < size && isWordPart(text[j])) ++j;
      visit(text.mid(i, j - i).toString());
      i = j;
    } else if (c.isDigit()) {
      while (i < size && (isWordPart(text[i]) || text[i] == QLatin1Char('.'))) ++i;
    } else {
      qsizetype length = 1;
      for (const char* op : kOperators) {
        if (rest.startsWith(QLatin1String(op))) {
          length = qsizetype(qstrlen(op));
          visit(QString::fromLatin1(op));
          break;
        }
      }
      i += length;
    }
  }
}

}  // namespace

std::optional<QString> GrammarDetection::detect(QStringView text, const QList<CodeEditorGrammar>& grammars) {
  QList<int> scores(grammars.size(), 0);
  forEachToken(text, [&](const QString& token) {
    for (qsizetype g = 0; g < grammars.size(); ++g) scores[g] += grammars[g].relevance(token);
  });
  std::optional<QString> best;
  // Starting at 0 with a strict comparison leaves best empty when nothing scored. The text "let x
  // = 1;" scores 1 for wgsl, 0 for glsl and 1 for javascript, so wgsl is returned.
  int bestScore = 0;
  for (qsizetype g = 0; g < grammars.size(); ++g) {
    if (scores[g] > bestScore) {
      best = grammars[g].key;
      bestScore = scores[g];
    }
  }
  return best;
}

bool GrammarDetection::withinHighlightLimits(QStringView text) {
  qsizetype lineStart = 0;
  while (true) {
    // Tests where a line starts, not the full length: a last line that starts at 4,194,304 may add
    // 1,048,576 characters, so a text of 5,242,880 can still pass.
    if (lineStart > kMaxTextLength) return false;
    const qsizetype end = text.indexOf(QLatin1Char('\n'), lineStart);
    const qsizetype lineEnd = end < 0 ? text.size() : end;
    if (lineEnd - lineStart > kMaxLineLength) return false;
    if (end < 0) return true;
    lineStart = end + 1;
  }
}

}  // namespace glowmere
