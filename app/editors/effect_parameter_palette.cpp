/*
 * Edits a list of colours that lives only in the base class's parameter. Add, remove and recolour
 * each copy the list, change the copy and pass it to setColors, which stores and reports a new
 * palette parameter before redraw brings the rows into line with it. A parameter handed over by
 * the owner reaches the same redraw through refill. Rows are created and dropped at the end only,
 * so a row's index stays fixed while it lives.
 */
#include "editors/effect_parameter_palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "editors/effect_color_editor.h"
#include "editors/parameter_name_row.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"

namespace glowmere {

namespace {

// Detaching frees the place in the parent's layout at once, while deleteLater keeps the object
// valid until control is back in the event loop.
void discard(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace

EffectParameterPalette::EffectParameterPalette(engine::EffectColorApi& engine, Params params, QWidget* parent)
    : EffectParameterView(params.parameter, std::move(params.onChanged), parent),
      engine_(engine),
      scheme_(std::move(params.scheme)),
      controller_(params.controller),
      bounds_(std::move(params.bounds)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  add_ = new AppIconButton({.icon = new AppIcon({.icon = AppIcons::add}), .onTap = [this] { addColor(); }});
  ParameterNameRow::Params name{
      .name = params.parameter.name(), .onDelete = std::move(params.onDelete), .extras = {add_}};
  if (params.editable) {
    name.onName = [this](const QString& text) { edit(this->parameter().copyWithName(text)); };
  }
  name_ = new ParameterNameRow(std::move(name));
  column->addWidget(name_);
  redraw();
}

// The reference points into the stored parameter, which each edit replaces, so changes start from
// a copy. Throws std::bad_variant_access if the parameter is not a palette.
const std::vector<engine::EffectColor>& EffectParameterPalette::colors() const {
  return std::get<engine::EffectParameter_Palette>(parameter().variant()).colors;
}

void EffectParameterPalette::setColors(std::vector<engine::EffectColor> colors) {
  // The change callback runs inside edit, so the redraw after it reads whatever parameter stands
  // by then.
  edit(engine::EffectParameter::palette(parameter().name(), std::move(colors)));
  redraw();
}

void EffectParameterPalette::addColor() {
  if (colors().size() >= kMaxColors) return;
  std::vector<engine::EffectColor> next = colors();
  next.push_back(engine::EffectColor::colorReference(engine::ColorReference(engine::ColorRole::primary)));
  setColors(std::move(next));
}

// The last colour stays. With A, B, C and i = 1 the list becomes A, C: redraw drops the third row
// and row 1 takes C.
void EffectParameterPalette::removeColor(std::size_t i) {
  if (colors().size() <= 1 || i >= colors().size()) return;
  // The row's editor shows the next colour from now on: what it still had to report is gone.
  rows_.at(i).editor->report().cancel();
  std::vector<engine::EffectColor> next = colors();
  next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
  setColors(std::move(next));
}

void EffectParameterPalette::updateColor(std::size_t i, const engine::EffectColor& color) {
  if (i >= colors().size()) return;
  std::vector<engine::EffectColor> next = colors();
  next[i] = color;
  setColors(std::move(next));
}

// A delivered colour may redraw the rows: each round looks at the rows as they then stand.
void EffectParameterPalette::flushReports() {
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].editor->report().flush();
}

// The name follows the owner's parameter too, so a later edit never restores a replaced name.
void EffectParameterPalette::refill() {
  name_->setName(parameter().name());
  redraw();
}

EffectParameterPalette::Row EffectParameterPalette::makeRow(std::size_t i, const engine::EffectColor& color) {
  Row row;
  row.widget = new QWidget;
  row.widget->setMinimumHeight(kRowMinHeight);
  auto* line = new QHBoxLayout(row.widget);
  line->setContentsMargins(0, 0, 0, 0);
  row.editor = new EffectColorEditor(
      engine_, scheme_, color, [this, i](const engine::EffectColor& c) { updateColor(i, c); }, controller_,
      bounds_);
  line->addWidget(row.editor, 1);
  return row;
}

void EffectParameterPalette::redraw() {
  const std::vector<engine::EffectColor>& shown = colors();
  // Rows go later: the tap that removes a colour may come from one of them.
  while (rows_.size() > shown.size()) {
    // The editor outlives this call until the event loop deletes it, so its waiting report is
    // cancelled first.
    rows_.back().editor->report().cancel();
    discard(rows_.back().widget);
    rows_.pop_back();
  }
  for (std::size_t i = rows_.size(); i < shown.size(); ++i) {
    rows_.push_back(makeRow(i, shown[i]));
    layout()->addWidget(rows_.back().widget);
  }
  const bool removable = shown.size() > 1;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    Row& row = rows_[i];
    row.editor->setColor(shown[i]);
    // Growing from one colour to two gives both rows a button. Shrinking back takes row 0's away,
    // and the exchange clears the pointer so a later redraw can make a new one.
    if (removable && !row.remove) {
      row.remove = new AppIconButton(
          {.icon = new AppIcon({.icon = AppIcons::remove}), .onTap = [this, i] { removeColor(i); }});
      row.widget->layout()->addWidget(row.remove);
    } else if (!removable && row.remove) {
      discard(std::exchange(row.remove, nullptr));
    }
  }
}

}  // namespace glowmere
