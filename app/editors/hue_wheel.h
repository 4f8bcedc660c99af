#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "editors/color_conversion.h"

// The picker area of the colour pane: hue is the angle (red to the right, turning counter-
// clockwise), saturation the distance from the centre; the wheel is drawn at the colour's value.
// Every step of a press or drag reports a new colour.
namespace glowmere {

class HueWheel : public QWidget {
 public:
  using OnChanged = std::function<void(const HsvColor&)>;

  HueWheel(const HsvColor& color, OnChanged onChanged, QWidget* parent = nullptr);

  void setColor(const HsvColor& color);
  // The colour of the wheel at a point, the value and alpha kept from the current colour.
  HsvColor colorAt(QPointF point) const;
  // Where a hue and saturation sit on the wheel.
  QPointF pointOf(double hue, double saturation) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  double radius() const;
  QPointF centre() const;
  void drawWheel();

  HsvColor color_;
  OnChanged onChanged_;
  QImage wheel_;
  double wheelValue_ = -1;
};

}  // namespace glowmere
