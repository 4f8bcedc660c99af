/*
 * Builds the script editor on QScintilla: the constructor makes one lexer for each registered
 * grammar, sets the look and the optional gutter, and only then listens for text changes. From
 * there a change goes through onChanged, which restarts the report's countdown, picks the grammar
 * again from the whole text and fits the line-number margin. The chosen grammar decides whether a
 * lexer or applyPlainLook colours the text. The save shortcut goes through event and
 * keyPressEvent, which delivers a waiting report before the save callback.
 */
#include "kit/code_editor/code_editor.h"

#include <Qsci/qscilexer.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/code_editor/code_editor_grammar.h"
#include "kit/code_editor/code_editor_lexer.h"
#include "kit/code_editor/grammar_detection.h"
#include "kit/theme/app_theme.h"

namespace glowmere {

namespace {

constexpr int kErrorMargin = 0;
constexpr int kNumberMargin = 1;
constexpr int kFoldMargin = 2;
constexpr int kMarginCount = 5;

// The component sizes its fonts in points only.
QFont editorFont() {
  QFont font = AppTheme::fixedWidthFontStyle();
  // At 96 dots per inch, 13 pixels become 9.75 points. Needs a primary screen.
  font.setPointSizeF(CodeEditor::kFontSize * 72.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchY());
  return font;
}

// An unset colour becomes 0, which is fully transparent.
QColor rgba(std::optional<QRgb> colour) {
  return QColor::fromRgba(colour.value_or(0));
}

}  // namespace

CodeEditor::CodeEditor(CodeEditorConfig config, QWidget* parent)
    : QsciScintilla(parent),
      config_(std::move(config)),
      errorLines_(config_.errorLines ? config_.errorLines : new CodeErrorLines(this)) {
  setUtf8(true);
  setEolMode(EolUnix);
  const QFont font = editorFont();
  for (const CodeEditorGrammar& grammar : CodeEditorGrammar::registered()) {
    lexers_.insert(grammar.key, CodeEditorLexer::create(grammar, config_.theme, font, this));
  }
  // Comes before the line height is measured below, because the font set here decides that height.
  applyPlainLook();
  setReadOnly(config_.readOnly);
  setWrapMode(config_.wordWrap.value_or(true) ? WrapWord : WrapNone);
  for (int margin = 0; margin < kMarginCount; ++margin) setMarginWidth(margin, 0);
  if (config_.gutter) setUpGutter();

  // Line height 1.4 of the font size, the extra space shared above and below the text.
  const int natural = int(SendScintilla(SCI_TEXTHEIGHT, 0));
  // The target is 13 * 1.4 = 18.2, rounded to 18. A natural height of 15 leaves 3, split into 1
  // above and 2 below; a font taller than 18 gets no extra.
  const int extra = std::max(0, int(std::lround(kFontSize * kLineHeight)) - natural);
  setExtraAscent(extra / 2);
  setExtraDescent(extra - extra / 2);

  debounce_ = std::make_unique<CodeEditorDebounce>(
      config_.debounce, [this] { return wholeText(); }, config_.onChanged,
      std::make_unique<QtDebounceTimer>());
  // Connected after debounce_ exists, since onChanged uses it unchecked.
  connect(this, &QsciScintilla::textChanged, this, &CodeEditor::onChanged);
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::flushPendingReport() {
  debounce_->flush();
}

bool CodeEditor::isSaveShortcut(const QKeyEvent& event) const {
  return config_.onSaveShortcut && event.matches(QKeySequence::Save);
}

bool CodeEditor::event(QEvent* event) {
  // The editor takes the save shortcut before any shortcut of the window does.
  if (event->type() == QEvent::ShortcutOverride && isSaveShortcut(*static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt send the key on as an ordinary key press, which
    // keyPressEvent then handles.
    event->accept();
    return true;
  }
  return QsciScintilla::event(event);
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
  if (isSaveShortcut(*event)) {
    event->accept();
    flushPendingReport();
    config_.onSaveShortcut();
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

QString CodeEditor::wholeText() const {
  QString value = text();
  // Pairs go first: replacing the lone carriage returns first would turn each "\r\n" into two line
  // feeds.
  value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return value;
}

void CodeEditor::setErrorLines(CodeErrorLines* errorLines) {
  errorLines_ = errorLines ? errorLines : new CodeErrorLines(this);
  if (errorIndicator_) errorIndicator_->setErrorLines(errorLines_);
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  // The indicator is in no layout, so its height has to follow the viewport by hand.
  if (errorIndicator_) errorIndicator_->setGeometry(0, 0, ErrorIndicator::kWidth, viewport()->height());
}

void CodeEditor::onChanged() {
  debounce_->changed();
  chooseGrammar();
  if (config_.gutter) updateLineNumberWidth();
}

void CodeEditor::chooseGrammar() {
  const QString value = wholeText();
  std::optional<QString> chosen;
  if (GrammarDetection::withinHighlightLimits(value)) {
    chosen = GrammarDetection::detect(value, CodeEditorGrammar::registered());
  }
  // Typing that leaves the grammar unchanged stops here and keeps the lexer in place. Text beyond
  // the highlight limits counts as having no grammar.
  if (chosen == grammar_) return;
  grammar_ = chosen;
  setLexer(chosen ? lexers_.value(*chosen) : nullptr);
  // Without a lexer nothing restyles the text, so the old grammar's colours are cleared.
  if (!chosen) SendScintilla(SCI_CLEARDOCUMENTSTYLE);
  // Runs after the switch, because it asks lexer() whether the text's own font and colours are its
  // to set.
  applyPlainLook();
}

void CodeEditor::applyPlainLook() {
  const CodeTextStyle root = CodeEditorLexer::styleOf(config_.theme, QStringLiteral("root"));
  const CodeTextStyle lineNumbers = CodeEditorLexer::styleOf(config_.theme, QStringLiteral("comment"));
  if (!lexer()) {
    setFont(editorFont());
    setColor(rgba(root.color));
    setPaper(rgba(root.background));
  }
  setCaretForegroundColor(rgba(root.color));
  setMarginsFont(editorFont());
  setMarginsBackgroundColor(rgba(root.background));
  setMarginsForegroundColor(rgba(lineNumbers.color));
  setFoldMarginColors(rgba(root.background), rgba(root.background));
}

void CodeEditor::setUpGutter() {
  setMarginType(kErrorMargin, SymbolMargin);
  // No marker symbols are drawn here; the margin only reserves room for the indicator laid over
  // it.
  setMarginMarkerMask(kErrorMargin, 0);
  setMarginWidth(kErrorMargin, ErrorIndicator::kWidth);
  setMarginType(kNumberMargin, NumberMargin);
  updateLineNumberWidth();
  setFolding(BoxedTreeFoldStyle, kFoldMargin);
  // Follows setFolding, which gives the margin a default width of its own.
  setMarginWidth(kFoldMargin, kFoldMarginWidth);
  // Fold markers in the line numbers' colour on the editor's background.
  const CodeTextStyle root = CodeEditorLexer::styleOf(config_.theme, QStringLiteral("root"));
  setMarkerForegroundColor(rgba(root.background));
  setMarkerBackgroundColor(rgba(CodeEditorLexer::styleOf(config_.theme, QStringLiteral("comment")).color));

  errorIndicator_ = new ErrorIndicator(this, errorLines_, viewport());
  errorIndicator_->setGeometry(0, 0, ErrorIndicator::kWidth, viewport()->height());
  errorIndicator_->show();
}

void CodeEditor::updateLineNumberWidth() {
  // Room for the digits of the line count plus one: 120 lines give the width of "0000".
  setMarginWidth(kNumberMargin, QString(QString::number(lines()).size() + 1, QLatin1Char('0')));
}

}  // namespace glowmere
