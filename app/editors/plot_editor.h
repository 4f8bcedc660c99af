#pragma once

#include <QPointF>
#include <QWidget>

#include "editors/curve_view.h"
#include "editors/filter_background.h"
#include "editors/plot_padding.h"
#include "editors/signal_history.h"

namespace glowmere {

// What the curve and filter editors share: the live equaliser background under a curve view, the
// mapping of pointer positions into the unit plot, and the pointer gestures (hover, tap, drag).
class PlotEditor : public QWidget {
  Q_OBJECT

 public:
  // Hits in the unit plot are closer than this, measured as the straight-line distance.
  static constexpr double kHitTolerance = 0.03;
  // How far a pressed pointer moves before a drag starts, in logical pixels.
  static constexpr double kDragSlop = 2;

  const FilterBackground& background() const { return *background_; }
  const CurveView& view() const { return *view_; }
  void setBinding(const engine::Binding& binding) { background_->setBinding(binding); }

 protected:
  // Throws std::logic_error when there is no SignalHistory at or above `parent`.
  PlotEditor(const engine::Binding& binding, PlotPadding padding, QWidget* parent);

  PlotPadding padding() const { return padding_; }
  CurveView& curveView() { return *view_; }
  // A pointer position as (t, value) of the unit plot, in the widget's current size.
  QPointF toPlot(QPointF position) const;

  virtual void hover(QPointF plot) = 0;
  virtual void tap() {}
  virtual void dragStart() = 0;
  virtual void dragMove(QPointF plot) = 0;
  virtual void dragEnd() = 0;

  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PlotPadding padding_;
  FilterBackground* background_;
  CurveView* view_;
  std::optional<QPointF> pressedAt_;
  bool dragging_ = false;
};

}  // namespace glowmere
