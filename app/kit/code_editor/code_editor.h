#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "kit/code_editor/code_editor_debounce.h"
#include "kit/code_editor/code_editor_theme.h"
#include "kit/code_editor/error_indicator.h"

class QsciLexer;

namespace glowmere {

struct CodeEditorConfig {
  // Marked in the gutter; the caller keeps ownership. A fresh empty table when absent.
  CodeErrorLines* errorLines = nullptr;
  CodeHighlightTheme theme = CodeEditorTheme::dark();
  // Receives the whole text once typing pauses for `debounce`.
  std::function<void(const QString&)> onChanged;
  // Told of the save shortcut (Ctrl+S) pressed in the editor, after a pending change report has
  // been delivered; without it the shortcut is left to others.
  std::function<void()> onSaveShortcut;
  std::chrono::milliseconds debounce{500};
  bool readOnly = false;
  // Error bar, line numbers and fold markers.
  bool gutter = false;
  // Unset wraps long lines; false scrolls them horizontally.
  std::optional<bool> wordWrap;
};

// The script editor: the component's editor with the application's fonts and highlight theme,
// the grammars "wgsl", "glsl" and "javascript" chosen by detection on the whole text, and the
// debounced change report. The editor is its own line-editing controller: callers set and read
// the text through it. Its owner calls flushPendingReport before it tears down its own state (on
// leaving, and when its guard lets the user go), so the last edit is not lost; destroying the
// editor cancels a pending report without calling back, as the owner may be half gone by then.
class CodeEditor : public QsciScintilla {
  Q_OBJECT

 public:
  static constexpr int kFontSize = 13;
  static constexpr double kLineHeight = 1.4;
  static constexpr int kFoldMarginWidth = 20;

  explicit CodeEditor(CodeEditorConfig config, QWidget* parent = nullptr);
  ~CodeEditor() override;

  // Delivers a pending change report at once; nothing when none is pending.
  void flushPendingReport();

  // All lines, folded ones included, joined with a single line feed.
  QString wholeText() const;
  // The key of the grammar highlighting the text, none when it is shown plain.
  std::optional<QString> grammar() const { return grammar_; }

  CodeErrorLines* errorLines() const { return errorLines_; }
  void setErrorLines(CodeErrorLines* errorLines);
  // Null without a gutter.
  ErrorIndicator* errorIndicator() const { return errorIndicator_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onChanged();
  bool isSaveShortcut(const QKeyEvent& event) const;
  void chooseGrammar();
  void applyPlainLook();
  void setUpGutter();
  void updateLineNumberWidth();

  CodeEditorConfig config_;
  CodeErrorLines* errorLines_;
  ErrorIndicator* errorIndicator_ = nullptr;
  QMap<QString, QsciLexer*> lexers_;
  std::optional<QString> grammar_;
  std::unique_ptr<CodeEditorDebounce> debounce_;
};

}  // namespace glowmere
