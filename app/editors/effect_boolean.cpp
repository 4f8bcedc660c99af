/*
 * Shows a boolean parameter as a switch below its name row. A flip is turned into a new parameter
 * and passed to edit, after which refill sets the switch again from parameter().
 */
#include "editors/effect_boolean.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "editors/parameter_name_row.h"
#include "kit/widgets/app_toggle.h"

namespace glowmere {

namespace {

constexpr int kSwitchAreaWidth = 123;

}  // namespace

EffectBoolean::EffectBoolean(const engine::EffectParameter& parameter, OnChanged onChanged, OnDelete onDelete,
                             QWidget* parent)
    : EffectParameterView(parameter, std::move(onChanged), parent) {
  QVBoxLayout* column = nameColumn(std::move(onDelete));
  auto* area = new QWidget;
  area->setFixedWidth(kSwitchAreaWidth);
  auto* areaRow = new QHBoxLayout(area);
  areaRow->setContentsMargins(0, 0, 0, 0);
  toggle_ = new AppToggle({.value = value(), .onChanged = [this](bool on) { toggled(on); }});
  areaRow->addWidget(toggle_);
  areaRow->addStretch(1);
  column->addWidget(area, 0, Qt::AlignLeft);
}

bool EffectBoolean::value() const {
  // get_if yields null for a parameter of another kind, which then reads as off instead of
  // throwing.
  const auto* boolean = std::get_if<engine::EffectParameter_Boolean>(&parameter().variant());
  return boolean && boolean->value;
}

void EffectBoolean::refill() {
  nameRow()->setName(parameter().name());
  toggle_->setParams({.value = value(), .onChanged = [this](bool on) { toggled(on); }});
}

void EffectBoolean::toggled(bool on) {
  edit(engine::EffectParameter::boolean(parameter().name(), on));
  // The switch takes its state from parameter() after the edit, not from the flip itself, so the
  // two cannot drift apart.
  refill();
}

}  // namespace glowmere
