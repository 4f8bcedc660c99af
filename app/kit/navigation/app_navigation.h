#pragma once

#include <QWidget>

#include "kit/navigation/app_navigation_state.h"

namespace glowmere {

// The holder of the guard, placed once above the window's whole navigator.
class AppNavigation : public QWidget {
  Q_OBJECT

 public:
  explicit AppNavigation(QWidget* child, QWidget* parent = nullptr);

  // The state of the nearest holder at or above `widget`; throws std::logic_error without one.
  static AppNavigationState& of(const QWidget* widget);

  AppNavigationState& state() { return state_; }

 private:
  AppNavigationState state_;
};

}  // namespace glowmere
