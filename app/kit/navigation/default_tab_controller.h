#pragma once

#include <QWidget>

#include "kit/navigation/tab_controller.h"

namespace glowmere {

// Provides a tab controller to the tab bars and views below it that are given none.
class DefaultTabController : public QWidget {
  Q_OBJECT

 public:
  DefaultTabController(int length, QWidget* child, QWidget* parent = nullptr);

  // The controller of the nearest provider at or above `widget`, none without one.
  static TabController* maybeOf(const QWidget* widget);
  TabController* controller() const { return controller_; }

 private:
  TabController* controller_;
};

}  // namespace glowmere
