#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace glowmere {

class OutsideListener;

// The knob's arithmetic: a vertical drag of 20 pixels moves the value by coarseStep of the range,
// or by fineStep with Shift held; a change of mode re-anchors the drag so the value never jumps.
class KnobModel {
 public:
  static constexpr double kDragDistance = 20;

  KnobModel(double value, double min, double max, double coarseStep, double fineStep);

  double value() const { return value_; }
  double min() const { return min_; }
  double max() const { return max_; }
  // Where the value lies in the range, 0 to 1; 0 for an empty range.
  double normalized() const;

  void pointerDown(double y);
  // The new value when the move changed it, none otherwise.
  std::optional<double> pointerMove(double y, bool shift);
  // Takes `value` again only when the range differs from the current one.
  void setRange(double value, double min, double max);
  void setSteps(double coarseStep, double fineStep);

 private:
  void anchor(double y);

  double value_;
  double min_;
  double max_;
  double coarseStep_;
  double fineStep_;
  double originY_ = 0;
  double originValue_ = 0;
  bool fine_ = false;
};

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

// A 20 x 20 rotary control with an optional caption above and the formatted value below,
// turned by dragging up or down. Reports every new value through onChanged, nothing else.
class AppKnob : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    double value = 0;
    double min = 0;
    double max = 1;
    std::function<void(double)> onChanged;
    double coarseStep = 0.1;
    double fineStep = 0.01;
    std::optional<QString> caption{};
    std::function<QString(double)> formatValue;
  };

  static constexpr int kDialSize = 20;

  explicit AppKnob(Params params, QWidget* parent = nullptr);

  // As a rebuild by the parent: a different range takes the given value again.
  void setParams(Params params);
  double value() const { return model_.value(); }
  QWidget* dial() const { return dial_; }
  const KnobPainter& painter() const { return painter_; }

 private:
  void refresh();

  Params params_;
  KnobModel model_;
  KnobPainter painter_;
  QWidget* dial_;
  QLabel* caption_ = nullptr;
  QLabel* valueText_;
};

}  // namespace glowmere
