/*
 * Decides which tab controller a control follows and calls the control back when the index moves
 * or the choice changes. A controller set explicitly wins; otherwise the search starts at the
 * owner's parent. Owners call resolve() for the events that mayRebind accepts.
 */
#include "kit/navigation/tab_controller_binding.h"

#include <QEvent>

#include "kit/navigation/default_tab_controller.h"
#include "kit/navigation/tab_controller.h"

namespace glowmere {

TabControllerBinding::TabControllerBinding(QWidget* owner, std::function<void()> onChanged)
    : owner_(owner), onChanged_(std::move(onChanged)) {}

TabControllerBinding::~TabControllerBinding() {
  // The connection's context is the owner, whose QObject part outlives a binding held as its
  // member; without this a late signal would call into a destroyed binding.
  QObject::disconnect(subscription_);
}

void TabControllerBinding::setExplicit(TabController* controller) {
  explicit_ = controller;
  resolve();
}

bool TabControllerBinding::mayRebind(const QEvent* event) {
  // ParentChange reaches only the widget that was moved, not its descendants; they look again when
  // they are next shown.
  return event->type() == QEvent::ParentChange || event->type() == QEvent::Show;
}

void TabControllerBinding::resolve() {
  TabController* wanted =
      explicit_ ? explicit_.data() : DefaultTabController::maybeOf(owner_->parentWidget());
  if (wanted == bound_) return;
  QObject::disconnect(subscription_);
  bound_ = wanted;
  if (bound_) {
    subscription_ = QObject::connect(bound_, &TabController::indexChanged, owner_, [this] { onChanged_(); });
  }
  // Called after bound_ is set, and even if both controllers have the same index, so the owner
  // reads the new one.
  onChanged_();
}

}  // namespace glowmere
