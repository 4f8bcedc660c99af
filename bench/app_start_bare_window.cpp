// The peer of the application's start: a bare Qt Widgets program showing one window. Prints the
// wall-clock time of the window's first paint (nanoseconds since the epoch) and exits; with
// --memory it prints instead the resident memory in KiB two seconds after that paint.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <iostream>

#include "resident_memory.h"

namespace {

class Window : public QWidget {
 public:
  bool memory = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::black);
    if (reported_) return;
    reported_ = true;
    if (memory) {
      QTimer::singleShot(2000, qApp, [] {
        std::cout << residentKib() << std::endl;
        QCoreApplication::exit(0);
      });
      return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::cout << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << std::endl;
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  Window window;
  window.memory = QCoreApplication::arguments().contains(QStringLiteral("--memory"));
  window.resize(900, 600);
  window.show();
  return QApplication::exec();
}
