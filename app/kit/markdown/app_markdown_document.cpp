/*
 * Turns markdown into a styled text document in stages. The source is first scanned line by line,
 * and each doubled-asterisk term is enclosed in two marker characters with its punctuation
 * escaped, so Qt's markdown reader passes it through as plain text. After the reader has built the
 * blocks, they get their margins, fonts and the custom properties that AppMarkdown paints from.
 * Last, the markers are found in the finished document and replaced by coloured text, or by the
 * original asterisks where the term turned out to be in code.
 */
#include "kit/markdown/app_markdown_document.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "kit/theme/app_material.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

// Markdown lets a backslash escape ASCII punctuation only; before any other character the
// backslash itself would be shown.
bool isAsciiPunctuation(QChar c) {
  return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && !c.isSpace();
}

// Puts a backslash before each punctuation character, so "a_b" becomes "a\_b". Twice the length is
// reserved for a term made of punctuation alone.
QString escaped(QStringView term) {
  QString out;
  out.reserve(term.size() * 2);
  for (QChar c : term) {
    if (isAsciiPunctuation(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

// The run of `c` at the start of `text`.
qsizetype runLength(QStringView text, QChar c) {
  qsizetype length = 0;
  while (length < text.size() && text[length] == c) ++length;
  return length;
}

// The next run of exactly `length` backticks at or after `from`, or -1.
qsizetype closingBackticks(QStringView line, qsizetype from, qsizetype length) {
  // A run of another length is skipped whole, so part of a longer run never matches. For length 1
  // in "``a`", the run of 2 is passed, then the letter, and the result is 3.
  for (qsizetype i = from; i < line.size();) {
    const qsizetype run = runLength(line.mid(i), QLatin1Char('`'));
    if (run == length) return i;
    i += run > 0 ? run : 1;
  }
  return -1;
}

// Walks the line once, and each branch moves `i` forward by at least one character. Constructs
// whose asterisks must stay are copied whole; where a construct has no end, only its opening is
// copied and scanning goes on right after it.
QString markLine(QStringView line) {
  QString out;
  out.reserve(line.size());
  qsizetype i = 0;
  auto copy = [&](qsizetype end) {
    out += line.mid(i, end - i);
    i = end;
  };
  while (i < line.size()) {
    const QChar c = line[i];
    const QStringView rest = line.mid(i);
    // The escaped character goes along with its backslash, so an escaped asterisk cannot open a
    // term.
    if (c == QLatin1Char('\\') && i + 1 < line.size()) {
      copy(i + 2);
    } else if (c == QLatin1Char('`')) {
      const qsizetype run = runLength(rest, c);
      const qsizetype close = closingBackticks(line, i + run, run);
      copy(close < 0 ? i + run : close + run);
    } else if (rest.startsWith(u"**")) {
      // In "x **a_b** y" the term opens at 2 and closes at 7, so the 3 characters from 4 are
      // escaped and marked, and scanning resumes at 9.
      const qsizetype close = line.indexOf(u"**", i + 2);
      if (close < 0) {
        copy(i + 1);
      } else {
        out += QChar(BoldSyntax::kOpen) + escaped(line.mid(i + 2, close - i - 2)) + QChar(BoldSyntax::kClose);
        i = close + 2;
      }
    } else if (rest.startsWith(u"](")) {
      const qsizetype close = line.indexOf(QLatin1Char(')'), i + 2);
      copy(close < 0 ? i + 1 : close + 1);
    } else if (c == QLatin1Char('<')) {
      const qsizetype close = line.indexOf(QLatin1Char('>'), i + 1);
      const QStringView inside = close < 0 ? QStringView() : line.mid(i + 1, close - i - 1);
      // Only an autolink is copied whole. A tag such as "<b>" has neither a colon nor an at sign,
      // so just its "<" is copied and terms after it are still found.
      const bool autolink = !inside.isEmpty() && !inside.contains(QLatin1Char(' ')) &&
                            (inside.contains(QLatin1Char(':')) || inside.contains(QLatin1Char('@')));
      copy(autolink ? close + 1 : i + 1);
    } else {
      copy(i + 1);
    }
  }
  return out;
}

// A fence line: up to three spaces, then three or more backticks or tildes.
struct Fence {
  QChar marker;
  // Zero stands for no fence, and in BoldSyntax::mark for being outside a fenced block.
  qsizetype length = 0;
};

Fence fenceOf(QStringView line) {
  const qsizetype indent = runLength(line, QLatin1Char(' '));
  // Four spaces or more make no fence. The size test also covers an empty line and keeps the index
  // below in range.
  if (indent > 3 || indent >= line.size()) return {};
  const QChar marker = line[indent];
  if (marker != QLatin1Char('`') && marker != QLatin1Char('~')) return {};
  const qsizetype length = runLength(line.mid(indent), marker);
  return length >= 3 ? Fence{marker, length} : Fence{};
}

// Sets the font over each run of the block, keeping the run's other properties.
// A thematic break such as "****" is a block of its own, never a term.
bool isThematicBreak(QStringView line) {
  // Trimming drops the newline that BoldSyntax::mark leaves on the line; the indent is still
  // measured on the untrimmed line.
  const QStringView trimmed = line.trimmed();
  if (trimmed.isEmpty() || runLength(line, QLatin1Char(' ')) > 3) return false;
  const QChar marker = trimmed.front();
  if (marker != QLatin1Char('*') && marker != QLatin1Char('-') && marker != QLatin1Char('_')) return false;
  qsizetype count = 0;
  for (QChar c : trimmed) {
    if (c == marker) {
      ++count;
    } else if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
      return false;
    }
  }
  return count >= 3;
}

void styleFragments(QTextCursor& cursor, const QTextBlock& block, const QFont& font) {
  QList<QTextFragment> fragments;
  // Collected before any run is restyled, because setting a format can split or join the fragments
  // the iterator walks.
  for (auto it = block.begin(); !it.atEnd(); ++it) fragments.append(it.fragment());
  for (const QTextFragment& fragment : fragments) {
    QTextCharFormat format = fragment.charFormat();
    // The reader sizes headings by an adjustment relative to the default font; it is removed so
    // that the size in `font` decides.
    format.clearProperty(QTextFormat::FontSizeAdjustment);
    // Only properties set explicitly on `font` are written, so italics from the reader, for one,
    // survive a font that does not set them.
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    cursor.setPosition(fragment.position());
    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
}

void styleBlocks(QTextDocument& document, const AppMarkdownStyle& style) {
  QTextCursor cursor(&document);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    if (AppMarkdownDocument::isCodeBlock(block)) {
      // At the document's ends the neighbour is invalid and counts as no code block, so the first
      // and last lines of a run are found there too.
      const bool first = !AppMarkdownDocument::isCodeBlock(block.previous());
      const bool last = !AppMarkdownDocument::isCodeBlock(block.next());
      // The painted box reaches the padding beyond the text, so the margin has to hold both: with
      // the defaults 8 + 16 = 24, of which 8 stay free outside the box. Lines within a run get 0
      // and stay together.
      const int outer = style.codeBlockMargin + style.codeBlockPadding;
      format.setLeftMargin(style.codeBlockPadding);
      format.setRightMargin(style.codeBlockPadding);
      format.setTopMargin(first ? outer : 0);
      format.setBottomMargin(last ? outer : 0);
      format.setProperty(AppMarkdownDocument::kCodeBlockFill, QColor::fromRgba(style.codeBlockFill));
      styleFragments(cursor, block, style.code);
    } else {
      // Removing the reader's property stops Qt from drawing its thin line; the colour property
      // tells AppMarkdown::paintRules to draw a bar in its place.
      if (style.ruleHeight && format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        format.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
        format.setProperty(AppMarkdownDocument::kRuleColor, QColor::fromRgba(style.ruleColor));
      }
      // List items keep the vertical margins the reader gave them.
      if (!block.textList()) {
        format.setTopMargin(0);
        format.setBottomMargin(style.blockSpacing);
      }
      const int level = format.headingLevel();
      if (level >= 1 && level <= 3)
        styleFragments(cursor, block, level == 1 ? style.h1 : level == 2 ? style.h2 : style.h3);
    }
    // Styling the fragments moved the cursor, so it is set back to this block. The format began as
    // a copy of the block's own, so the code properties that the next block's neighbour check
    // reads are kept.
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
  }
}

// Replaces each marked term by its text in the term look, or, inside code, by the asterisks and
// text as written.
void styleTerms(QTextDocument& document, const AppMarkdownStyle& style) {
  QTextCursor open = document.find(QString(QChar(BoldSyntax::kOpen)));
  while (!open.isNull()) {
    const QTextBlock block = open.block();
    const QTextCursor close = document.find(QString(QChar(BoldSyntax::kClose)), open.position());
    const QTextCursor nextOpen = document.find(QString(QChar(BoldSyntax::kOpen)), open.position());
    QTextCursor span(&document);
    span.setPosition(open.selectionStart());
    // An opening marker without a partner in its block, or followed by another opening one first,
    // is no term: only the marker is deleted.
    if (close.isNull() || close.block() != block ||
        (!nextOpen.isNull() && nextOpen.position() < close.position())) {
      span.setPosition(open.selectionEnd(), QTextCursor::KeepAnchor);
      span.removeSelectedText();
    } else {
      span.setPosition(close.selectionEnd(), QTextCursor::KeepAnchor);
      // The selection includes both markers, which are cut off here.
      const QString inner = span.selectedText().mid(1).chopped(1);
      // The marker carries the look of the text around the term.
      QTextCharFormat format = open.charFormat();
      // Indented code gets here, since BoldSyntax::mark skips only fenced blocks and code spans.
      // The reader leaves backslashes in code as they are, so "a\_b" is unescaped and shown as
      // "**a_b**".
      if (AppMarkdownDocument::isCodeBlock(block) || format.fontFixedPitch()) {
        span.insertText(QStringLiteral("**") + BoldSyntax::unescape(inner) + QStringLiteral("**"), format);
      } else {
        format.setForeground(QColor::fromRgba(style.termColor));
        format.setFontWeight(style.termWeight);
        span.insertText(inner, format);
      }
    }
    open = document.find(QString(QChar(BoldSyntax::kOpen)), span.position());
  }
  // Marker characters written into the text itself are not terms.
  for (QTextCursor stray = document.find(QString(QChar(BoldSyntax::kClose))); !stray.isNull();
       stray = document.find(QString(QChar(BoldSyntax::kClose)), stray.position())) {
    // Closing markers that had a partner went with their terms above, so those found now are
    // strays.
    stray.removeSelectedText();
  }
}

}  // namespace

// Fields not set here keep their defaults, so `ruleHeight` stays empty and rules keep the reader's
// line.
AppMarkdownStyle AppMarkdownStyle::fromTheme() {
  const AppThemeData theme = AppMaterial::themeData();
  AppMarkdownStyle style;
  style.h1 = theme.text(TextRole::headlineLarge);
  style.h2 = theme.text(TextRole::headlineMedium);
  style.h3 = theme.text(TextRole::headlineSmall);
  style.paragraph = theme.text(TextRole::bodyMedium);
  style.code = AppTheme::fixedWidthFontStyle();
  style.code.setPixelSize(12);
  style.codeBlockFill = theme.palette.color(QPalette::Base).rgba();
  return style;
}

QString BoldSyntax::mark(QStringView markdown) {
  QString out;
  out.reserve(markdown.size());
  Fence open;
  qsizetype start = 0;
  while (start < markdown.size()) {
    const qsizetype newline = markdown.indexOf(QLatin1Char('\n'), start);
    const qsizetype end = newline < 0 ? markdown.size() : newline + 1;
    const QStringView line = markdown.mid(start, end - start);
    const Fence fence = fenceOf(line);
    if (open.length > 0) {
      // The same character in at least the opening length ends the block: "```" inside a block
      // opened by "````" is content.
      if (fence.marker == open.marker && fence.length >= open.length) open = {};
      out += line;
    } else if (fence.length > 0) {
      open = fence;
      // The check for a thematic break must come before markLine, which would take "****" for a
      // term with nothing in it.
      out += line;
    } else if (isThematicBreak(line)) {
      out += line;
    } else {
      out += markLine(line);
    }
    start = end;
  }
  return out;
}

QString BoldSyntax::unescape(QStringView escapedTerm) {
  QString out;
  out.reserve(escapedTerm.size());
  for (qsizetype i = 0; i < escapedTerm.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (escapedTerm[i] == QLatin1Char('\\') && i + 1 < escapedTerm.size()) ++i;
    out += escapedTerm[i];
  }
  return out;
}

void AppMarkdownDocument::build(QTextDocument& document, QStringView markdown,
                                const AppMarkdownStyle& style) {
  // The order matters: terms are marked before the reader could make them bold, and styled after
  // the blocks, because they copy the heading font from the marker and a later font pass could
  // overwrite their weight.
  document.setDefaultFont(style.paragraph);
  document.setMarkdown(BoldSyntax::mark(markdown));
  styleBlocks(document, style);
  styleTerms(document, style);
}

bool AppMarkdownDocument::isCodeBlock(const QTextBlock& block) {
  // Lets callers ask about the neighbour of the first or last block without a check of their own.
  if (!block.isValid()) return false;
  const QTextBlockFormat format = block.blockFormat();
  return format.hasProperty(QTextFormat::BlockCodeLanguage) ||
         format.hasProperty(QTextFormat::BlockCodeFence);
}

bool AppMarkdownDocument::isDrawnRule(const QTextBlock& block) {
  return block.isValid() && block.blockFormat().hasProperty(kRuleColor);
}

}  // namespace glowmere
