#pragma once

#include <QFont>
#include <QRgb>
#include <QString>
#include <QStringView>
#include <QTextFormat>
#include <optional>

class QTextBlock;
class QTextDocument;

namespace glowmere {

// The looks the markdown view sets over the markdown reader's own.
struct AppMarkdownStyle {
  // Heading levels 1 to 3; deeper headings keep the reader's style.
  QFont h1;
  QFont h2;
  QFont h3;
  QFont paragraph;
  QFont code;
  QRgb codeBlockFill = 0;
  int codeBlockRadius = 4;
  int codeBlockPadding = 16;
  int codeBlockMargin = 8;
  int blockSpacing = 8;
  QRgb termColor = 0xFFFFAB40;
  int termWeight = 500;
  // Space between the view's left and right sides and the text.
  int horizontalPadding = 8;
  // Horizontal rules as a bar of this height and colour; none keeps the reader's thin line.
  std::optional<int> ruleHeight{};
  QRgb ruleColor = 0;

  // The application's theme: its headline and body-medium styles, and code on the surface
  // colour in the fixed-width family at size 12.
  static AppMarkdownStyle fromTheme();
};

// The inline syntax of doubled asterisks. A "**term**" whose closing pair is on the same line is
// a highlighted term, not bold text: the shortest such run is taken, scanning left to right as
// the reader does, so code spans and link targets keep their asterisks. Code blocks are left
// alone.
class BoldSyntax {
 public:
  BoldSyntax() = delete;

  // Private-use characters that enclose a marked term until the document is styled. The term is
  // escaped so the reader shows it literally. These characters written into the text itself are
  // dropped.
  static constexpr char16_t kOpen = u'\uE000';
  static constexpr char16_t kClose = u'\uE001';

  static QString mark(QStringView markdown);
  // The term as written, from its escaped form.
  static QString unescape(QStringView escaped);
};

// Builds the view's document from markdown: the reader's layout with the styles above, code
// blocks boxed, and marked terms shown in the term colour and weight.
class AppMarkdownDocument {
 public:
  AppMarkdownDocument() = delete;

  // Block property holding the fill colour of a code block's box.
  static constexpr int kCodeBlockFill = QTextFormat::UserProperty + 1;
  // Block property holding the colour of a rule the view draws itself.
  static constexpr int kRuleColor = QTextFormat::UserProperty + 2;

  static void build(QTextDocument& document, QStringView markdown, const AppMarkdownStyle& style);
  static bool isCodeBlock(const QTextBlock& block);
  static bool isDrawnRule(const QTextBlock& block);
};

}  // namespace glowmere
