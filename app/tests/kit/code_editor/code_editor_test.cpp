/*
 * Drives the code editor as its owner and user would: typing, folding, saving, marking errors and
 * tearing it down. Edits are reported to the owner after a pause or when the owner flushes them,
 * and the fixture collects these reports in reports_. Error lines live in a table outside the
 * editor, which the indicator bar turns into marks at the rows now displayed. Several tests talk
 * to Scintilla directly, whose lines count from 0 while the error lines count from 1.
 */
#include <gtest/gtest.h>

#include <Qsci/qscilexer.h>

#include <QStringList>
#include <QTest>
#include <memory>

#include "kit/code_editor/code_editor.h"
#include "kit/code_editor/grammar_detection.h"

namespace glowmere {
namespace {

// Lines 1 to 5 form one foldable block.
QString twentyLines() {
  QStringList lines{QStringLiteral("fn main() {"), QStringLiteral("  let a = 1;"),
                    QStringLiteral("  let b = 2;"), QStringLiteral("  let c = a + b;"), QStringLiteral("}")};
  for (int line = 6; line <= 20; ++line) lines.append(QStringLiteral("let v%1 = %1;").arg(line));
  return lines.join(QLatin1Char('\n'));
}

class CodeEditorTest : public ::testing::Test {
 protected:
  std::unique_ptr<CodeEditor> makeEditor(CodeEditorConfig config) {
    // Replaces any onChanged the caller set, so each editor made here reports into reports_.
    config.onChanged = [this](const QString& text) { reports_.append(text); };
    auto editor = std::make_unique<CodeEditor>(std::move(config));
    editor->resize(400, 600);
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    return editor;
  }

  static void foldFirstBlock(CodeEditor& editor) {
    editor.SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
    editor.SendScintilla(QsciScintilla::SCI_FOLDLINE, 0, QsciScintilla::SC_FOLDACTION_CONTRACT);
  }

  QStringList reports_;
};

TEST_F(CodeEditorTest, ABurstOfKeystrokesGivesOneReportWithTheWholeText) {
  auto editor = makeEditor({});
  editor->setFocus();
  QTest::keyClicks(editor.get(), QStringLiteral("abcde"));
  EXPECT_TRUE(reports_.isEmpty());
  // The editor runs on its real pause here; 5000 ms is just the upper bound for a slow machine.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !reports_.isEmpty(); }, 5000));
  EXPECT_EQ(reports_, QStringList{QStringLiteral("abcde")});
}

TEST_F(CodeEditorTest, TheOwnerFlushesTheLastEditBeforeItGoesAndDestroyingReportsNothing) {
  CodeEditorConfig config;
  config.gutter = true;
  auto editor = makeEditor(config);
  // The text goes in with CRLF line ends and has a folded block, yet the report must hold every
  // line, joined by plain LF.
  editor->setText(twentyLines().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
  foldFirstBlock(*editor);
  editor->flushPendingReport();
  EXPECT_EQ(reports_, QStringList{twentyLines()});
  editor->flushPendingReport();
  EXPECT_EQ(reports_.size(), 1);

  // This edit is still pending when the editor is destroyed, and it is dropped: an owner that
  // wants it has to flush first.
  editor->setText(QStringLiteral("an edit inside the pause"));
  editor.reset();
  EXPECT_EQ(reports_.size(), 1);
}

// A page that owns its editor and the state the editor reports into; the state goes first, as
// members declared after the editor do.
class EditingPage {
 public:
  explicit EditingPage(QStringList& delivered) : delivered_(delivered) {
    CodeEditorConfig config;
    config.onChanged = [this](const QString& text) { state_->append(text); };
    editor_ = std::make_unique<CodeEditor>(std::move(config));
  }
  ~EditingPage() {
    // The leave path: the last edit reaches the page while all of it is still there.
    editor_->flushPendingReport();
    // Copied out in the destructor body, since state_ is destroyed right after it while the
    // caller's list lives on.
    delivered_ = *state_;
  }
  CodeEditor& editor() { return *editor_; }

 private:
  QStringList& delivered_;
  std::unique_ptr<CodeEditor> editor_;
  std::unique_ptr<QStringList> state_ = std::make_unique<QStringList>();
};

TEST(CodeEditorOwner, ThePendingReportReachesAnOwnerTearingDownAndNotAHalfDestroyedOne) {
  QStringList delivered;
  auto page = std::make_unique<EditingPage>(delivered);
  page->editor().setText(QStringLiteral("last edit"));
  page.reset();
  // The sanitizer build shows that nothing reached into the page's state after it went.
  EXPECT_EQ(delivered, QStringList{QStringLiteral("last edit")});
}

TEST_F(CodeEditorTest, TheSaveShortcutReachesTheOwnerAfterThePendingReport) {
  // Starts at -1 so that a shortcut that never arrives differs from one that arrives before the
  // report, which would give 0.
  qsizetype reportsAtSave = -1;
  CodeEditorConfig config;
  config.onSaveShortcut = [&] { reportsAtSave = reports_.size(); };
  auto editor = makeEditor(config);
  editor->setFocus();
  QTest::keyClicks(editor.get(), QStringLiteral("fn"));
  EXPECT_TRUE(reports_.isEmpty());
  QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(reportsAtSave, 1) << "the edits before the shortcut are reported first";
  EXPECT_EQ(reports_, QStringList{QStringLiteral("fn")});
  // The shortcut's "s" must not end up in the text.
  EXPECT_EQ(editor->wholeText(), QStringLiteral("fn"));
}

TEST_F(CodeEditorTest, ErrorMarksStayOnTheirDocumentLinesWhenLinesFold) {
  CodeErrorLines errors;
  CodeEditorConfig config;
  config.gutter = true;
  config.errorLines = &errors;
  auto editor = makeEditor(config);
  editor->setText(twentyLines());
  // The table is filled after the editor received its pointer, so the bar has to follow later
  // changes of the table.
  errors.setErrors({{3, QStringLiteral("unknown name")}, {10, QStringLiteral("type mismatch")}});
  ErrorIndicator* bar = editor->errorIndicator();
  ASSERT_NE(bar, nullptr);
  const int lineHeight = int(editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0));

  auto linesAndTops = [&] {
    QList<std::pair<int, int>> marks;
    for (const ErrorMark& mark : bar->marks()) marks.append({mark.line, mark.rect.top()});
    return marks;
  };
  const QList<std::pair<int, int>> unfolded{{3, 2 * lineHeight + 6}, {10, 9 * lineHeight + 6}};
  EXPECT_EQ(linesAndTops(), unfolded);

  // Lines 1 to 5 become one displayed line: line 3 is hidden in it, line 10 moves up four rows.
  foldFirstBlock(*editor);
  const QList<std::pair<int, int>> folded{{10, 5 * lineHeight + 6}};
  EXPECT_EQ(linesAndTops(), folded);
  EXPECT_EQ(bar->marks().first().rect.height(), lineHeight - 8);

  editor->SendScintilla(QsciScintilla::SCI_FOLDLINE, 0, QsciScintilla::SC_FOLDACTION_EXPAND);
  EXPECT_EQ(linesAndTops(), unfolded);

  errors.setErrors({});
  EXPECT_TRUE(bar->marks().isEmpty());

  // A new table takes over; the old one no longer counts.
  CodeErrorLines replacement;
  replacement.setErrors({{1, QStringLiteral("missing entry point")}});
  editor->setErrorLines(&replacement);
  errors.setErrors({{2, QStringLiteral("stale")}});
  ASSERT_EQ(bar->marks().size(), 1);
  EXPECT_EQ(bar->marks().first().line, 1);
}

TEST(ErrorIndicator, MarksDisplayedLinesByTheDocumentLinesTheyStandFor) {
  // A folded block of lines 1 to 5, then lines 6 and 7, rows 18 high.
  const QList<DisplayedLine> lines{{0, 5, 0, 18}, {5, 1, 18, 18}, {6, 1, 36, 18}};
  struct Row {
    const char* name;
    QMap<int, QString> errors;
    QList<int> marked;
  };
  const Row rows[] = {
      {"header line of the block", {{1, {}}}, {1}},
      {"line inside the block", {{3, {}}}, {}},
      {"lines after the block", {{6, {}}, {7, {}}}, {6, 7}},
      {"no errors", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QList<int> marked;
    for (const ErrorMark& mark : ErrorIndicator::marksFor(lines, row.errors)) marked.append(mark.line);
    EXPECT_EQ(marked, row.marked);
  }
  const QList<ErrorMark> marks = ErrorIndicator::marksFor(lines, {{7, {}}});
  ASSERT_EQ(marks.size(), 1);
  EXPECT_EQ(marks.first().rect, QRect(0, 36 + 6, 5, 10));
}

TEST_F(CodeEditorTest, GutterAndWrapFollowTheConfiguration) {
  CodeEditorConfig withGutter;
  withGutter.gutter = true;
  CodeEditorConfig readOnlyPane;
  readOnlyPane.readOnly = true;
  readOnlyPane.wordWrap = false;

  auto editor = makeEditor(withGutter);
  EXPECT_EQ(editor->marginWidth(0), ErrorIndicator::kWidth);
  EXPECT_GT(editor->marginWidth(1), 0);
  EXPECT_EQ(editor->marginWidth(2), CodeEditor::kFoldMarginWidth);
  EXPECT_EQ(editor->wrapMode(), QsciScintilla::WrapWord);
  // Scintilla gives the size in hundredths of a point, while kFontSize is compared in pixels. A
  // point is 1/72 inch, so at 96 dpi 12 points make 16 pixels.
  const double points = editor->SendScintilla(QsciScintilla::SCI_STYLEGETSIZEFRACTIONAL, 0) / 100.0;
  EXPECT_NEAR(points * editor->logicalDpiY() / 72.0, CodeEditor::kFontSize, 0.05);
  EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0), 18);

  auto pane = makeEditor(readOnlyPane);
  EXPECT_EQ(pane->errorIndicator(), nullptr);
  // Without the gutter all three margins collapse to 0, the error bar's margin 0 and the fold
  // margin 2 included.
  for (int margin = 0; margin < 3; ++margin) EXPECT_EQ(pane->marginWidth(margin), 0);
  EXPECT_EQ(pane->wrapMode(), QsciScintilla::WrapNone);
  EXPECT_TRUE(pane->isReadOnly());
}

TEST_F(CodeEditorTest, HighlightsWithTheDetectedGrammarWithinTheLimits) {
  auto editor = makeEditor({});
  editor->setText(QStringLiteral("function tick() { return Math.random(); }"));
  EXPECT_EQ(editor->grammar(), QStringLiteral("javascript"));
  ASSERT_NE(editor->lexer(), nullptr);
  EXPECT_STREQ(editor->lexer()->language(), "javascript");

  // Replacing the text runs the detection again, so the lexer changes with it.
  editor->setText(QStringLiteral("#version 330\nuniform float time;\n"));
  EXPECT_STREQ(editor->lexer()->language(), "glsl");

  editor->SendScintilla(QsciScintilla::SCI_COLOURISE, 0, -1);
  // The first character must carry a style other than 0 here, or the check for style 0 at the end
  // would pass without anything having been cleared.
  ASSERT_NE(editor->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, 0), 0);

  // A line over the limit turns the highlighting off, also for the text already coloured.
  editor->append(QString(GrammarDetection::kMaxLineLength + 1, QLatin1Char('x')));
  EXPECT_EQ(editor->grammar(), std::nullopt);
  EXPECT_EQ(editor->lexer(), nullptr);
  EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, 0), 0);
}

}  // namespace
}  // namespace glowmere
