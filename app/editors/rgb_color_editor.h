#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "bridge/api/effect_color.h"
#include "editors/delayed_report.h"

// The compact editor of an engine colour: a hex field and a swatch that opens the "Color" pane.
// Edits show at once and are reported 200 ms after the last one.
namespace glowmere {

class ColorBox;
class ColorPanel;
class HexColorField;
class ToolPanelBuilder;
class ToolPanelController;

class RgbColorEditor : public QWidget {
 public:
  using OnChanged = std::function<void(const engine::RgbColor&)>;
  static constexpr std::chrono::milliseconds kReportDelay{200};

  RgbColorEditor(const engine::RgbColor& color, OnChanged onChanged, ToolPanelController& controller,
                 QPointer<QWidget> bounds, QWidget* parent = nullptr,
                 std::unique_ptr<DebounceTimer> timer = std::make_unique<QtDebounceTimer>());

  // The owner's colour; a different one from the last given replaces the edited one, and a
  // pending report will carry it.
  void setColor(const engine::RgbColor& color);
  const engine::RgbColor& color() const { return color_; }
  DelayedReport<engine::RgbColor>& report() { return report_; }

  HexColorField* hexField() const { return hexField_; }
  ToolPanelBuilder* paneBuilder() const { return builder_; }
  // The pane's content while the pane exists.
  ColorPanel* panel() const { return panel_; }

 private:
  void onColorChanged(const QColor& color);
  void refresh();

  engine::RgbColor given_;
  engine::RgbColor color_;
  DelayedReport<engine::RgbColor> report_;
  HexColorField* hexField_;
  ToolPanelBuilder* builder_;
  ColorBox* trigger_ = nullptr;
  QPointer<ColorPanel> panel_;
};

}  // namespace glowmere
