/*
 * Puts a colour editor below the name row of a colour parameter. Colours reported by the editor
 * are wrapped with the parameter's name and passed to edit, while refill carries the held
 * parameter's colour back to the editor.
 */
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
  QVBoxLayout* column = nameColumn(std::move(onDelete));
  // std::get throws for a parameter of another kind, so the caller must choose this view by the
  // variant.
  const auto& color = std::get<engine::EffectParameter_Color>(parameter.variant());
  color_ = new EffectColorEditor(
      engine, scheme, color.value,
      [this](const engine::EffectColor& value) {
        // `this->` selects the accessor, hidden here by the constructor argument, so the name is
        // the one current when the edit arrives.
        edit(engine::EffectParameter::color(this->parameter().name(), value));
      },
      controller, std::move(bounds));
  column->addWidget(color_);
}

void EffectParameterColor::flushReports() {
  // Needed before this view is replaced, because destroying the delayed report drops a waiting
  // edit.
  color_->report().flush();
}

void EffectParameterColor::refill() {
  nameRow()->setName(parameter().name());
  color_->setColor(std::get<engine::EffectParameter_Color>(parameter().variant()).value);
}

}  // namespace glowmere
