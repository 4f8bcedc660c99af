/*
 * Paints a knob's dial as two stroked arcs along the same circle: the full track first, then over
 * it the part that the normalized value covers, in a left-to-right gradient. themed() fills the
 * colours from the application's palette.
 */
#include "kit/widgets/knob_painter.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "kit/theme/app_material.h"

namespace glowmere {

namespace {

constexpr double kStartDegrees = 135;
constexpr double kSweepDegrees = 270;

}  // namespace

KnobPainter KnobPainter::themed(double normalized) {
  const QPalette palette = AppMaterial::themeData().palette;
  const QColor primary = palette.color(QPalette::Highlight);
  return {normalized, palette.color(QPalette::Base), primary,
          QColor::fromHslF(primary.hslHueF(), primary.hslSaturationF(), 0.5)};
}

void KnobPainter::paint(QPainter& painter, const QRectF& box) const {
  // A stroke lies half on each side of its path, so the arc is drawn 1.5 inside the box to keep
  // its outer edge from being cut off.
  const double inset = kStrokeWidth / 2;
  const QRectF arcBox = box.adjusted(inset, inset, -inset, -inset);
  painter.setRenderHint(QPainter::Antialiasing);
  // Qt counts angles counter-clockwise from 3 o'clock: the lower-left start is at -135 degrees.
  const auto arc = [&](double sweep) {
    QPainterPath path;
    path.arcMoveTo(arcBox, -kStartDegrees);
    path.arcTo(arcBox, -kStartDegrees, -sweep);
    return path;
  };
  QPen track(trackColor, kStrokeWidth, Qt::SolidLine, Qt::FlatCap);
  painter.strokePath(arc(kSweepDegrees), track);
  if (normalized <= 0) return;
  QLinearGradient gradient(arcBox.left(), 0, arcBox.right(), 0);
  gradient.setColorAt(0, gradientStart);
  gradient.setColorAt(1, gradientEnd);
  // A value of 0.5 sweeps 135 degrees and ends at 12 o'clock.
  painter.strokePath(arc(normalized * kSweepDegrees),
                     QPen(QBrush(gradient), kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
}

}  // namespace glowmere
