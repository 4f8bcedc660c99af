#pragma once

#include <QWidget>

#include <functional>

#include "editors/color_conversion.h"

// The value (lightness) of an HSV colour, from black on the left to the full colour on the right;
// every step of a press or drag reports a new colour.
namespace glowmere {

class LightnessSlider : public QWidget {
 public:
  using OnChanged = std::function<void(const HsvColor&)>;

  LightnessSlider(const HsvColor& color, OnChanged onChanged, QWidget* parent = nullptr);

  void setColor(const HsvColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void pick(double x);

  HsvColor color_;
  OnChanged onChanged_;
};

}  // namespace glowmere
