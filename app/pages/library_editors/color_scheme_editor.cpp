/*
 * Edits one colour scheme between a black preview area and a column of colour role rows. A picked
 * colour goes through updateColorRole into the Editor, whose listener then calls rebuild, so the
 * title pane and rows show the editor's record and hold no second copy of the scheme. Saving
 * writes through the colour API, and the listener passes the saved record to the page's callback.
 */
#include "pages/library_editors/color_scheme_editor.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "kit/widgets/floating_container.h"
#include "pages/common/tap_area.h"
#include "pages/editing_pattern/named_record_rules.h"
#include "pages/editing_pattern/navigation_lookup.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/editing_pattern/title_pane_params.h"

namespace glowmere {

namespace {

constexpr int kEditPaneWidth = 300;

// The scheme is taken by value so that the coroutine frame owns it while the write is waiting;
// colors is only a reference and must outlive the write.
QCoro::Task<> writeScheme(engine::EffectColorApi& colors, engine::EffectColorScheme scheme) {
  co_await colors.qxrootApiEffectColorEffectColorSchemeWrite(scheme);
}

}  // namespace

ColorSchemeEditor::ColorSchemeEditor(engine::EffectColorApi& colors, Params params, QWidget* parent)
    : QWidget(parent), colors_(colors), params_(std::move(params)), reports_(new PendingReports(this)) {
  editor_ = std::make_unique<Editor<engine::EffectColorScheme>>(
      params_.colorScheme,
      namedRecordRules<engine::EffectColorScheme>([colors = &colors_](engine::EffectColorScheme scheme) {
        return writeScheme(*colors, std::move(scheme));
      }),
      navigationLookupOf(this), [this] { return askToSave(); }, reports_);
  editor_->setListener([this](EditorChange change, const engine::EffectColorScheme& record) {
    // The page hears only of a saved scheme; the alert's Save goes around this editor's save.
    if (change == EditorChange::save && params_.onChanged) params_.onChanged(record);
    rebuild();
  });

  previewArea_ = new TapArea([this] { toolPanels_.hide(); });
  previewArea_->setObjectName(QStringLiteral("previewArea"));
  previewArea_->setAutoFillBackground(true);
  QPalette black = previewArea_->palette();
  black.setColor(QPalette::Window, Qt::black);
  previewArea_->setPalette(black);

  // The rows receive previewArea_ as a pointer, so the area has to be made before them.
  roleRows_ = new ColorRoleRows(
      params_.colorScheme,
      [this](engine::ColorRole role, const engine::RgbColor& picked) { updateColorRole(role, picked); },
      toolPanels_, previewArea_);

  auto* editPane = new QWidget();
  editPane->setFixedWidth(kEditPaneWidth);
  titlePane_ = new TitlePane({});
  auto* editColumn = new QVBoxLayout(editPane);
  editColumn->setContentsMargins(0, 0, 0, 0);
  editColumn->addWidget(titlePane_);
  editColumn->addWidget(new FloatingContainer(roleRows_, {}));
  editColumn->addStretch(1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(previewArea_, 1);
  row->addWidget(editPane);
  // The first fill comes last because rebuild uses the editor, titlePane_ and roleRows_, and the
  // two pointers have no value before the lines above set them.
  rebuild();
}

ColorSchemeEditor::~ColorSchemeEditor() {
  // Both steps run in the destructor body, while the child widgets still exist; Qt deletes those
  // later, in the base class destructor.
  toolPanels_.hide();
  editor_.reset();
}

void ColorSchemeEditor::setParams(Params params) {
  // The ids must be compared before params_ is overwritten on the next line, or they would always
  // match and the panels would stay open over another scheme.
  const bool another = params.colorScheme.id() != params_.colorScheme.id();
  params_ = std::move(params);
  if (another) toolPanels_.hide();
  editor_->handIn(params_.colorScheme, another);
}

void ColorSchemeEditor::updateColorRole(engine::ColorRole role, const engine::RgbColor& color) {
  const engine::EffectColorScheme& current = editor_->record();
  // The roles are copied, one entry is replaced, and the result goes in as a new record, so the
  // editor's current record is not altered behind its back.
  engine::EffectColorScheme::Roles roles = current.roles();
  roles[role] = color;
  editor_->edit(current.copyWith({.roles = roles}));
}

void ColorSchemeEditor::rebuild() {
  titlePane_->setParams(titlePaneParams(this, *editor_, QString::fromUtf8(kLoggerName),
                                        QStringLiteral("Saving the colour scheme")));
  roleRows_->setColors(editor_->record());
}

}  // namespace glowmere
