#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "bridge/api/transform.h"
#include "editors/plot_padding.h"

namespace glowmere {

// A handle of the filter editor in plot coordinates (t across, value up, 0 to 1).
struct ControlPoint {
  QPointF point;
  bool selected = false;

  bool operator==(const ControlPoint&) const = default;
};

enum class ControlBarOrientation { horizontal, vertical };

// A level handle of the filter editor across the whole plot.
struct ControlBar {
  double value = 0;
  bool selected = false;
  ControlBarOrientation orientation = ControlBarOrientation::horizontal;
  QColor color = Qt::transparent;
  QColor selectedColor;

  bool operator==(const ControlBar&) const = default;
};

// What a CurvePainter draws besides the curve, and how.
struct CurvePainterOptions {
  std::optional<QString> xAxisLabel = std::nullopt;
  std::optional<QString> yAxisLabel = std::nullopt;
  std::optional<QStringList> xAxisTickLabels = std::nullopt;
  bool sparkline = false;
  bool drawAnchors = true;
  std::optional<int> selectedAnchor = std::nullopt;
  std::optional<engine::Sample> newAnchor = std::nullopt;
  std::vector<ControlPoint> controlPoints = {};
  std::vector<ControlBar> controlBars = {};

  bool operator==(const CurvePainterOptions&) const = default;
};

// One curve of a layer transform in the unit plot: ticks, border and labels, the sampled curve
// with a shaded area under it, the keys as anchors, the place of a new key and the filter
// editor's handles. Paints on any QPainter.
class CurvePainter {
 public:
  using Options = CurvePainterOptions;

  static constexpr QRgb kTickColor = 0xFF3A3A3A;
  static constexpr QRgb kBorderColor = 0xFF707070;
  static constexpr QRgb kLabelColor = 0xFFBDBDBD;
  static constexpr QRgb kAccentColor = 0xFFFFFF00;

  CurvePainter(QColor color, engine::Curve curve, QColor fillColor, PlotPadding padding,
               std::vector<engine::Sample> samples, Options options = {});

  void paint(QPainter& painter, QSizeF size) const;
  // Whether any input differs from the previous painter's.
  bool shouldRepaint(const CurvePainter& old) const;

  const engine::Curve& curve() const { return curve_; }
  const std::vector<engine::Sample>& samples() const { return samples_; }
  const Options& options() const { return options_; }

 private:
  void paintAxes(QPainter& painter, QSizeF size) const;
  void paintCurve(QPainter& painter, QSizeF size) const;
  void paintControlPoints(QPainter& painter, QSizeF size) const;
  void paintControlBars(QPainter& painter, QSizeF size) const;
  void paintAnchors(QPainter& painter, QSizeF size) const;
  void paintNewAnchor(QPainter& painter, QSizeF size) const;

  QColor color_;
  engine::Curve curve_;
  QColor fillColor_;
  PlotPadding padding_;
  std::vector<engine::Sample> samples_;
  Options options_;
};

}  // namespace glowmere
