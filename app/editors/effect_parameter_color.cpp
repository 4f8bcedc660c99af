#include "editors/effect_parameter_color.h"

#include <QVBoxLayout>

#include "editors/effect_color_editor.h"
#include "editors/parameter_name_row.h"

namespace glowmere {

EffectParameterColor::EffectParameterColor(engine::EffectColorApi& engine,
                                           const engine::EffectColorScheme& scheme,
                                           const engine::EffectParameter& parameter, OnChanged onChanged,
                                           OnDelete onDelete, ToolPanelController* controller,
                                           QPointer<QWidget> bounds, QWidget* parent)
    : EffectParameterView(parameter, std::move(onChanged), parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  ParameterNameRow::Params name{.name = parameter.name(), .onDelete = std::move(onDelete)};
  if (name.onDelete) {
    name.onName = [this](const QString& text) { edit(this->parameter().copyWithName(text)); };
  }
  name_ = new ParameterNameRow(std::move(name));
  column->addWidget(name_);
  const auto& color = std::get<engine::EffectParameter_Color>(parameter.variant());
  color_ = new EffectColorEditor(
      engine, scheme, color.value,
      [this](const engine::EffectColor& value) {
        edit(engine::EffectParameter::color(this->parameter().name(), value));
      },
      controller, std::move(bounds));
  column->addWidget(color_);
}

void EffectParameterColor::refill() {
  name_->setName(parameter().name());
  color_->setColor(std::get<engine::EffectParameter_Color>(parameter().variant()).value);
}

}  // namespace glowmere
