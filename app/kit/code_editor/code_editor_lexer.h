#pragma once

#include <Qsci/qscilexer.h>
#include <QFont>
#include <QObject>
#include <QString>

#include "kit/code_editor/code_editor_grammar.h"
#include "kit/code_editor/code_editor_theme.h"

namespace glowmere {

// Highlighters for the editor's grammars: the component's C-family lexer with the grammar's word
// lists for the shader languages, its JavaScript lexer for "javascript", coloured by the theme.
class CodeEditorLexer {
 public:
  CodeEditorLexer() = delete;

  // Owned by `parent`.
  static QsciLexer* create(const CodeEditorGrammar& grammar, const CodeHighlightTheme& theme,
                           const QFont& font, QObject* parent);

  // The highlight class that colours a lexer style ("root" for plain code).
  static QString highlightClass(int style);

  // The theme's style of a class, over the "root" style.
  static CodeTextStyle styleOf(const CodeHighlightTheme& theme, const QString& highlightClass);
};

}  // namespace glowmere
