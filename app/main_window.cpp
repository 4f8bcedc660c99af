/*
 * Builds the window by wrapping an empty widget in the app lifecycle holder.
 */
#include "main_window.h"

namespace glowmere {

MainWindow::MainWindow(AppLifecycleState::Shutdown shutdown, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Glowmere"));
  setCentralWidget(new AppLifecycle(new QWidget, std::move(shutdown)));
}

}  // namespace glowmere
