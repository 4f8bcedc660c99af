#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "kit/navigation/tab_controller.h"

namespace glowmere {

// Keeps a control listening to the controller it was given or, without one, to the enclosing
// default controller; re-resolved when the control is moved in the tree.
class TabControllerBinding {
 public:
  TabControllerBinding(QWidget* owner, std::function<void()> onChanged);
  ~TabControllerBinding();
  TabControllerBinding(const TabControllerBinding&) = delete;
  TabControllerBinding& operator=(const TabControllerBinding&) = delete;

  void setExplicit(TabController* controller);
  // Works the controller out again; switches the listening only when it differs.
  void resolve();
  TabController* controller() const { return bound_; }
  // The bound controller's index, 0 while none is bound.
  int index() const { return bound_ ? bound_->index() : 0; }
  // Whether `event` may have moved the owner under another default controller.
  static bool mayRebind(const QEvent* event);

 private:
  QWidget* owner_;
  std::function<void()> onChanged_;
  QPointer<TabController> explicit_;
  QPointer<TabController> bound_;
  QMetaObject::Connection subscription_;
};

}  // namespace glowmere
