#pragma once

#include <QWidget>

namespace glowmere {

// The scope of an application menu. The application never installs one.
class InheritedAppMenu : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
};

class AppMenu {
 public:
  AppMenu() = delete;

  // The nearest application menu above `widget`: none, as the application installs none. The
  // editing pages ask for it when they set up their menu callbacks.
  static InheritedAppMenu* of(const QWidget* widget);
};

}  // namespace glowmere
