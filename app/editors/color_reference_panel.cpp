/*
 * Shows the swatches of a role reference and rebuilds them at every change. The constructor and
 * setReference go through setUp, which generates new rows and takes over the mark of the closest
 * candidate. A tap goes through choose, which keeps the rows, moves the mark and reports the
 * reference. Both paths end in redraw, which replaces the whole content widget.
 */
#include "editors/color_reference_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editors/color_conversion.h"
#include "editors/selectable_color_box.h"
#include "kit/widgets/app_label.h"

namespace glowmere {

namespace {

constexpr int kSwatchGap = 5;

// The object name is the key by which swatch() finds a box: the second saturation swatch is
// swatch-1-1.
QString swatchName(ModifierSwatch group, std::size_t index) {
  return QStringLiteral("swatch-%1-%2").arg(static_cast<int>(group)).arg(index);
}

}  // namespace

ColorReferencePanel::ColorReferencePanel(engine::EffectColorApi& engine, engine::EffectColorScheme scheme,
                                         const engine::ColorReference& reference, OnChanged onChanged,
                                         QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      scheme_(std::move(scheme)),
      given_(reference),
      reference_(reference),
      onChanged_(std::move(onChanged)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setUp(reference);
}

engine::RgbColor ColorReferencePanel::resolve(const engine::ColorReference& reference) const {
  return engine_.qxrootApiEffectColorEffectColorSchemeGetColor(scheme_, reference);
}

void ColorReferencePanel::setReference(const engine::ColorReference& reference) {
  // Checked against the last reference given, so repeating it after a tap keeps the tapped choice.
  if (reference == given_) return;
  given_ = reference;
  setUp(reference);
}

void ColorReferencePanel::setUp(const engine::ColorReference& reference) {
  reference_ = reference;
  // The old rows are destroyed here; the lambda is called only while the new ones are built and is
  // not kept.
  swatches_.emplace(reference, [this](const engine::ColorReference& r) { return resolve(r); });
  mark_ = swatches_->mark();
  redraw();
}

void ColorReferencePanel::choose(const engine::ColorReference& reference, ColorReferenceSwatches::Mark mark) {
  // The rows are not generated again, so the tapped swatch keeps its place and is marked by
  // position, not by closeness. The owner is called last, when the panel already shows the choice.
  reference_ = reference;
  mark_ = mark;
  redraw();
  onChanged_(reference);
}

// Colours are resolved anew at every redraw.
void ColorReferencePanel::redraw() {
  // The tapped swatch is still running its handler: let it go later, out of sight.
  if (content_) {
    // Once out of the object tree, the old boxes are no longer found by name, so swatch() returns
    // the new ones.
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSwatchGap);
  const auto swatchRow = [this](ModifierSwatch group) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    const auto& candidates = swatches_->row(group);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const ColorReferenceSwatches::Mark mark{group, i};
      // The handler holds its own copies of the candidate and mark, because the next setUp
      // replaces the rows.
      auto* box =
          new SelectableColorBox(RgbColorConversion::toColor(resolve(candidates[i])), mark_ == mark,
                                 [this, candidate = candidates[i], mark] { choose(candidate, mark); });
      box->setObjectName(swatchName(group, i));
      row->addWidget(box);
    }
    row->addStretch();
    return row;
  };
  // The role without a modifier. Choosing it passes the default mark, which is the none group at
  // position 0.
  const engine::ColorReference base(reference_.role());
  column->addWidget(new AppLabel({QStringLiteral("None")}));
  auto* none =
      new SelectableColorBox(RgbColorConversion::toColor(resolve(base)), mark_.swatch == ModifierSwatch::none,
                             [this, base] { choose(base, {}); });
  none->setObjectName(swatchName(ModifierSwatch::none, 0));
  column->addWidget(none);
  column->addWidget(new AppLabel({QStringLiteral("Saturation")}));
  column->addLayout(swatchRow(ModifierSwatch::saturation));
  column->addWidget(new AppLabel({QStringLiteral("Complementary")}));
  column->addLayout(swatchRow(ModifierSwatch::complementary));
  column->addWidget(new AppLabel({QStringLiteral("Triad")}));
  auto* triads = new QVBoxLayout;
  triads->setSpacing(0);
  triads->addLayout(swatchRow(ModifierSwatch::triad1));
  triads->addLayout(swatchRow(ModifierSwatch::triad2));
  column->addLayout(triads);
  column->addStretch();
  layout()->addWidget(content_);
}

// Null when no box has that name, such as position 6 in a row of six.
SelectableColorBox* ColorReferencePanel::swatch(ModifierSwatch group, std::size_t index) const {
  return findChild<SelectableColorBox*>(swatchName(group, index));
}

}  // namespace glowmere
