#include "frame/step_control_follower.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

namespace glowmere {

namespace {

// Room around the control inside each scroll area, so that it does not touch the area's edge.
constexpr int kViewMargin = 8;

}  // namespace

StepControlFollower::StepControlFollower(QWidget* overlay, std::function<void()> onMoved)
    : overlay_(overlay), onMoved_(std::move(onMoved)) {}

StepControlFollower::~StepControlFollower() {
  if (name_) QCoreApplication::instance()->removeEventFilter(this);
}

// The application's events are watched only while a name is followed: a finished tutorial costs
// nothing.
void StepControlFollower::follow(std::optional<QString> name) {
  if (name == name_) return;
  if (name && !name_) QCoreApplication::instance()->installEventFilter(this);
  if (!name && name_) QCoreApplication::instance()->removeEventFilter(this);
  name_ = std::move(name);
  last_ = nullptr;
  schedule();
}

QWidget* StepControlFollower::control() const {
  const QWidget* host = overlay_->parentWidget();
  if (!name_ || host == nullptr) return nullptr;
  for (QWidget* candidate : host->findChildren<QWidget*>(*name_)) {
    if (candidate->isVisible() && !overlay_->isAncestorOf(candidate)) return candidate;
  }
  return nullptr;
}

void StepControlFollower::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scheduled_ = false;
        bringIntoView();
        onMoved_();
      },
      Qt::QueuedConnection);
}

void StepControlFollower::bringIntoView() {
  QWidget* control = this->control();
  last_ = control;
  if (control == nullptr) return;
  for (QWidget* above = control->parentWidget(); above != nullptr; above = above->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(above))
      area->ensureWidgetVisible(control, kViewMargin, kViewMargin);
  }
}

// Only what may move the control: the control of the name being shown, the control or a widget
// around it shown or resized, and the control moved by its page's layout. A user scrolling the page
// moves only the widgets around the control, which are not followed for that.
bool StepControlFollower::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move) return false;
  const QWidget* host = overlay_->parentWidget();
  if (!name_ || host == nullptr || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget == overlay_ || overlay_->isAncestorOf(widget)) return false;
  if (type == QEvent::Move) {
    if (widget == last_) schedule();
    return false;
  }
  const bool named = widget->objectName() == *name_ && host->isAncestorOf(widget);
  const bool around = last_ && (widget == last_ || widget->isAncestorOf(last_));
  if (named || around) schedule();
  return false;
}

}  // namespace glowmere
