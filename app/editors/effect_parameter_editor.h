#pragma once

#include <QPointer>
#include <QWidget>

#include "bridge/api/effect_color_api.h"
#include "editors/effect_parameter_view.h"

// One effect parameter in the editor of its kind: definition mode (editable name and bounds, a
// remove button) when a delete callback is given, value mode otherwise.
namespace glowmere {

class ToolPanelController;

class EffectParameterEditor : public QWidget {
 public:
  struct Params {
    engine::EffectColorScheme scheme;
    engine::EffectParameter parameter;
    EffectParameterView::OnChanged onChanged{};
    ToolPanelController* controller = nullptr;
    // The area colour panes stay inside.
    QPointer<QWidget> bounds{};
    EffectParameterView::OnDelete onDelete{};
  };

  EffectParameterEditor(engine::EffectColorApi& engine, Params params, QWidget* parent = nullptr);

  // The owner's parameter: an editor of another kind replaces the shown one.
  void setParameter(const engine::EffectParameter& parameter);
  // Another colour scheme: a colour or palette view shows its references in it, after its waiting
  // colour edits are delivered; other views do not show the scheme.
  void setScheme(const engine::EffectColorScheme& scheme);
  EffectParameterView* view() const { return view_; }

 private:
  void build();

  engine::EffectColorApi& engine_;
  Params params_;
  EffectParameterView* view_ = nullptr;
};

}  // namespace glowmere
