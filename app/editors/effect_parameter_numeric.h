#pragma once

#include "editors/effect_parameter_view.h"

// The editor of a real or integer parameter: its name row, in definition mode the Min and Max
// fields (read when they lose the focus), and a slider with the value beside it.
namespace glowmere {

class AppLabel;
class AppSlider;
class AppTextBox;

class EffectParameterNumeric : public EffectParameterView {
 public:
  static constexpr int kBoundFieldWidth = 50;

  // Throws std::invalid_argument "Unsupported parameter type: <parameter>" for any other kind.
  EffectParameterNumeric(const engine::EffectParameter& parameter, OnChanged onChanged, OnDelete onDelete,
                         QWidget* parent = nullptr);

  // Definition mode only; none otherwise.
  AppTextBox* minField() const { return min_; }
  AppTextBox* maxField() const { return max_; }
  AppSlider* slider() const { return slider_; }
  AppLabel* valueDisplay() const { return value_; }

 protected:
  void refill() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setMin(const QString& text);
  void setMax(const QString& text);
  void setValue(double position);
  void redraw();

  AppTextBox* min_ = nullptr;
  AppTextBox* max_ = nullptr;
  AppSlider* slider_ = nullptr;
  AppLabel* value_ = nullptr;
};

}  // namespace glowmere
