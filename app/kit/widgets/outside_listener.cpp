#include "kit/widgets/outside_listener.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace glowmere {

OutsideListener::OutsideListener(Params params, QWidget* child, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) {
    layout->addWidget(child);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  // The application's filter sees each event before its receiver does, so nothing inside can
  // hide an event from the listener, and the listener never consumes one.
  qApp->installEventFilter(this);
}

OutsideListener::~OutsideListener() {
  qApp->removeEventFilter(this);
}

bool OutsideListener::isInside(const QObject* object) const {
  const auto* widget = qobject_cast<const QWidget*>(object);
  return widget && (widget == this || isAncestorOf(widget));
}

bool OutsideListener::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
    return false;
  }
  // An event that nobody accepts is offered to the parents again; only its first delivery
  // counts: the press to the widget under the pointer, the rest of the drag to that widget.
  if (type == QEvent::MouseButtonPress) {
    if (tracking_ || !isInside(watched)) return false;
    tracking_ = true;
    grabber_ = watched;
  } else if (!tracking_ || watched != grabber_) {
    return false;
  }
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  last_ = {mouse->globalPosition(), mouse->modifiers()};
  if (type == QEvent::MouseButtonPress) {
    params_.onPointerDown(last_);
  } else if (type == QEvent::MouseMove) {
    params_.onPointerMove(last_);
  } else if (mouse->buttons() == Qt::NoButton) {
    tracking_ = false;
    grabber_ = nullptr;
    params_.onPointerUp(last_);
  }
  return false;
}

void OutsideListener::hideEvent(QHideEvent* event) {
  if (tracking_) {
    tracking_ = false;
    grabber_ = nullptr;
    params_.onPointerCancel(last_);
  }
  QWidget::hideEvent(event);
}

}  // namespace glowmere
