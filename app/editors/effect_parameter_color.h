#pragma once

#include <QPointer>

#include "bridge/api/effect_color_api.h"
#include "editors/effect_parameter_view.h"

// The editor of a colour parameter: its name row and an effect colour editor.
namespace glowmere {

class EffectColorEditor;
class ToolPanelController;

class EffectParameterColor : public EffectParameterView {
 public:
  EffectParameterColor(engine::EffectColorApi& engine, const engine::EffectColorScheme& scheme,
                       const engine::EffectParameter& parameter, OnChanged onChanged, OnDelete onDelete,
                       ToolPanelController* controller, QPointer<QWidget> bounds, QWidget* parent = nullptr);

  EffectColorEditor* colorEditor() const { return color_; }
  void flushReports() override;

 protected:
  void refill() override;

 private:
  EffectColorEditor* color_ = nullptr;
};

}  // namespace glowmere
