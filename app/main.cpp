#include <QApplication>

#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  glowmere::MainWindow window;
  window.show();
  return QApplication::exec();
}
