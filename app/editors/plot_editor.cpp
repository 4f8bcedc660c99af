/*
 * Stacks a filter background and a curve view over the whole widget and turns mouse events into
 * hover, tap and drag calls. A left press only stores its position; moving at least kDragSlop away
 * makes it a drag, and a release before that is a tap.
 */
#include "editors/plot_editor.h"

#include <QMouseEvent>

#include <stdexcept>

namespace glowmere {

namespace {

SignalHistoryState* plotHistory(const QWidget* parent) {
  SignalHistoryState* history = SignalHistory::of(parent);
  // The history must be reachable from the parent when the editor is built.
  if (!history) throw std::logic_error("No SignalHistory found above this widget.");
  return history;
}

}  // namespace

PlotEditor::PlotEditor(const engine::Binding& binding, PlotPadding padding, QWidget* parent)
    : QWidget(parent),
      padding_(padding),
      background_(new FilterBackground(plotHistory(parent), binding, this, padding)),
      view_(new CurveView(this)) {
  // Without tracking, Qt sends moves only while a button is held, and hover would miss a free
  // pointer.
  setMouseTracking(true);
  // The pointer belongs to the editor, over both layers.
  background_->setAttribute(Qt::WA_TransparentForMouseEvents);
  view_->setAttribute(Qt::WA_TransparentForMouseEvents);
  view_->raise();
}

QPointF PlotEditor::toPlot(QPointF position) const {
  const double plotWidth = width() - padding_.left - padding_.right;
  const double plotHeight = height() - padding_.top - padding_.bottom;
  // The plot's bottom left is (0, 0) and its top right (1, 1). With height 120 and paddings of 10,
  // y = 10 gives 100 / 100 = 1. Positions in the padding fall outside 0 to 1.
  return {(position.x() - padding_.left) / plotWidth,
          (height() - padding_.bottom - position.y()) / plotHeight};
}

void PlotEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !pressedAt_) {
    hover(toPlot(event->position()));
    return;
  }
  if (!dragging_ && (event->position() - *pressedAt_).manhattanLength() >= kDragSlop) {
    dragging_ = true;
    dragStart();
  }
  // The move that starts a drag is also its first step.
  if (dragging_) dragMove(toPlot(event->position()));
}

void PlotEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->position();
  dragging_ = false;
}

void PlotEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  pressedAt_.reset();
  if (dragging_) {
    // Cleared before the call, so dragEnd runs with the gesture already over.
    dragging_ = false;
    dragEnd();
  } else {
    tap();
  }
}

void PlotEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
  view_->setGeometry(rect());
}

}  // namespace glowmere
