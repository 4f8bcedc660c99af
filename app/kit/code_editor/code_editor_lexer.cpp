/*
 * Adapts QScintilla's C++ and JavaScript lexers to a grammar and a theme. create picks the base
 * class; the resulting lexer then answers queries for word lists, colours and fonts. For a colour
 * or font, highlightClass turns the style number into a class name and styleOf turns that into a
 * look. Word lists, theme and font are copied at construction, so a later change to them needs a
 * new lexer.
 */
#include "kit/code_editor/code_editor_lexer.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerjavascript.h>

#include <QColor>

namespace glowmere {

namespace {

template <class Base>
class GrammarLexer final : public Base {
 public:
  GrammarLexer(const CodeEditorGrammar& grammar, const CodeHighlightTheme& theme, const QFont& font,
               QObject* parent)
      : Base(parent),
        language_(grammar.key.toLatin1()),
        keywords_(grammar.keywords.join(QLatin1Char(' ')).toLatin1()),
        types_(grammar.types.join(QLatin1Char(' ')).toLatin1()),
        builtins_(grammar.builtins.join(QLatin1Char(' ')).toLatin1()),
        theme_(theme),
        font_(font) {
    // The Base:: prefix is required, since unqualified names are not looked up in a dependent base
    // class. With compact folding off, blank lines after a block stay outside its fold.
    Base::setFoldCompact(false);
  }

  const char* language() const override { return language_.constData(); }

  // The numbers are the C++ lexer's keyword sets: words of set 1 get the style Keyword, set 2
  // KeywordSet2 and set 4 GlobalClass, which highlightClass maps to keyword, type and built_in.
  const char* keywords(int set) const override {
    switch (set) {
      case 1:
        return keywords_.constData();
      case 2:
        return types_.constData();
      case 4:
        return builtins_.constData();
      default:
        return nullptr;
    }
  }

  QColor color(int style) const override {
    return QColor::fromRgba(
        CodeEditorLexer::styleOf(theme_, CodeEditorLexer::highlightClass(style)).color.value_or(0));
  }

  // The style is ignored: all text gets the background of root, even where a class sets its own.
  QColor paper(int) const override {
    return QColor::fromRgba(CodeEditorLexer::styleOf(theme_, QStringLiteral("root")).background.value_or(0));
  }

  QFont font(int style) const override {
    const CodeTextStyle look = CodeEditorLexer::styleOf(theme_, CodeEditorLexer::highlightClass(style));
    // The three flags replace those of the base font, so a bold base font turns normal unless the
    // class is bold.
    QFont styled = font_;
    styled.setItalic(look.italic);
    styled.setBold(look.bold);
    styled.setUnderline(look.underline);
    return styled;
  }

 private:
  // keywords() and language() return raw pointers into these arrays, so they must stay unchanged
  // for as long as the lexer lives.
  QByteArray language_;
  QByteArray keywords_;
  QByteArray types_;
  QByteArray builtins_;
  CodeHighlightTheme theme_;
  QFont font_;
};

}  // namespace

QsciLexer* CodeEditorLexer::create(const CodeEditorGrammar& grammar, const CodeHighlightTheme& theme,
                                   const QFont& font, QObject* parent) {
  if (grammar.key == QLatin1String("javascript")) {
    return new GrammarLexer<QsciLexerJavaScript>(grammar, theme, font, parent);
  }
  return new GrammarLexer<QsciLexerCPP>(grammar, theme, font, parent);
}

// The mask turns 69, an inactive keyword, into 5, which is Keyword. Styles without a case, such as
// operators and identifiers, end as root.
QString CodeEditorLexer::highlightClass(int style) {
  // Styles of inactive preprocessor branches mirror the active ones 64 higher.
  switch (style & 63) {
    case QsciLexerCPP::Comment:
    case QsciLexerCPP::CommentLine:
    case QsciLexerCPP::CommentDoc:
    case QsciLexerCPP::CommentLineDoc:
    case QsciLexerCPP::PreProcessorComment:
    case QsciLexerCPP::PreProcessorCommentLineDoc:
    case QsciLexerCPP::TaskMarker:
      return QStringLiteral("comment");
    case QsciLexerCPP::CommentDocKeyword:
    case QsciLexerCPP::CommentDocKeywordError:
      return QStringLiteral("doctag");
    case QsciLexerCPP::Number:
    case QsciLexerCPP::UUID:
    case QsciLexerCPP::UserLiteral:
      return QStringLiteral("number");
    case QsciLexerCPP::Keyword:
      return QStringLiteral("keyword");
    case QsciLexerCPP::DoubleQuotedString:
    case QsciLexerCPP::SingleQuotedString:
    case QsciLexerCPP::UnclosedString:
    case QsciLexerCPP::VerbatimString:
    case QsciLexerCPP::RawString:
    case QsciLexerCPP::TripleQuotedVerbatimString:
    case QsciLexerCPP::HashQuotedString:
    case QsciLexerCPP::EscapeSequence:
      return QStringLiteral("string");
    case QsciLexerCPP::Regex:
      return QStringLiteral("regexp");
    case QsciLexerCPP::PreProcessor:
      return QStringLiteral("meta");
    case QsciLexerCPP::KeywordSet2:
      return QStringLiteral("type");
    case QsciLexerCPP::GlobalClass:
      return QStringLiteral("built_in");
    default:
      return QStringLiteral("root");
  }
}

CodeTextStyle CodeEditorLexer::styleOf(const CodeHighlightTheme& theme, const QString& highlightClass) {
  const CodeTextStyle root = theme.value(QStringLiteral("root"));
  // A missing class gets the whole root style. A class without a colour, such as emphasis in the
  // dark theme, keeps its flags and takes only the colour from root; its background stays unset.
  CodeTextStyle style = theme.value(highlightClass, root);
  if (!style.color) style.color = root.color;
  return style;
}

}  // namespace glowmere
