#pragma once

#include <QMainWindow>

#include "data/app_lifecycle.h"

namespace glowmere {

// The application's one top-level window. Its content sits inside the app lifecycle holder, so
// however the application ends it waits for `shutdown`, the engine's shutdown by default.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(AppLifecycleState::Shutdown shutdown = AppLifecycleState::engineShutdown(),
                      QWidget* parent = nullptr);
};

}  // namespace glowmere
