/*
 * Paints a curve plot in layers: axes and labels, the curve with its fill, control points and
 * bars, key circles, and the marker for a new key. The axes are laid out directly in the painted
 * area, padding included. Everything after them is computed over the full size and squeezed into
 * the plot by a painter transform set in between, so the order of the steps in paint matters.
 */
#include "editors/curve_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>

namespace glowmere {

namespace {

constexpr double kAnchorRadius = 5;
constexpr double kStroke = 2;

QFont labelFont(int pixelSize) {
  QFont font;
  font.setPixelSize(pixelSize);
  return font;
}

// Draws `text` with its top-left corner at `topLeft`, laid out on one line.
void drawText(QPainter& painter, const QFont& font, QPointF topLeft, const QString& text) {
  painter.setFont(font);
  // The box is measured to fit the text exactly, and TextDontClip keeps glyphs that reach beyond
  // it whole.
  const QFontMetricsF metrics(font);
  painter.drawText(QRectF(topLeft, QSizeF(metrics.horizontalAdvance(text), metrics.height())),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

QSizeF textSize(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  return {metrics.horizontalAdvance(text), metrics.height()};
}

// A point of the unit plot in the full painted area, the space of the plot transform.
QPointF scaled(double t, double value, QSizeF size) {
  // Painter y grows downwards, so the value is flipped: in an area of 200 by 100, t = 0.25 and
  // value = 0.75 give (50, 25).
  return {t * size.width(), size.height() - value * size.height()};
}

QPen strokePen(const QColor& colour) {
  // The pen is not cosmetic, so its width shrinks with the plot transform. The flat cap ends a
  // line exactly at its end point.
  QPen pen(colour, kStroke);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

}  // namespace

CurvePainter::CurvePainter(QColor color, engine::Curve curve, QColor fillColor, PlotPadding padding,
                           std::vector<engine::Sample> samples, Options options)
    : color_(color),
      curve_(std::move(curve)),
      fillColor_(fillColor),
      padding_(padding),
      samples_(std::move(samples)),
      options_(std::move(options)) {}

bool CurvePainter::shouldRepaint(const CurvePainter& old) const {
  return color_ != old.color_ || !(curve_ == old.curve_) || fillColor_ != old.fillColor_ ||
         !(padding_ == old.padding_) || samples_ != old.samples_ || !(options_ == old.options_);
}

void CurvePainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  // Must come before the transform below, because the axes add the padding themselves.
  if (!options_.sparkline) paintAxes(painter, size);
  const double plotWidth = size.width() - padding_.left - padding_.right;
  const double plotHeight = size.height() - padding_.top - padding_.bottom;
  // Handles and the curve are drawn in the full area, scaled into the plot.
  painter.translate(padding_.left, padding_.top);
  // Points are scaled first and then shifted. With a width of 200, left padding 40 and right
  // padding 10, the factor is 150 / 200 = 0.75, so x = 100 lands at 40 + 75 = 115. Both sides of
  // size are divisors and must not be zero.
  painter.scale(plotWidth / size.width(), plotHeight / size.height());
  painter.setRenderHint(QPainter::Antialiasing, true);
  // paintCurve relies on at least one sample. Until there is one, the keys can still appear, but
  // no line does.
  if (!samples_.empty()) paintCurve(painter, size);
  if (!options_.controlPoints.empty()) paintControlPoints(painter, size);
  if (!options_.controlBars.empty()) paintControlBars(painter, size);
  // A sparkline has no key circles, though a new anchor is still drawn if one is set.
  if (options_.drawAnchors && !options_.sparkline && !curve_.field0().empty()) paintAnchors(painter, size);
  if (options_.drawAnchors && options_.newAnchor) paintNewAnchor(painter, size);
  painter.restore();
}

void CurvePainter::paintAxes(QPainter& painter, QSizeF size) const {
  const double plotWidth = size.width() - padding_.left - padding_.right;
  const double plotHeight = size.height() - padding_.top - padding_.bottom;
  const double plotBottom = padding_.top + plotHeight;
  auto xOf = [&](double t) { return padding_.left + t * plotWidth; };
  auto yOf = [&](double value) { return padding_.top + (1 - value) * plotHeight; };

  // Grid lines are horizontal or vertical and stay sharp without antialiasing; it is switched back
  // on for the text.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Width 0 makes a cosmetic pen, one pixel wide under any transform.
  painter.setPen(QPen(QColor(kTickColor), 0));
  // The steps are summed as reals, as the tick numbers are.
  for (double t = 0; t <= 1; t += 0.1)
    painter.drawLine(QPointF(xOf(t), padding_.top), QPointF(xOf(t), plotBottom));
  for (double v = 0; v <= 1; v += 0.2) {
    painter.drawLine(QPointF(padding_.left, yOf(v)), QPointF(padding_.left + plotWidth, yOf(v)));
  }
  painter.setPen(QPen(QColor(kBorderColor), 0));
  painter.drawRect(QRectF(padding_.left, padding_.top, plotWidth, plotHeight));

  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QColor(kLabelColor));
  const QFont tickFont = labelFont(10);
  const QFont axisFont = labelFont(14);
  if (options_.xAxisLabel) {
    // Centred on the whole width rather than on the plot, with its lower edge a quarter of the
    // bottom padding above the area's edge.
    const QSizeF label = textSize(axisFont, *options_.xAxisLabel);
    drawText(painter, axisFont,
             {(size.width() - label.width()) / 2, size.height() - padding_.bottom / 4 - label.height()},
             *options_.xAxisLabel);
  }
  auto drawTick = [&](double t, const QString& text) {
    // Each number is centred under its grid line, one unit below the plot.
    const QSizeF label = textSize(tickFont, text);
    drawText(painter, tickFont, {xOf(t) - label.width() / 2, plotBottom + 1}, text);
  };
  if (options_.xAxisTickLabels) {
    const QStringList& texts = *options_.xAxisTickLabels;
    // Given texts are spread evenly from edge to edge: five leave four gaps and stand at 0, 0.25,
    // 0.5, 0.75 and 1. The minimum of 1 avoids a division by zero for a single text, which stands
    // at 0.
    const qsizetype gaps = std::max<qsizetype>(texts.size() - 1, 1);
    for (qsizetype i = 0; i < texts.size(); ++i) drawTick(static_cast<double>(i) / gaps, texts[i]);
  } else {
    // Ten additions of 0.1 give slightly less than 1, so the last step still passes the test and
    // prints as 1.0, making eleven numbers.
    for (double t = 0; t <= 1; t += 0.1) drawTick(t, QString::number(t, 'f', 1));
  }
  if (options_.yAxisLabel) {
    const QSizeF label = textSize(axisFont, *options_.yAxisLabel);
    // The turn is for this label only: its text runs upwards from the shifted origin, and restore
    // sets the tick numbers upright again.
    painter.save();
    painter.translate(padding_.left / 6, (size.height() + label.width() / 2) / 2);
    painter.rotate(-90);
    drawText(painter, axisFont, {0, 0}, *options_.yAxisLabel);
    painter.restore();
  }
  for (double v = 0; v <= 1; v += 0.2) {
    const QString text = QString::number(v, 'f', 1);
    const QSizeF label = textSize(tickFont, text);
    // Right-aligned, so numbers end one unit left of the plot and are centred on their grid lines.
    drawText(painter, tickFont, {padding_.left - 1 - label.width(), yOf(v) - label.height() / 2}, text);
  }
}

void CurvePainter::paintCurve(QPainter& painter, QSizeF size) const {
  std::vector<QPointF> points;
  // Two extra places for the end keys, which are joined to the samples so that the line reaches
  // both ends even where the samples stop short.
  points.reserve(samples_.size() + 2);
  const std::vector<engine::Key>& keys = curve_.field0();
  if (!keys.empty()) points.push_back(scaled(keys.front().t, keys.front().value, size));
  for (const engine::Sample& sample : samples_) points.push_back(scaled(sample.t, sample.value, size));
  if (!keys.empty()) points.push_back(scaled(keys.back().t, keys.back().value, size));

  QPainterPath line;
  line.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
  painter.setPen(strokePen(Qt::white));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);

  // The area starts below the line's stroke and right of the plot's left edge.
  QPainterPath area;
  area.moveTo(std::max(points.front().x(), 2.0), points.front().y());
  for (std::size_t i = 1; i < points.size(); ++i)
    area.lineTo(std::max(points[i].x(), 2.0), points[i].y() + 2);
  // From the last point the outline drops to the bottom and runs back left, closing the shape
  // under the curve.
  area.lineTo(std::max(points.back().x(), 2.0), size.height());
  area.lineTo(2, size.height());
  area.closeSubpath();
  // The fade spans the full height rather than the curve's own, so the fill under a low curve is
  // fainter from its top down.
  QLinearGradient gradient(QPointF(0, 0), QPointF(0, size.height()));
  QColor top = fillColor_;
  top.setAlphaF(0.4f);
  QColor bottom = fillColor_;
  bottom.setAlphaF(0);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawPath(area);
}

void CurvePainter::paintControlPoints(QPainter& painter, QSizeF size) const {
  // A selected point is drawn in a lighter shade of the same hue: lightness 0.5 becomes 0.7, and
  // 0.9 stops at 1.
  QColor selected = color_.toHsl();
  selected.setHslF(selected.hslHueF(), selected.hslSaturationF(),
                   std::min(selected.lightnessF() + 0.2f, 1.0f), selected.alphaF());
  painter.setBrush(Qt::NoBrush);
  for (const ControlPoint& point : options_.controlPoints) {
    painter.setPen(strokePen(point.selected ? selected.toRgb() : color_));
    painter.drawEllipse(scaled(point.point.x(), point.point.y(), size), kAnchorRadius, kAnchorRadius);
  }
}

void CurvePainter::paintControlBars(QPainter& painter, QSizeF size) const {
  for (const ControlBar& bar : options_.controlBars) {
    painter.setPen(strokePen(bar.selected ? bar.selectedColor : bar.color));
    // A bar is a level line across the whole plot: value 0 lies on the bottom edge and 1 on the
    // top edge.
    const double y = size.height() - bar.value * size.height();
    painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
  }
}

void CurvePainter::paintAnchors(QPainter& painter, QSizeF size) const {
  painter.setBrush(Qt::NoBrush);
  const std::vector<engine::Key>& keys = curve_.field0();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Without a selected anchor the test fails for every key and all circles are white.
    const bool selected = options_.selectedAnchor && static_cast<std::size_t>(*options_.selectedAnchor) == i;
    painter.setPen(strokePen(selected ? QColor(kAccentColor) : QColor(Qt::white)));
    painter.drawEllipse(scaled(keys[i].t, keys[i].value, size), kAnchorRadius, kAnchorRadius);
  }
}

void CurvePainter::paintNewAnchor(QPainter& painter, QSizeF size) const {
  // Reads newAnchor without a check; paint calls this only when it is set.
  const QPointF centre = scaled(options_.newAnchor->t, options_.newAnchor->value, size);
  painter.setPen(strokePen(QColor(kAccentColor)));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, kAnchorRadius, kAnchorRadius);
  // The plus sign sits 10 to the left of and 10 below the circle's centre, with arms 5 long, so it
  // stays clear of the circle of radius 5.
  const QPointF cross = centre + QPointF(-10, 10);
  painter.drawLine(cross - QPointF(5, 0), cross + QPointF(5, 0));
  painter.drawLine(cross - QPointF(0, 5), cross + QPointF(0, 5));
}

}  // namespace glowmere
