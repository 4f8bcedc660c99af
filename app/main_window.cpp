#include "main_window.h"

namespace glowmere {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Glowmere"));
}

}  // namespace glowmere
