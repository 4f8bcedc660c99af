#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

#include "editors/color_conversion.h"

// The content of a colour pane: the hue wheel, the lightness slider, and a row of the colour's box
// and hex field. Every change is reported at once.
namespace glowmere {

class ColorBox;
class HexColorField;
class HueWheel;
class LightnessSlider;

class ColorPanel : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(const QColor&)>;

  ColorPanel(const QColor& color, OnChanged onChanged, QWidget* parent = nullptr);

  // The owner's colour; a different one from the last given replaces the edited colour.
  void setColor(const QColor& color);
  const HsvColor& hsvColor() const { return hsvColor_; }
  HueWheel* wheel() const { return wheel_; }
  LightnessSlider* slider() const { return slider_; }
  HexColorField* hexField() const { return hexField_; }

 private:
  void onColorChanged(const HsvColor& color);
  void refresh();

  QColor given_;
  HsvColor hsvColor_;
  OnChanged onChanged_;
  HueWheel* wheel_;
  LightnessSlider* slider_;
  ColorBox* box_;
  HexColorField* hexField_;
};

}  // namespace glowmere
