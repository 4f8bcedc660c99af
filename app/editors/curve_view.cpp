/*
 * Keeps the latest painter and hands it the widget's size on each paint event.
 */
#include "editors/curve_view.h"

namespace glowmere {

CurveView::CurveView(QWidget* parent) : QWidget(parent) {}

void CurveView::setPainter(CurvePainter painter) {
  // The comparison needs the old painter, so it comes before emplace destroys it.
  const bool repaint = !painter_ || painter.shouldRepaint(*painter_);
  painter_.emplace(std::move(painter));
  if (repaint) update();
}

void CurveView::paintEvent(QPaintEvent*) {
  if (!painter_) return;
  QPainter painter(this);
  painter_->paint(painter, QSizeF(size()));
}

}  // namespace glowmere
