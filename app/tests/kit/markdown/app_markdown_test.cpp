/*
 * Builds markdown into a QTextDocument and reads the result back as runs of text with their
 * character and block formats. The fixture holds one document and one theme style; each test calls
 * build first and then looks runs up by the words they hold. The BoldSyntax test checks the text
 * step alone, where doubled asterisks become a pair of marker characters or stay as written. The
 * last tests check the widget that shows such a document.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <optional>

#include "kit/markdown/app_markdown.h"
#include "kit/markdown/app_markdown_document.h"

namespace glowmere {
namespace {

struct TextRun {
  QString text;
  QTextCharFormat format;
  QTextBlock block;
};

class AppMarkdownDocumentTest : public ::testing::Test {
 protected:
  void build(const char* markdown) {
    AppMarkdownDocument::build(document_, QString::fromUtf8(markdown), style_);
  }

  // The run holding `text`, which must exist.
  TextRun runWith(const QString& text) const {
    // A fragment is a stretch of characters sharing one format, so a search text that spans a
    // format change is not found. The first match in document order wins, so tests search for
    // words that occur once.
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().text().contains(text))
          return {it.fragment().text(), it.fragment().charFormat(), block};
      }
    }
    // ADD_FAILURE does not stop the test: the caller goes on with an empty run whose block is
    // invalid.
    ADD_FAILURE() << "no run holds " << text.toStdString();
    return {};
  }

  // Gives 0 when the format carries no pixel size of its own.
  static int pixelSize(const QTextCharFormat& format) {
    return format.property(QTextFormat::FontPixelSize).toInt();
  }

  AppMarkdownStyle style_ = AppMarkdownStyle::fromTheme();
  QTextDocument document_;
};

TEST_F(AppMarkdownDocumentTest, HeadingsTakeTheThemesHeadlineStylesUpToLevelThree) {
  build("# Effects\n\n## Colours\n\n### Timing\n\n#### Notes\n\nPlain words.\n");
  struct Row {
    const char* text;
    int level;
    int size;
  };
  // Level three has the size of body text, 13, so there only the bold weight and the family can
  // set it apart.
  const Row rows[] = {{"Effects", 1, 24}, {"Colours", 2, 20}, {"Timing", 3, 13}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const TextRun run = runWith(QString::fromLatin1(row.text));
    EXPECT_EQ(run.block.blockFormat().headingLevel(), row.level);
    EXPECT_EQ(pixelSize(run.format), row.size);
    EXPECT_EQ(run.format.fontWeight(), QFont::Bold);
    // Qt's markdown reader sizes headings by this relative property; its absence shows that the
    // pixel size has replaced it and not merely joined it.
    EXPECT_FALSE(run.format.hasProperty(QTextFormat::FontSizeAdjustment));
    EXPECT_EQ(run.format.fontFamilies().toStringList(), style_.h1.families());
  }
  // Level four keeps the reader's own heading look.
  const TextRun notes = runWith(QStringLiteral("Notes"));
  EXPECT_FALSE(notes.format.hasProperty(QTextFormat::FontPixelSize));
  EXPECT_TRUE(notes.format.hasProperty(QTextFormat::FontSizeAdjustment));

  const TextRun plain = runWith(QStringLiteral("Plain words."));
  EXPECT_EQ(plain.block.blockFormat().bottomMargin(), style_.blockSpacing);
  EXPECT_EQ(document_.defaultFont().pixelSize(), 13);
  EXPECT_EQ(document_.defaultFont().weight(), QFont::Normal);
}

TEST_F(AppMarkdownDocumentTest, DoubledAsterisksShowAHighlightedTermInsteadOfBold) {
  // The last pair is split by a single line break, which markdown shows as a space, so that run is
  // looked up as "a term".
  build("Call **setColor(r, g_b)** each frame.\n\n## Using **fade**\n\nNot **a\nterm** here.\n");
  EXPECT_FALSE(document_.toPlainText().contains(QStringLiteral("**")));

  const TextRun term = runWith(QStringLiteral("setColor(r, g_b)"));
  // The lookup matches any run containing the term; this equality also proves that nothing around
  // it shares its format.
  EXPECT_EQ(term.text, QStringLiteral("setColor(r, g_b)"));
  EXPECT_EQ(term.format.foreground().color().rgba(), style_.termColor);
  // 500 lies between Normal (400) and Bold (700), so the weight tells a term from both plain text
  // and strong emphasis.
  EXPECT_EQ(term.format.fontWeight(), 500);
  const TextRun before = runWith(QStringLiteral("Call "));
  EXPECT_NE(before.format.foreground().color().rgba(), style_.termColor);
  EXPECT_EQ(before.format.fontWeight(), QFont::Normal);

  // A term in a heading keeps the heading's size.
  const TextRun headingTerm = runWith(QStringLiteral("fade"));
  EXPECT_EQ(headingTerm.text, QStringLiteral("fade"));
  EXPECT_EQ(pixelSize(headingTerm.format), 20);
  EXPECT_EQ(headingTerm.format.fontWeight(), 500);

  // A closing pair on the next line is the reader's ordinary strong emphasis.
  const TextRun strong = runWith(QStringLiteral("a term"));
  EXPECT_EQ(strong.format.fontWeight(), QFont::Bold);
  EXPECT_NE(strong.format.foreground().color().rgba(), style_.termColor);
}

TEST_F(AppMarkdownDocumentTest, MarkerCharactersWrittenByTheAuthorAreDropped) {
  // The marker characters appear here in the wrong order, close before open. Each is removed from
  // between two spaces, which leaves the double spaces in "a  b  c d", while the real term at the
  // end is still marked.
  const QString text = QStringLiteral("a ") + QChar(BoldSyntax::kClose) + QStringLiteral(" b ") +
                       QChar(BoldSyntax::kOpen) + QStringLiteral(" c **d**");
  AppMarkdownDocument::build(document_, text, style_);
  EXPECT_EQ(document_.toPlainText(), QStringLiteral("a  b  c d"));
  EXPECT_EQ(runWith(QStringLiteral("d")).format.fontWeight(), style_.termWeight);
}

TEST_F(AppMarkdownDocumentTest, CodeKeepsItsAsterisksAndCodeBlocksGetTheirBox) {
  // Covers the three kinds of code: a span, a fenced block and a block indented by four spaces. In
  // the last one the backslash before the underscore must survive too, as markdown has no escapes
  // inside code.
  build(
      "Use `a**b**c` inline.\n\n```js\nlet x = **y**;\nlet z = 1;\n```\n\nText\n\n    indented **kept\\_** "
      "here\n");
  EXPECT_TRUE(runWith(QStringLiteral("a**b**c")).format.fontFixedPitch());
  EXPECT_EQ(runWith(QStringLiteral("indented")).text, QStringLiteral("indented **kept\\_** here"));

  // Each code line is a text block of its own, so the look of one box has to be spread over the
  // formats of several blocks.
  const TextRun first = runWith(QStringLiteral("let x = **y**;"));
  const TextRun second = runWith(QStringLiteral("let z = 1;"));
  for (const TextRun& line : {first, second}) {
    SCOPED_TRACE(line.text.toStdString());
    EXPECT_TRUE(AppMarkdownDocument::isCodeBlock(line.block));
    EXPECT_EQ(line.block.blockFormat().property(AppMarkdownDocument::kCodeBlockFill).value<QColor>().rgba(),
              0xFF121212u);
    EXPECT_EQ(line.block.blockFormat().leftMargin(), 16);
    EXPECT_EQ(line.block.blockFormat().rightMargin(), 16);
    EXPECT_EQ(pixelSize(line.format), 12);
    EXPECT_EQ(line.format.fontFamilies().toStringList().value(0), QStringLiteral("Consolas"));
  }
  // Padding and outer margin above the first line and below the last, none between.
  EXPECT_EQ(first.block.blockFormat().topMargin(), 24);
  EXPECT_EQ(first.block.blockFormat().bottomMargin(), 0);
  EXPECT_EQ(second.block.blockFormat().topMargin(), 0);
  EXPECT_EQ(second.block.blockFormat().bottomMargin(), 24);
}

TEST(BoldSyntax, MarksOnlyTermsOutsideCodeAndLinkTargets) {
  const QString open(QChar(BoldSyntax::kOpen));
  const QString close(QChar(BoldSyntax::kClose));
  struct Row {
    const char* name;
    const char* markdown;
    QString marked;
  };
  // Punctuation inside a term gets a backslash so that the markdown reader takes it literally:
  // f(x_1) becomes f\(x\_1\) between the markers. Four asterisks are an empty term after other
  // text, but a thematic break when alone on their line.
  const Row rows[] = {
      {"shortest run", "**a** and **b**", open + "a" + close + " and " + open + "b" + close},
      {"punctuation escaped", "**f(x_1)**", open + "f\\(x\\_1\\)" + close},
      {"empty term", "a ****", "a " + open + close},
      {"thematic break", "****\n* * *", "****\n* * *"},
      {"unclosed", "**a\nb**", "**a\nb**"},
      {"escaped asterisk", "\\**a**", "\\**a**"},
      {"code span", "`**a**` **b**", "`**a**` " + open + "b" + close},
      {"link target", "[see](http://x/**a**)", "[see](http://x/**a**)"},
      {"fenced code", "```\n**a**\n```\n**b**", "```\n**a**\n```\n" + open + "b" + close},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BoldSyntax::mark(QString::fromUtf8(row.markdown)), row.marked);
  }
  // One backslash goes from each escaped character, so the doubled backslash at the end comes out
  // as a single one.
  EXPECT_EQ(BoldSyntax::unescape(u"f\\(x\\_1\\)\\\\"), QStringLiteral("f(x_1)\\"));
}

TEST(AppMarkdown, IsASelectableReadOnlyViewWithPadding) {
  AppMarkdown view(QStringLiteral("# Title\n\nBody"));
  EXPECT_TRUE(view.isReadOnly());
  EXPECT_TRUE(view.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_EQ(view.document()->documentMargin(), AppMarkdown::kPadding);
  EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("Title\nBody"));
}

TEST(AppMarkdown, OpensAtTheTopOfATextLongerThanItsView) {
  QString markdown;
  for (int section = 1; section <= 40; ++section)
    markdown += QStringLiteral("## Part %1\n\nWords.\n\n").arg(section);
  AppMarkdown view(markdown);
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Without a scroll range the value would be 0 whatever the view did, and the check below would
  // prove nothing.
  ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace glowmere
