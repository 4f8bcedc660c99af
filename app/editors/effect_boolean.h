#pragma once

#include "editors/effect_parameter_view.h"

// The editor of an on/off parameter: its name row and a switch.
namespace glowmere {

class AppToggle;

class EffectBoolean : public EffectParameterView {
 public:
  EffectBoolean(const engine::EffectParameter& parameter, OnChanged onChanged, OnDelete onDelete,
                QWidget* parent = nullptr);

  AppToggle* toggle() const { return toggle_; }

 protected:
  void refill() override;

 private:
  bool value() const;
  void toggled(bool on);

  AppToggle* toggle_ = nullptr;
};

}  // namespace glowmere
