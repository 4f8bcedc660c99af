#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace glowmere {

// Draws the dial: a 270-degree track from the lower left, clockwise, and the value arc over it.
struct KnobPainter {
  double normalized = 0;
  QColor trackColor;
  QColor gradientStart;
  QColor gradientEnd;

  static constexpr double kStrokeWidth = 3;
  // The colours the application's theme gives.
  static KnobPainter themed(double normalized);

  void paint(QPainter& painter, const QRectF& box) const;
  bool operator==(const KnobPainter&) const = default;
};

}  // namespace glowmere
