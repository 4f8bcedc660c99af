/*
 * Builds the editor's widgets and keeps them in step with one record held by the Editor object. A
 * layer change in the pane goes through setEffectMix() into that object, whose listener tells the
 * page and then calls rebuild() to push the record back into title, pane and preview. The pane and
 * the preview area share one tool panel controller, so a tap beside the strip closes the open
 * panels.
 */
#include "pages/effect_mix_editor/effect_mix_editor.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "editors/pending_reports.h"
#include "editors/preview_fixture.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/elided_label.h"
#include "pages/common/tap_area.h"
#include "pages/editing_pattern/named_record_rules.h"
#include "pages/editing_pattern/navigation_lookup.h"
#include "pages/editing_pattern/title_pane.h"
#include "pages/editing_pattern/title_pane_params.h"
#include "pages/effect_mix_panes/effect_mix_pane.h"

namespace glowmere {

namespace {

constexpr int kEditPaneWidth = 300;
constexpr double kStripHeight = 20;

// The mix is taken by value so that the coroutine owns it while suspended; the API is held by
// reference and has to outlive the write.
QCoro::Task<> writeMix(engine::EffectMixApi& mixes, engine::EffectMix mix) {
  co_await mixes.qxrootApiEffectMixEffectMixWrite(mix);
}

}  // namespace

EffectMixEditor::EffectMixEditor(EffectMixEditorEngine engine, Params params, QWidget* parent)
    : QWidget(parent), engine_(engine), params_(std::move(params)), reports_(new PendingReports(this)) {
  editor_ = std::make_unique<Editor<engine::EffectMix>>(
      params_.effectMix, namedRecordRules<engine::EffectMix>([mixes = &engine_.mixes](engine::EffectMix mix) {
        // The captured pointer is the address of the API object itself, since the engine struct
        // holds a reference, so a write does not go through this widget.
        return writeMix(*mixes, std::move(mix));
      }),
      navigationLookupOf(this), [this] { return askToSave(); }, reports_);
  editor_->setListener([this](EditorChange change, const engine::EffectMix& record) {
    // The page keeps an unsaved copy of the mix, so it hears of edits and undos alike.
    if ((change == EditorChange::edit || change == EditorChange::undo) && params_.onChanged) {
      params_.onChanged(record);
    }
    rebuild();
  });

  previewArea_ = new TapArea([this] { toolPanels_.hide(); });
  previewArea_->setObjectName(QStringLiteral("previewArea"));
  // Qt paints the black Window colour set below only with this on.
  previewArea_->setAutoFillBackground(true);
  QPalette black = previewArea_->palette();
  black.setColor(QPalette::Window, Qt::black);
  previewArea_->setPalette(black);
  preview_ = new PreviewFixture(engine_.previews, {.colorScheme = params_.colorScheme,
                                                   .effectMix = params_.effectMix,
                                                   .effect = std::nullopt,
                                                   .height = kStripHeight,
                                                   .onError = {}});
  auto* previewColumn = new QVBoxLayout(previewArea_);
  // Giving just a vertical alignment centres the strip while it still spans the full width.
  previewColumn->addWidget(preview_, 0, Qt::AlignVCenter);

  auto* editPane = new QWidget();
  editPane->setFixedWidth(kEditPaneWidth);
  titlePane_ = new TitlePane({});
  titlePane_->nameLabel()->setFont(AppMaterial::themeData().text(TextRole::headlineSmall));
  // Comes after the preview area, which it takes as bounds. Without the header the pane's
  // addLayerButton() and actionsButton() return null.
  pane_ = new EffectMixPane({.effects = engine_.effects,
                             .colors = engine_.colors,
                             .transforms = engine_.transforms,
                             .mixes = engine_.mixes},
                            {.scheme = params_.colorScheme,
                             .mix = params_.effectMix,
                             .onChanged = [this](const engine::EffectMix& mix) { setEffectMix(mix); },
                             .controller = &toolPanels_,
                             .bounds = previewArea_,
                             .showHeader = false});
  auto* editColumn = new QVBoxLayout(editPane);
  editColumn->setContentsMargins(0, 0, 0, 0);
  editColumn->addWidget(titlePane_);
  editColumn->addWidget(pane_, 1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(previewArea_, 1);
  row->addWidget(editPane);
  rebuild();
}

// Qt deletes the child widgets in the QWidget destructor, after toolPanels_ and the other members
// are gone, so panels are hidden here while both still exist.
EffectMixEditor::~EffectMixEditor() {
  toolPanels_.hide();
  editor_.reset();
}

// Defined here because converting TapArea to QWidget needs the complete type, which the header
// only forward declares.
QWidget* EffectMixEditor::previewArea() const {
  return previewArea_;
}

void EffectMixEditor::setParams(Params params) {
  // Compared before the move below overwrites the old id.
  const bool another = params.effectMix.id() != params_.effectMix.id();
  params_ = std::move(params);
  if (another) toolPanels_.hide();
  editor_->handIn(params_.effectMix, another);
}

void EffectMixEditor::setEffectMix(engine::EffectMix mix) {
  editor_->edit(std::move(mix));
}

void EffectMixEditor::rebuild() {
  const engine::EffectMix& mix = editor_->record();
  titlePane_->setParams(titlePaneParams(this, *editor_, QString::fromUtf8(kLoggerName),
                                        QStringLiteral("Saving the effect mix")));
  // After an edit from the pane this hands back the mix it already shows, which it detects and
  // ignores, so the round trip ends here.
  pane_->setEffectMix(mix);
  preview_->setParams({.colorScheme = params_.colorScheme,
                       .effectMix = mix,
                       .effect = std::nullopt,
                       .height = kStripHeight,
                       .onError = {}});
}

}  // namespace glowmere
