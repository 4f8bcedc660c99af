/*
 * Shows one layer filter as a button with an icon and a small curve, and builds its editing pane
 * on demand from the latest transform_. An edit in the pane updates the entry first and then goes
 * to the owner; a transform from the owner updates the entry and, if there is one, the pane. The
 * icon and curve are made by the trigger builder, so it must have run before a transform can be
 * shown.
 */
#include "pages/effect_mix_panes/filter_panel.h"

#include <QHBoxLayout>

#include <array>
#include <utility>

#include "editors/mini_curve.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/tool_panel.h"
#include "kit/widgets/tool_panel_builder.h"
#include "pages/effect_mix_panes/filter_editor_pane.h"

namespace glowmere {

namespace {

// Outline glyphs of the targets, in the order of the enumeration: a gradient for opacity, a
// half-filled circle for brightness, a drop for saturation, a palette for hue.
constexpr std::array<char32_t, 4> kTargetIcons{U'\u25A7', U'\u25D0', U'\U0001F4A7', U'\U0001F3A8'};
const QColor kIconColor(255, 255, 255, 204);

// The enumeration's value is the index, so a new target needs a glyph at the same place. at()
// throws for a value past the fourth instead of reading beyond the array.
AppIcon::Params targetIcon(engine::Target target) {
  return {.icon = kTargetIcons.at(static_cast<std::size_t>(target)), .color = kIconColor};
}

}  // namespace

FilterPanel::FilterPanel(engine::TransformApi& engine, engine::LayerTransform transform, int position,
                         QPointer<QWidget> bounds, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), engine_(engine), transform_(std::move(transform)), onChanged_(std::move(onChanged)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolPanelBuilder::Params params;
  // Positions count from 0 and titles from 1, so position 0 reads "Filter 1".
  params.title = QStringLiteral("Filter ") + QString::number(position + 1);
  params.width = kPaneWidth;
  params.height = kPaneHeight;
  params.bounds = std::move(bounds);
  params.triggerBuilder = [this] {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    icon_ = new AppIcon(targetIcon(transform_.target()));
    curve_ = new MiniCurve(engine_, transform_.curve(), {.left = 8, .top = 8, .right = 8, .bottom = 8});
    curve_->setFixedSize(90, 35);
    line->addWidget(icon_);
    line->addWidget(curve_);
    // The button is made empty first because its tap handler needs the pointer to the button
    // itself to find the panel around it.
    auto* button = new AppIconButton({});
    button->setParams(
        {.icon = row, .onTap = [button] { ToolPanel::of(button)->show(); }, .padding = QMargins()});
    return button;
  };
  // Reads transform_ when it runs, so a pane opened after several edits starts from the last one.
  // pane_ is a QPointer and turns null by itself once the pane is destroyed.
  params.builder = [this] {
    pane_ = new FilterEditorPane(engine_, transform_, [this](const engine::LayerTransform& edited) {
      showInEntry(edited);
      onChanged_(edited);
    });
    return pane_.data();
  };
  builder_ = new ToolPanelBuilder(std::move(params));
  layout->addWidget(builder_);
}

void FilterPanel::setTransform(const engine::LayerTransform& transform) {
  showInEntry(transform);
  if (pane_) pane_->setTransform(transform);
}

// Keeps the transform for the next pane to be built and does not report it, so both directions of
// change can use it.
void FilterPanel::showInEntry(const engine::LayerTransform& transform) {
  transform_ = transform;
  icon_->setParams(targetIcon(transform.target()));
  curve_->setCurve(transform.curve());
}

}  // namespace glowmere
