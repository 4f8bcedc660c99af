/*
 * Edits a working copy of one layer, layer_, and hands the results to the owner. Changes of the
 * effect, its parameters and the filters end in change(), which stores the layer, redraws and then
 * calls onChanged_. Parameter editors and filter entries are reused while their number stays the
 * same, so the one that is reporting an edit survives the redraw it causes. Work that waits for
 * the engine runs in coroutines, which check that the editor still exists before they touch it and
 * then build on the layer as it is at that moment.
 */
#include "pages/effect_mix_panes/layer_editor.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "editors/effect_parameter_editor.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/texts_follow_locale.h"
#include "kit/theme/app_theme.h"
#include "kit/widgets/app_drop_down.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/section.h"
#include "pages/effect_mix_panes/blend_names.h"
#include "pages/effect_mix_panes/filter_panel.h"

namespace glowmere {

namespace {

constexpr std::array kBlends{engine::Blend::normal, engine::Blend::add,  engine::Blend::screen,
                             engine::Blend::dodge,  engine::Blend::burn, engine::Blend::lighten,
                             engine::Blend::darken};
constexpr double kCornerRadius = 6;

// Installs the layout on the widget, so a later widget->layout() finds it; the parameter and
// filter columns are filled that way.
QVBoxLayout* column(QWidget* widget) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

// Removes and deletes every widget of a column; the tap that causes it may come from one of them.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater() leaves the widget alive until control returns to the event loop, so it is
      // hidden now to keep it from showing beside its replacements.
      widget->hide();
      widget->deleteLater();
    }
    // takeAt() hands the layout item to the caller, and deleting it does not delete the widget it
    // held.
    delete item;
  }
}

// The panel: the first level's background with rounded bottom corners.
class LayerPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF area(rect());
    // All four corners are rounded first, then a strip 6 high across the top covers the upper two.
    // simplified() merges the shapes; without it the default odd-even rule would leave their
    // overlap unpainted.
    path.addRoundedRect(area, kCornerRadius, kCornerRadius);
    path.addRect(QRectF(area.topLeft(), QSizeF(area.width(), kCornerRadius)));
    painter.fillPath(path.simplified(), QColor::fromRgba(AppTheme::backgroundColorL1()));
  }
};

}  // namespace

// given_ is declared before layer_, so it copies the layer before layer_ moves it away.
LayerEditor::LayerEditor(EffectMixEngine engine, engine::EffectColorScheme scheme, engine::Layer layer,
                         ToolPanelController* controller, QPointer<QWidget> bounds, OnChanged onChanged,
                         QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      scheme_(std::move(scheme)),
      given_(layer),
      layer_(std::move(layer)),
      controller_(controller),
      bounds_(std::move(bounds)),
      onChanged_(std::move(onChanged)) {
  auto* panel = new LayerPanel;
  column(this)->addWidget(panel);
  QVBoxLayout* rows = column(panel);
  rows->setContentsMargins(8, 8, 8, 8);

  auto* blendLabel = new AppLabel({});
  rows->addWidget(blendLabel);
  blend_ = new AppDropDown<engine::Blend>({});
  rows->addWidget(blend_);

  // Starts hidden; redrawEffectChooser() shows it once there are effects to choose from.
  effectChooser_ = new QWidget;
  QVBoxLayout* chooser = column(effectChooser_);
  auto* effectLabel = new AppLabel({});
  chooser->addWidget(effectLabel);
  effect_ = new AppDropDown<QString>({});
  chooser->addWidget(effect_);
  effectChooser_->hide();
  rows->addWidget(effectChooser_);

  parameterColumn_ = new QWidget;
  column(parameterColumn_);
  rows->addWidget(parameterColumn_);

  filterColumn_ = new QWidget;
  column(filterColumn_);
  addFilter_ = new AppIconButton({.icon = new AppIcon({.icon = AppIcons::add}),
                                  .onTap = [this] { runEffectMixTask(addFilter(), "Adding a filter"); }});
  auto* filters = new Section(QString(), {addFilter_}, filterColumn_);
  rows->addWidget(filters);
  // The lambda is copied into the locale callback and runs long after the constructor, so it
  // captures the local label pointers by value.
  const auto showTexts = [this, blendLabel, effectLabel, filters] {
    const AppLocalizations& text = AppLocalizations::of(*this);
    blendLabel->setParams({.text = text.blendLabel()});
    effectLabel->setParams({.text = text.effectLabel()});
    filters->setTitle(text.filtersSection());
  };
  showTexts();
  redraw();
  // The blend names come from the catalogue as well, so new titles alone would leave the drop-down
  // in the old language.
  textsFollowLocale(this, [this, showTexts] {
    showTexts();
    redraw();
  });
  // Started last, because its continuation fills the effect chooser, which has to exist by then.
  runEffectMixTask(loadEffects(), "Reading the effects");
}

void LayerEditor::setLayer(const engine::Layer& layer) {
  if (layer == given_) return;
  // Recorded before the next test, so that the owner repeating this layer later is recognised even
  // when nothing had to be drawn.
  given_ = layer;
  // The owner answering with the layer just edited here: it is shown already.
  if (layer == layer_) return;
  layer_ = layer;
  redraw();
}

void LayerEditor::setScheme(const engine::EffectColorScheme& scheme) {
  if (scheme == scheme_) return;
  scheme_ = scheme;
  // Editors made later take scheme_ when redrawParameters() builds them, so both old and new ones
  // show the same scheme.
  for (EffectParameterEditor* parameter : parameters_) parameter->setScheme(scheme_);
}

QCoro::Task<> LayerEditor::loadEffects() {
  // The editor may be destroyed while the engine works. The QPointer lives in the coroutine and
  // turns null then, and no member may be touched after that.
  QPointer<LayerEditor> self(this);
  std::vector<engine::EffectItem> effects = co_await engine_.effects.qxrootApiEffectEffectList();
  if (!self) co_return;
  effects_ = std::move(effects);
  redrawEffectChooser();
}

// Only the latest choice counts: a reply to an earlier one that arrives later is dropped.
QCoro::Task<> LayerEditor::changeEffect(QString id) {
  QPointer<LayerEditor> self(this);
  // If A is chosen as 1 and B as 2 before A is read, A resumes with 1 against 2 and stops. The
  // test follows both waits, since a new choice can come during either.
  const std::uint64_t choice = ++effectChoice_;
  engine::Effect read = co_await engine_.effects.qxrootApiEffectEffectRead(id);
  if (!self || choice != effectChoice_) co_return;
  engine::Effect embedded = co_await engine_.effects.qxrootApiEffectEffectEmbed(read);
  if (!self || choice != effectChoice_) co_return;
  // layer_ is read only now, after the waits, so other edits made meanwhile are kept.
  change(layer_.copyWith({.effect = std::optional<engine::Effect>(std::move(embedded))}));
}

QCoro::Task<> LayerEditor::addFilter() {
  QPointer<LayerEditor> self(this);
  engine::LayerTransform transform =
      co_await engine_.transforms.qxrootApiTransformLayerTransformCreate(engine::CurveParameters::custom());
  if (!self) co_return;
  // The list is copied after the wait and not before it, so a filter added or removed meanwhile is
  // not undone.
  std::vector<engine::LayerTransform> transforms = layer_.transforms();
  transforms.push_back(std::move(transform));
  changeTransforms(std::move(transforms));
}

void LayerEditor::changeParameter(std::size_t position, const engine::EffectParameter& parameter) {
  // The position was fixed when the editor was built. If the layer has since lost its effect or
  // has fewer parameters, the report is dropped; with two parameters, position 2 is already out of
  // range.
  if (!layer_.effect() || position >= layer_.effect()->parameters().size()) return;
  std::vector<engine::EffectParameter> parameters = layer_.effect()->parameters();
  parameters[position] = parameter;
  change(layer_.copyWith({.effect = std::optional<engine::Effect>(
                              layer_.effect()->copyWith({.parameters = std::move(parameters)}))}));
}

void LayerEditor::changeTransforms(std::vector<engine::LayerTransform> transforms) {
  change(layer_.copyWith({.transforms = std::move(transforms)}));
}

// Storing the layer before onChanged_ lets setLayer() recognise the owner's answer as the layer
// already shown and skip a second redraw.
void LayerEditor::change(engine::Layer layer) {
  layer_ = std::move(layer);
  redraw();
  onChanged_(layer_);
}

void LayerEditor::redraw() {
  const AppLocalizations& text = AppLocalizations::of(*this);
  std::vector<AppDropDownItem<engine::Blend>> blends;
  for (engine::Blend blend : kBlends)
    blends.push_back({BlendToString::toLocalizedString(blend, text), {}, blend});
  blend_->setParams(
      {.items = std::move(blends),
       .onSelected = [this](const engine::Blend& blend) { onChanged_(layer_.copyWith({.blend = blend})); },
       .selected = layer_.blend()});
  redrawEffectChooser();
  redrawParameters();
  redrawFilters();
}

void LayerEditor::redrawEffectChooser() {
  effectChooser_->setVisible(!effects_.empty());
  std::vector<AppDropDownItem<QString>> items;
  for (const engine::EffectItem& item : effects_) items.push_back({item.name, {}, item.id});
  std::optional<QString> selected;
  // The list holds the ids of the Library's effects, so an embedded copy is looked up by the
  // effect it came from, and by its own id only if it names no source. A layer without an effect
  // selects nothing.
  if (const std::optional<engine::Effect>& effect = layer_.effect()) {
    selected = effect->embeddedFrom().value_or(effect->id());
  }
  effect_->setParams(
      {.items = std::move(items),
       .onSelected = [this](const QString& id) { runEffectMixTask(changeEffect(id), "Choosing an effect"); },
       .selected = selected});
}

// Editors are matched to parameters by position; another effect or count builds them anew.
void LayerEditor::redrawParameters() {
  // Gives the reference below a vector to refer to when the layer has no effect, so it must live
  // as long as shown does.
  const std::vector<engine::EffectParameter> none;
  const std::vector<engine::EffectParameter>& shown = layer_.effect() ? layer_.effect()->parameters() : none;
  if (shown.size() == parameters_.size()) {
    for (std::size_t i = 0; i < shown.size(); ++i) parameters_[i]->setParameter(shown[i]);
    return;
  }
  clear(parameterColumn_->layout());
  parameters_.clear();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto* editor = new EffectParameterEditor(
        engine_.colors, {.scheme = scheme_,
                         .parameter = shown[i],
                         .onChanged = [this, i](const engine::EffectParameter& p) { changeParameter(i, p); },
                         .controller = controller_,
                         .bounds = bounds_});
    parameterColumn_->layout()->addWidget(editor);
    parameters_.push_back(editor);
  }
}

// Entries are matched to transforms by position; another count builds them anew.
void LayerEditor::redrawFilters() {
  const std::vector<engine::LayerTransform>& shown = layer_.transforms();
  // An edit in an open filter pane comes back here through change() with the same count. Updating
  // in place keeps that pane open; building anew would delete it in the middle of its own report.
  if (shown.size() == filters_.size()) {
    for (std::size_t i = 0; i < shown.size(); ++i) filters_[i]->setTransform(shown[i]);
    return;
  }
  // The remove button just tapped sits in one of these rows, and its handler is still running.
  // clear() delays the deletion, so the button outlives the call.
  clear(filterColumn_->layout());
  filters_.clear();
  removeFilters_.clear();
  // Removing the second of three filters leaves two, so the rows are rebuilt with positions 0 and
  // 1 and titled "Filter 1" and "Filter 2". This keeps the positions captured below in step with
  // the list.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* filter = new FilterPanel(engine_.transforms, shown[i], static_cast<int>(i), bounds_,
                                   [this, i](const engine::LayerTransform& transform) {
                                     if (i >= layer_.transforms().size()) return;
                                     std::vector<engine::LayerTransform> transforms = layer_.transforms();
                                     transforms[i] = transform;
                                     changeTransforms(std::move(transforms));
                                   });
    auto* remove = new AppIconButton({.icon = new AppIcon({.icon = AppIcons::remove}), .onTap = [this, i] {
                                        if (i >= layer_.transforms().size()) return;
                                        std::vector<engine::LayerTransform> transforms = layer_.transforms();
                                        // Works on a copy of the list; the layer itself changes
                                        // only in change(), which also rebuilds the rows.
                                        transforms.erase(transforms.begin() + static_cast<std::ptrdiff_t>(i));
                                        changeTransforms(std::move(transforms));
                                      }});
    line->addWidget(filter);
    line->addStretch(1);
    line->addWidget(remove);
    filterColumn_->layout()->addWidget(row);
    filters_.push_back(filter);
    removeFilters_.push_back(remove);
  }
}

}  // namespace glowmere
