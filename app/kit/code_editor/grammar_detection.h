#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

#include "kit/code_editor/code_editor_grammar.h"

namespace glowmere {

// Chooses the grammar of a whole source text, which carries no language tag. Each grammar
// scores the sum of the relevance of the code's tokens (comments and string literals do not
// count); the best score wins, a tie goes to the grammar registered first, and a text on which
// every grammar scores 0 is plain text.
class GrammarDetection {
 public:
  GrammarDetection() = delete;

  // Highlighting stops for texts with a line longer than this...
  static constexpr qsizetype kMaxLineLength = 1'048'576;
  // ...or with more characters than this before some line.
  static constexpr qsizetype kMaxTextLength = 4'194'304;

  // The key of the chosen grammar, or none for plain text.
  static std::optional<QString> detect(QStringView text, const QList<CodeEditorGrammar>& grammars);

  static bool withinHighlightLimits(QStringView text);
};

}  // namespace glowmere
