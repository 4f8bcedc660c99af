/*
 * Binds an effect's code, runtime and parameters to one Editor that holds the record. User input
 * builds a changed copy of the record and passes it to setEffect; the Editor then calls
 * onEditorChange, which refreshes the widgets from the record. Typed code takes a longer way:
 * until the code editor reports it, a CodeReport stands for it in reports_, so that a save or a
 * departure delivers it first. Errors from the preview and from the engine's stream meet in
 * showEffectError.
 */
#include "pages/effect_editor/effect_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <utility>

#include "editors/effect_parameter_editor.h"
#include "editors/preview_fixture.h"
#include "kit/code_editor/code_editor.h"
#include "kit/data/asset_bundle.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/markdown/app_markdown.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_controller.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/frameless_scroll_area.h"
#include "logging/logger.h"
#include "pages/common/reorderable_rows.h"
#include "pages/common/unawaited_task.h"
#include "pages/editing_pattern/named_record_rules.h"
#include "pages/editing_pattern/navigation_lookup.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/editing_pattern/title_pane_params.h"
#include "pages/library_editors/add_parameter_dialog.h"

// The built-in function reference lives in a resource of this static library, registered before
// the asset bundle reads it.
static void registerBuiltinFunctionDocs() {
  // The macro declares a function by its bare name, so it must be used outside any namespace; that
  // is why this helper stands before glowmere opens.
  Q_INIT_RESOURCE(js_docs);
}

namespace glowmere {

namespace {

constexpr int kEditPaneWidth = 300;
constexpr int kPreviewHeight = 80;
constexpr int kEditorMinimumHeight = 100;
constexpr int kErrorsHeight = 100;
constexpr int kErrorsMinimumHeight = 50;
constexpr char32_t kPlus = U'+';

void unawaited(QCoro::Task<> task, const char* operation) {
  runUnawaited(std::move(task), QString::fromUtf8(EffectEditor::kLoggerName), QString::fromUtf8(operation));
}

// The effect is taken by value, so the coroutine frame keeps it until the write has finished.
QCoro::Task<> writeEffect(engine::EffectApi& effects, engine::Effect effect) {
  co_await effects.qxrootApiEffectEffectWrite(effect);
}

CodeEditor* readOnlyPane() {
  return new CodeEditor(
      {.onChanged = {}, .onSaveShortcut = {}, .readOnly = true, .gutter = false, .wordWrap = false});
}

QMap<int, QString> marksOf(const std::vector<std::int32_t>& lines, const QString& message) {
  QMap<int, QString> marks;
  for (std::int32_t line : lines) marks.insert(line, message);
  return marks;
}

// The reference of what effect scripts can call; empty when the asset cannot be read.
QString builtinFunctionDocs() {
  // The initializer of a local static runs once, on the first call, so the resource is registered
  // before the first read. The comma turns the void call into the bool that is stored.
  static const bool registered = (registerBuiltinFunctionDocs(), true);
  (void)registered;
  try {
    return AssetBundle::root().loadString(QString::fromUtf8(EffectEditor::kBuiltinFunctionDocs));
  } catch (const std::runtime_error& failure) {
    // A reference that cannot be read costs only the text of its tab: the failure is logged and
    // the editor still opens.
    logging::Logger(QString::fromUtf8(EffectEditor::kLoggerName))
        .log(logging::log_levels::kWarning, QString::fromUtf8(failure.what()));
    return {};
  }
}

}  // namespace

// The code editor's waiting change report as the holder sees it, so leaving or saving delivers
// the last typing first.
class EffectEditor::CodeReport : public PendingReport {
 public:
  explicit CodeReport(EffectEditor& owner) : owner_(owner) {}
  ~CodeReport() override { leave(); }

  // Runs on every text change, but waiting_ lets the report join the holder only once until
  // leave() takes it out. The Editor listens to the holder and sets its guard from here on, before
  // the record itself has changed.
  void wait() {
    if (waiting_) return;
    waiting_ = true;
    owner_.reports_->add(this);
  }
  void leave() {
    if (!waiting_) return;
    waiting_ = false;
    owner_.reports_->remove(this);
  }
  // The delivery ends in updateEffectSource, which calls leave() and commits the text to the
  // record.
  void flush() override { owner_.code_->flushPendingReport(); }
  // Only withdraws the report; the typed text stays in the code editor until showCode replaces it,
  // as it does after a hand-in of another effect.
  void cancel() override { leave(); }

 private:
  EffectEditor& owner_;
  bool waiting_ = false;
};

EffectEditor::EffectEditor(EffectEditorEngine engine, Params params, QWidget* parent)
    : QWidget(parent), engine_(engine), params_(std::move(params)), reports_(new PendingReports(this)) {
  // Created before any widget, because the widget callbacks, showParameters() and rebuild() all go
  // through editor_. It needs reports_, which the initializer list has already made.
  editor_ = std::make_unique<Editor<engine::Effect>>(
      params_.effect, namedRecordRules<engine::Effect>([effects = &engine_.effects](engine::Effect effect) {
        return writeEffect(*effects, std::move(effect));
      }),
      navigationLookupOf(this), [this] { return askToSave(); }, reports_);
  // The listener touches widgets that are built further down, so nothing may change the record
  // before they exist.
  editor_->setListener(
      [this](EditorChange change, const engine::Effect& record) { onEditorChange(change, record); });
  codeReport_ = std::make_unique<CodeReport>(*this);

  buildSplitArea();
  QWidget* editPane = buildEditPane();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(split_, 1);
  row->addWidget(editPane);

  errorStream_.emplace(engine_.effects.qxrootApiEffectCreateEffectErrorStream().listen(
      QString::fromUtf8(kLoggerName), [this](engine::EffectError error) { showEffectError(error); },
      [](const std::exception_ptr&) {}));
  // The Editor has announced no change yet, so the first filling is done by hand with the steps
  // that onEditorChange uses later.
  showDataDocumentation(params_.effect);
  showParameters();
  rebuild();
  textsFollowLocale(this, [this] { rebuild(); });
}

// The left column: the preview over the code, data and reference tabs, over the error pane.
void EffectEditor::buildSplitArea() {
  split_ = new QSplitter(Qt::Vertical);
  // A dragged handle stops at a pane's minimum size instead of hiding the pane, so the errors keep
  // their 50 pixels.
  split_->setChildrenCollapsible(false);
  QWidget* previewArea = buildPreviewArea();
  QWidget* tabArea = buildTabArea();
  errors_ = readOnlyPane();
  errors_->setObjectName(QStringLiteral("errors"));
  errors_->setMinimumHeight(kErrorsMinimumHeight);
  split_->addWidget(previewArea);
  split_->addWidget(tabArea);
  split_->addWidget(errors_);
  // Index 1 is the tab area, which takes the extra height when the window grows.
  split_->setStretchFactor(1, 1);
  // Starts with 80, 100 * 3 = 300 and 100. The splitter fits these to its real height, so their
  // ratio counts rather than the pixels.
  split_->setSizes({kPreviewHeight, kEditorMinimumHeight * 3, kErrorsHeight});
}

QWidget* EffectEditor::buildPreviewArea() {
  auto* previewArea = new QWidget();
  previewArea->setObjectName(QStringLiteral("preview"));
  // A plain child widget does not paint its palette's background by itself; without this the black
  // set below would not show.
  previewArea->setAutoFillBackground(true);
  QPalette black = previewArea->palette();
  black.setColor(QPalette::Window, Qt::black);
  previewArea->setPalette(black);
  preview_ = new PreviewFixture(
      engine_.previews, {.effect = params_.effect,
                         .height = 20,
                         .onError = [this](const engine::EffectError& error) { showEffectError(error); }});
  auto* previewColumn = new QVBoxLayout(previewArea);
  previewColumn->addWidget(preview_, 0, Qt::AlignVCenter);
  return previewArea;
}

// The tab bar over the code editor, the data the script receives and the built-in functions.
QWidget* EffectEditor::buildTabArea() {
  auto* editorArea = new QWidget();
  editorArea->setObjectName(QStringLiteral("editor"));
  // Three tabs, the first one selected. The count has to match both the labels of the tab bar and
  // the pages of the tab view, which share this controller.
  tabs_ = new TabController(3, 0, this);
  tabBar_ = new AppTabBar(
      {.tabs = {QStringLiteral("Code"), QStringLiteral("Data"), QStringLiteral("Builtin Functions")},
       .controller = tabs_,
       .guardNavigation = false});
  errorLines_ = new CodeErrorLines(this);
  code_ = new CodeEditor({.errorLines = errorLines_,
                          .onChanged = [this](const QString& text) { updateEffectSource(text); },
                          .onSaveShortcut =
                              [this] {
                                if (editor_->dirty()) unawaited(save(), "Saving the effect");
                              },
                          .gutter = true,
                          .wordWrap = {}});
  // Set before the connection below is made, so the initial text is not taken for typing and
  // leaves no report waiting.
  code_->setText(params_.effect.source());
  connect(code_, &CodeEditor::textChanged, this, [this] {
    // Text that showCode puts in is already in the record and must not count as typing.
    if (!settingCode_) codeReport_->wait();
  });
  data_ = readOnlyPane();
  builtins_ = new AppMarkdown(builtinFunctionDocs());
  auto* editorColumn = new QVBoxLayout(editorArea);
  editorColumn->setContentsMargins(0, 0, 0, 0);
  editorColumn->addWidget(tabBar_);
  // The minimum holds for the code itself, below the tab bar: a smaller window scrolls the page.
  tabView_ = new AppTabBarView({.pages = {code_, data_, builtins_}, .builders = {}, .controller = tabs_});
  tabView_->setMinimumHeight(kEditorMinimumHeight);
  editorColumn->addWidget(tabView_, 1);
  return editorArea;
}

// The right pane: the title, the runtime and the parameters.
QWidget* EffectEditor::buildEditPane() {
  auto* editPane = new QWidget();
  editPane->setFixedWidth(kEditPaneWidth);
  // The title pane and the parameters heading start empty; rebuild() fills them at the end of the
  // constructor.
  titlePane_ = new TitlePane({});
  auto* runtimeHeading = new QLabel(QStringLiteral("Runtime"));
  runtimeHeading->setFont(AppMaterial::themeData().text(TextRole::titleMedium));
  runtime_ = new AppDropDown<engine::EffectRuntime>(
      {.items = {{.label = QStringLiteral("WGSL"), .value = engine::EffectRuntime::wgsl},
                 {.label = QStringLiteral("Javascript"), .value = engine::EffectRuntime::javascript}},
       .onSelected = [this](const engine::EffectRuntime& runtime) { updateEffectRuntime(runtime); },
       .selected = params_.effect.runtime()});
  parametersHeading_ = new QLabel();
  parametersHeading_->setFont(AppMaterial::themeData().text(TextRole::titleMedium));
  addParameter_ = new AppIconButton({.icon = new AppIcon({kPlus}), .onTap = [this] { addParameter(); }});
  rows_ = new ReorderableRows(
      {.onReorder = [this](int from, int to) { reorderParameter(from, to); }, .onClick = {}});
  auto* parametersRow = new QHBoxLayout();
  parametersRow->addWidget(parametersHeading_, 1);
  parametersRow->addWidget(addParameter_);
  auto* editColumn = new QVBoxLayout(editPane);
  editColumn->setContentsMargins(0, 0, 0, 0);
  editColumn->addWidget(titlePane_);
  editColumn->addWidget(runtimeHeading);
  editColumn->addWidget(runtime_);
  editColumn->addLayout(parametersRow);
  // The parameters scroll under the title and the runtime, which stay in reach.
  editColumn->addWidget(framelessScrollArea(rows_), 1);
  return editPane;
}

EffectEditor::~EffectEditor() {
  // The stream's callback holds `this`, so it is cancelled first. Then the code report leaves
  // reports_ and the Editor clears its navigation guard, both while this widget and its children
  // still exist; the children go later, in the QWidget destructor.
  if (errorStream_) errorStream_->cancel();
  codeReport_.reset();
  editor_.reset();
}

void EffectEditor::setParams(Params params) {
  // Compared before params_ is overwritten. With the same id the Editor takes over only a changed
  // name, so a different source or runtime handed in under that id does not replace what is being
  // edited.
  const bool another = params.effect.id() != params_.effect.id();
  params_ = std::move(params);
  editor_->handIn(params_.effect, another);
}

void EffectEditor::setEffect(engine::Effect effect) {
  // An effect equal to the current one stops in the Editor: no Undo step and no onEditorChange.
  editor_->edit(std::move(effect));
}

void EffectEditor::updateEffectSource(const QString& text) {
  // Comes before the early return, so that typing which ends at the old text does not leave a
  // report waiting.
  codeReport_->leave();
  if (text == editor_->record().source()) return;
  // Must precede setEffect, which hands the new effect to the preview through rebuild(); clearing
  // afterwards could wipe an error reported for the new source.
  clearErrors();
  setEffect(editor_->record().copyWith({.source = text}));
}

void EffectEditor::updateEffectRuntime(engine::EffectRuntime runtime) {
  setEffect(editor_->record().copyWith({.runtime = runtime}));
}

void EffectEditor::addParameter() {
  // The dialog's answer may come after this widget is gone, so the callback checks a QPointer
  // instead of holding `this`.
  const QPointer<EffectEditor> self(this);
  showAddParameterDialog(this, engine_.colors, [self](const engine::EffectParameter& parameter) {
    if (!self) return;
    // Read when the answer arrives and not when the dialog opens, so changes made in between are
    // kept.
    std::vector<engine::EffectParameter> parameters = self->editor_->record().parameters();
    parameters.push_back(parameter);
    self->setEffect(self->editor_->record().copyWith({.parameters = std::move(parameters)}));
  });
}

void EffectEditor::reorderParameter(int from, int to) {
  std::vector<engine::EffectParameter> parameters = editor_->record().parameters();
  // `to` is the position after the removal and must lie between 0 and the count less one. With A,
  // B, C, moving 0 to 2 leaves B, C and then gives B, C, A; moving 2 to 0 gives C, A, B.
  engine::EffectParameter moved = parameters.at(static_cast<std::size_t>(from));
  parameters.erase(parameters.begin() + from);
  parameters.insert(parameters.begin() + to, std::move(moved));
  setEffect(editor_->record().copyWith({.parameters = std::move(parameters)}));
}

void EffectEditor::showEffectError(const engine::EffectError& error) {
  if (const auto* compile = error.as<engine::EffectError_CompileError>()) {
    // Each error replaces the marks of the one before. A compile error without line numbers thus
    // clears the marks and leaves the error pane's text as it is, while a runtime error sets the
    // text either way.
    errorLines_->setErrors(marksOf(compile->lineNumbers, compile->message));
    if (!compile->lineNumbers.empty()) errors_->setText(compile->message);
  } else if (const auto* runtime = error.as<engine::EffectError_RuntimeError>()) {
    errorLines_->setErrors(marksOf(runtime->lineNumbers, runtime->message));
    errors_->setText(runtime->message);
  } else if (error.as<engine::EffectError_RuntimeExceeded>()) {
    errorLines_->setErrors({});
    errors_->setText(QString::fromUtf8(kRuntimeExceeded));
  }
}

void EffectEditor::onEditorChange(EditorChange change, const engine::Effect& record) {
  switch (change) {
    case EditorChange::edit:
      // Only edits are passed on to the page; undo, save, hand-in and rename stay inside this
      // widget.
      if (params_.onChanged) params_.onChanged(record);
      showDataDocumentation(record);
      break;
    case EditorChange::undo:
      // The restored source goes into the code editor without a commit, or the next report of
      // the code editor would bring the undone text back.
      showCode(record.source());
      showDataDocumentation(record);
      break;
    case EditorChange::handIn:
      // The Editor has already cancelled a waiting report, so the old effect's typing cannot reach
      // the new record through the holder. The old errors go as well, since they refer to other
      // code.
      showCode(record.source());
      showDataDocumentation(record);
      clearErrors();
      break;
    case EditorChange::save:
    case EditorChange::rename:
      break;
  }
  // Needed after a save and a rename too: a save may end the dirty state and so disable the Save
  // button, and a rename changes the title. Both calls read editor_->record() and not `record`,
  // which after a save can be older than the current one.
  showParameters();
  rebuild();
}

void EffectEditor::showCode(const QString& source) {
  if (code_->wholeText() == source) return;
  // The flag keeps the textChanged handler from calling wait(); otherwise showing a restored
  // source would itself look like unsaved typing.
  settingCode_ = true;
  code_->setText(source);
  settingCode_ = false;
}

void EffectEditor::showDataDocumentation(const engine::Effect& effect) {
  try {
    // Runs within the Editor's notification as well, so an engine exception is caught here and its
    // message takes the place of the documentation.
    data_->setText(engine_.effects.qxrootApiEffectEffectGetDataDocumentation(effect, params_.colorScheme));
  } catch (const std::exception& error) {
    data_->setText(QString::fromUtf8(error.what()));
  }
}

void EffectEditor::clearErrors() {
  errorLines_->setErrors({});
  errors_->setText(QString());
}

// Matches the rows to the parameters by index, reusing the existing ones. If B is deleted from A,
// B, C, the third row goes, the first still shows A and the second now shows C.
void EffectEditor::showParameters() {
  const std::vector<engine::EffectParameter>& parameters = editor_->record().parameters();
  if (parameterEditors_.size() > parameters.size()) {
    // The list lets go of the rows before they go.
    const std::vector<EffectParameterEditor*> gone(
        parameterEditors_.begin() + static_cast<std::ptrdiff_t>(parameters.size()), parameterEditors_.end());
    parameterEditors_.resize(parameters.size());
    rows_->setRows({parameterEditors_.begin(), parameterEditors_.end()});
    // A row may be the one whose minus button led here: it goes once the press is over.
    for (EffectParameterEditor* row : gone) {
      // deleteLater() waits for the event loop, so the row is hidden at once and does not linger
      // on screen until then.
      row->hide();
      row->deleteLater();
    }
  }
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    if (index < parameterEditors_.size()) {
      // Rows are keyed by index: the row keeps its callbacks and shows the parameter now there.
      parameterEditors_[index]->setParameter(parameters[index]);
      continue;
    }
    // The callbacks capture the index and not the parameter. They read the record anew when
    // called, so they stay right when the row is given another parameter.
    const int at = static_cast<int>(index);
    EffectParameterEditor::Params shown{
        .scheme = params_.colorScheme,
        .parameter = parameters[index],
        .onChanged =
            [this, at](const engine::EffectParameter& parameter) {
              std::vector<engine::EffectParameter> changed = editor_->record().parameters();
              changed.at(static_cast<std::size_t>(at)) = parameter;
              setEffect(editor_->record().copyWith({.parameters = std::move(changed)}));
            },
        .controller = nullptr,
        .bounds = split_,
        .onDelete =
            [this, at] {
              std::vector<engine::EffectParameter> left = editor_->record().parameters();
              // The later parameters move down by one, and setEffect leads back to showParameters,
              // which removes the last row and refills the others.
              left.erase(left.begin() + at);
              setEffect(editor_->record().copyWith({.parameters = std::move(left)}));
            }};
    parameterEditors_.push_back(new EffectParameterEditor(engine_.colors, std::move(shown)));
  }
  rows_->setRows({parameterEditors_.begin(), parameterEditors_.end()});
}

void EffectEditor::rebuild() {
  const engine::Effect& effect = editor_->record();
  const AppLocalizations& texts = AppLocalizations::of(*this);
  // The pane's callbacks depend on canUndo() and dirty() at this moment, so the params are built
  // afresh after each change instead of being kept.
  titlePane_->setParams(
      titlePaneParams(this, *editor_, QString::fromUtf8(kLoggerName), QStringLiteral("Saving the effect")));
  runtime_->setParams(
      {.items = {{.label = QStringLiteral("WGSL"), .value = engine::EffectRuntime::wgsl},
                 {.label = QStringLiteral("Javascript"), .value = engine::EffectRuntime::javascript}},
       .onSelected = [this](const engine::EffectRuntime& runtime) { updateEffectRuntime(runtime); },
       .selected = effect.runtime()});
  parametersHeading_->setText(texts.parameter(2));
  // The preview gets the record as edited, saved or not, so its errors concern the code now in the
  // editor.
  preview_->setParams({.effect = effect, .height = 20, .onError = [this](const engine::EffectError& error) {
                         showEffectError(error);
                       }});
}

}  // namespace glowmere
