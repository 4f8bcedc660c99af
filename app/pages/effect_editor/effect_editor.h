#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/api/effect.h"
#include "bridge/api/effect_api.h"
#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "bridge/api/fixture_preview_api.h"
#include "bridge/lumen_stream.h"
#include "editors/pending_reports.h"
#include "pages/editing_pattern/editor.h"
#include "pages/editing_pattern/editor_actions.h"

class QLabel;
class QSplitter;

namespace glowmere {

class AppIconButton;
class AppMarkdown;
class AppTabBar;
class CodeEditor;
class CodeErrorLines;
class EffectParameterEditor;
class PreviewFixture;
class ReorderableRows;
class TabController;
class TitlePane;
template <typename T>
class AppDropDown;

// The engine interfaces the effect editor takes.
struct EffectEditorEngine {
  engine::EffectApi& effects;
  engine::EffectColorApi& colors;
  engine::FixturePreviewApi& previews;
};

// Edits one library effect: its script with live compile and run-time error marks, its runtime
// and its parameters, beside a live preview, the data the script receives and the built-in
// function reference.
class EffectEditor : public QWidget, public EditorActions<EffectEditor> {
  Q_OBJECT

 public:
  static constexpr const char* kLoggerName = "glowmere.effect_editor";
  static constexpr const char* kRuntimeExceeded =
      "Runtime exceeded. Your code is too slow to achieve 60 fps.";
  // The asset of the built-in function reference.
  static constexpr const char* kBuiltinFunctionDocs = "data/js_docs.md";

  struct Params {
    engine::Effect effect;
    engine::EffectColorScheme colorScheme;
    std::function<void(const engine::Effect&)> onChanged{};
  };

  EffectEditor(EffectEditorEngine engine, Params params, QWidget* parent = nullptr);
  ~EffectEditor() override;

  // The page's new inputs: another id starts over, the same id takes a new name only.
  void setParams(Params params);

  const engine::Effect& effect() const { return editor_->record(); }
  Editor<engine::Effect>& editor() { return *editor_; }
  void updateEffectRuntime(engine::EffectRuntime runtime);
  void addParameter();
  void reorderParameter(int from, int to);
  // What the error stream and the preview deliver.
  void showEffectError(const engine::EffectError& error);

  TitlePane* titlePane() const { return titlePane_; }
  CodeEditor* codeEditor() const { return code_; }
  CodeEditor* dataPane() const { return data_; }
  CodeEditor* errorPane() const { return errors_; }
  CodeErrorLines* errorLines() const { return errorLines_; }
  AppMarkdown* builtinFunctions() const { return builtins_; }
  AppTabBar* tabBar() const { return tabBar_; }
  // The current tab's page below the bar: the code, the data or the built-in functions.
  QWidget* tabView() const { return tabView_; }
  AppDropDown<engine::EffectRuntime>* runtimeField() const { return runtime_; }
  AppIconButton* addParameterButton() const { return addParameter_; }
  ReorderableRows* parameterRows() const { return rows_; }
  const std::vector<EffectParameterEditor*>& parameterEditors() const { return parameterEditors_; }
  QSplitter* splitArea() const { return split_; }
  PreviewFixture* preview() const { return preview_; }
  PendingReports& pendingReports() { return *reports_; }

 private:
  class CodeReport;

  void buildSplitArea();
  QWidget* buildPreviewArea();
  QWidget* buildTabArea();
  QWidget* buildEditPane();
  void setEffect(engine::Effect effect);
  void updateEffectSource(const QString& text);
  void onEditorChange(EditorChange change, const engine::Effect& record);
  void showCode(const QString& source);
  void showDataDocumentation(const engine::Effect& effect);
  void clearErrors();
  void showParameters();
  void rebuild();

  EffectEditorEngine engine_;
  Params params_;
  PendingReports* reports_;
  std::unique_ptr<Editor<engine::Effect>> editor_;
  std::unique_ptr<CodeReport> codeReport_;
  std::optional<engine::StreamSubscription> errorStream_;
  // Set while the editor itself puts a text into the code editor, which is no typing.
  bool settingCode_ = false;

  QSplitter* split_;
  PreviewFixture* preview_;
  TabController* tabs_;
  AppTabBar* tabBar_;
  QWidget* tabView_;
  CodeErrorLines* errorLines_;
  CodeEditor* code_;
  CodeEditor* data_;
  AppMarkdown* builtins_;
  CodeEditor* errors_;
  TitlePane* titlePane_;
  AppDropDown<engine::EffectRuntime>* runtime_;
  QLabel* parametersHeading_;
  AppIconButton* addParameter_;
  ReorderableRows* rows_;
  std::vector<EffectParameterEditor*> parameterEditors_;
};

}  // namespace glowmere
