/*
 * Builds the dark theme, a map from highlight class names to text styles, on first use and keeps
 * it. One style is entered under several names where classes look alike, and
 * CodeEditorLexer::styleOf later looks them up by name.
 */
#include "kit/code_editor/code_editor_theme.h"

#include <QStringList>
#include <initializer_list>

namespace glowmere {

namespace {

void add(CodeHighlightTheme& theme, std::initializer_list<const char*> classes, CodeTextStyle style) {
  for (const char* name : classes) theme.insert(QString::fromLatin1(name), style);
}

// Colours are 0xAARRGGBB. The leading FF matters because the lexer keeps the alpha value, and 00
// would make the text transparent.
CodeTextStyle coloured(QRgb color) {
  CodeTextStyle style;
  style.color = color;
  return style;
}

CodeHighlightTheme buildDark() {
  CodeTextStyle root = coloured(0xFFABB2BF);
  root.background = 0xFF282C34;
  CodeTextStyle comment = coloured(0xFF5C6370);
  comment.italic = true;
  // Neither this style nor strong sets a colour, so styleOf supplies that of root.
  CodeTextStyle emphasis;
  emphasis.italic = true;
  CodeTextStyle strong;
  strong.bold = true;

  CodeHighlightTheme theme;
  add(theme, {"root"}, root);
  add(theme, {"comment", "quote"}, comment);
  add(theme, {"doctag", "keyword", "formula"}, coloured(0xFFC678DD));
  add(theme, {"section", "name", "selector-tag", "deletion", "subst"}, coloured(0xFFE06C75));
  add(theme, {"literal"}, coloured(0xFF56B6C2));
  add(theme, {"string", "regexp", "addition", "attribute", "meta-string"}, coloured(0xFF98C379));
  add(theme,
      {"attr", "variable", "template-variable", "type", "selector-class", "selector-attr", "selector-pseudo",
       "number"},
      coloured(0xFFD19A66));
  add(theme, {"symbol", "bullet", "link", "meta", "selector-id", "title"}, coloured(0xFF61AEEE));
  add(theme, {"built_in"}, coloured(0xFFE6C07B));
  add(theme, {"emphasis"}, emphasis);
  add(theme, {"strong"}, strong);
  // Must follow the add call that lists link, because insert would replace the entry and drop the
  // underline.
  theme["link"].underline = true;
  return theme;
}

}  // namespace

const CodeHighlightTheme& CodeEditorTheme::dark() {
  static const CodeHighlightTheme theme = buildDark();
  return theme;
}

}  // namespace glowmere
