#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "bridge/api/effect_color.h"
#include "bridge/api/effect_color_api.h"
#include "editors/delayed_report.h"

// The one-row editor of an effect colour: a drop-down of the scheme's roles ("Custom" for a plain
// colour) marked with the current colour, and a pencil opening the colour pane of a plain colour
// or the modifications pane of a role reference. Role and colour changes are reported 200 ms after
// the last one; a modification pick at once.
namespace glowmere {

class ToolPanelBuilder;
class ToolPanelController;
template <typename T>
class AppDropDown;

class EffectColorEditor : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(const engine::EffectColor&)>;
  static constexpr std::chrono::milliseconds kReportDelay{200};
  static constexpr engine::RgbColor kCustomGrey{158, 158, 158};

  EffectColorEditor(engine::EffectColorApi& engine, engine::EffectColorScheme scheme,
                    const engine::EffectColor& color, OnChanged onChanged, ToolPanelController* controller,
                    QPointer<QWidget> bounds, QWidget* parent = nullptr,
                    std::unique_ptr<DebounceTimer> timer = std::make_unique<QtDebounceTimer>());
  ~EffectColorEditor() override;

  // The owner's colour; a different one from the last given replaces the edited one.
  void setColor(const engine::EffectColor& color);
  const engine::EffectColor& color() const { return color_; }
  DelayedReport<engine::EffectColor>& report() { return report_; }

  AppDropDown<engine::ColorRole>* roles() const { return roles_; }
  ToolPanelBuilder* paneBuilder() const { return builder_; }

 private:
  // Whether the pane is the modifications pane (a reference to a role other than custom).
  bool editsReference() const;
  engine::ColorRole selectedRole() const;
  QColor shownColor() const;
  void onRoleChanged(engine::ColorRole role);
  void onColorChanged(const QColor& color);
  void onReferenceChanged(const engine::ColorReference& reference);
  void redraw();
  void rebuildPane();

  engine::EffectColorApi& engine_;
  engine::EffectColorScheme scheme_;
  engine::EffectColor given_;
  engine::EffectColor color_;
  OnChanged onChanged_;
  ToolPanelController* controller_;
  QPointer<QWidget> bounds_;
  DelayedReport<engine::EffectColor> report_;
  AppDropDown<engine::ColorRole>* roles_ = nullptr;
  ToolPanelBuilder* builder_ = nullptr;
  bool builderForReference_ = false;
  QPointer<QWidget> paneContent_;
};

}  // namespace glowmere
