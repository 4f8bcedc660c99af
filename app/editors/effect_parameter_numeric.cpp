/*
 * Edits a float or integer parameter with a slider and a value label, plus Min and Max fields when
 * a delete callback is given. A slider move, or a bound field losing focus, builds a new parameter
 * through ParameterBounds, passes it to edit and then redraws from parameter(). refill
 * additionally rewrites the name and the bound fields.
 */
#include "editors/effect_parameter_numeric.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <stdexcept>
#include <variant>

#include "editors/parameter_bounds.h"
#include "editors/parameter_name_row.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_slider.h"
#include "kit/widgets/app_text_box.h"

namespace glowmere {

namespace {

constexpr int kNumericGap = 8;

// Runs on the argument of the base constructor, so a parameter of another kind throws before the
// base or a child widget is built.
const engine::EffectParameter& numeric(const engine::EffectParameter& parameter) {
  if (!std::holds_alternative<engine::EffectParameter_Float>(parameter.variant()) &&
      !std::holds_alternative<engine::EffectParameter_Integer>(parameter.variant())) {
    throw std::invalid_argument(("Unsupported parameter type: " + parameter.toString()).toStdString());
  }
  return parameter;
}

AppSlider::Params sliderRange(const engine::EffectParameter& parameter) {
  if (const auto* real = std::get_if<engine::EffectParameter_Float>(&parameter.variant())) {
    return {.value = real->value, .min = real->min, .max = real->max};
  }
  // The slider works in doubles, so an integer's value and bounds are converted. std::get throws
  // if the parameter is neither kind.
  const auto& integer = std::get<engine::EffectParameter_Integer>(parameter.variant());
  return {.value = static_cast<double>(integer.value),
          .min = static_cast<double>(integer.min),
          .max = static_cast<double>(integer.max)};
}

AppTextBox* boundField(QObject* filter) {
  auto* field = new AppTextBox({});
  field->setFixedWidth(EffectParameterNumeric::kBoundFieldWidth);
  // The filter goes on the inner field, the object eventFilter compares `watched` with.
  field->field()->installEventFilter(filter);
  return field;
}

}  // namespace

EffectParameterNumeric::EffectParameterNumeric(const engine::EffectParameter& parameter, OnChanged onChanged,
                                               OnDelete onDelete, QWidget* parent)
    : EffectParameterView(numeric(parameter), std::move(onChanged), parent) {
  // Must be read before the next line moves onDelete away, as a moved-from std::function no longer
  // tells whether it was set.
  const bool editable = static_cast<bool>(onDelete);
  QVBoxLayout* column = nameColumn(std::move(onDelete));

  if (editable) {
    auto* bounds = new QHBoxLayout;
    bounds->setSpacing(kNumericGap);
    // The bound fields are created only in this branch, which is why refill and eventFilter test
    // them first.
    min_ = boundField(this);
    max_ = boundField(this);
    bounds->addWidget(new AppLabel({.text = QStringLiteral("Min")}));
    bounds->addWidget(min_);
    bounds->addWidget(new AppLabel({.text = QStringLiteral("Max")}));
    bounds->addWidget(max_);
    bounds->addStretch(1);
    column->addLayout(bounds);
  }

  auto* values = new QHBoxLayout;
  values->setSpacing(kNumericGap);
  slider_ = new AppSlider({});
  value_ = new AppLabel({});
  values->addWidget(slider_, 1);
  values->addWidget(value_);
  values->addStretch(1);
  column->addLayout(values);
  // The slider and label were created empty and refill uses them unchecked, so it has to come
  // last.
  refill();
}

// The fields follow the owner's parameter too, so a later loss of focus never re-applies a bound
// the owner has since replaced (an undo).
void EffectParameterNumeric::refill() {
  nameRow()->setName(parameter().name());
  if (min_) min_->setText(ParameterBounds::minText(parameter()));
  if (max_) max_->setText(ParameterBounds::maxText(parameter()));
  redraw();
}

// Leaves the name and the bound fields alone, so a slider move does not overwrite text being typed
// there.
void EffectParameterNumeric::redraw() {
  AppSlider::Params range = sliderRange(parameter());
  range.onChanged = [this](double position) { setValue(position); };
  slider_->setParams(std::move(range));
  value_->setParams({.text = ParameterBounds::valueText(parameter())});
}

bool EffectParameterNumeric::eventFilter(QObject* watched, QEvent* event) {
  // Bounds are applied on loss of focus, not per keystroke: typing 15 does not set a bound of 1 on
  // the way.
  if (event->type() == QEvent::FocusOut) {
    if (min_ && watched == min_->field()) setMin(min_->text());
    if (max_ && watched == max_->field()) setMax(max_->text());
  }
  return EffectParameterView::eventFilter(watched, event);
}

void EffectParameterNumeric::setMin(const QString& text) {
  std::optional<engine::EffectParameter> next = ParameterBounds::withMin(parameter(), text);
  // No result leaves both the parameter and the typed text as they are.
  if (!next) return;
  edit(*next);
  // Rewritten from the parameter after the edit, so the field shows the bound as held rather than
  // as typed; redraw then gives the slider the new range.
  min_->setText(ParameterBounds::minText(parameter()));
  redraw();
}

void EffectParameterNumeric::setMax(const QString& text) {
  std::optional<engine::EffectParameter> next = ParameterBounds::withMax(parameter(), text);
  if (!next) return;
  edit(*next);
  max_->setText(ParameterBounds::maxText(parameter()));
  redraw();
}

void EffectParameterNumeric::setValue(double position) {
  edit(ParameterBounds::withSliderValue(parameter(), position));
  // Sets the slider and label from the parameter, not from the raw position, so both show the
  // value as held.
  redraw();
}

}  // namespace glowmere
