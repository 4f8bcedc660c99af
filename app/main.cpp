#include <QApplication>
#include <QTimer>

#include <exception>
#include <iostream>

#include <qcoro/qcorotask.h>

#include "data/extra_licenses.h"
#include "data/logging/logger.h"
#include "data/logging/qt_message_log.h"
#include "data/logging/setup_logging.h"
#include "main_window.h"
#include "src/lumen/bridge_errors.h"
#include "src/lumen/lumen_lib.h"

namespace {

// Nothing calls the engine before its library is loaded, checked and wired; the engine's first log
// records already reach the app log. Without a working library the application does not start.
QCoro::Task<void> start(glowmere::MainWindow& window) {
  try {
    co_await glowmere::engine::LumenLib::instance().init();
  } catch (const std::exception& failure) {
    const QString text = glowmere::engine::describeFailure(failure);
    glowmere::logging::Logger(QStringLiteral("glowmere.main"))
        .log(glowmere::logging::log_levels::kSevere,
             QStringLiteral("The engine library could not be started"),
             glowmere::logging::LogError{QStringLiteral("Exception"), text, std::nullopt, nullptr});
    std::cerr << text.toStdString() << '\n';
    QCoreApplication::exit(1);
    co_return;
  }
  window.show();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  glowmere::logging::setupLogging();
  // What the toolkit and the kit report through the toolkit's messages reaches the app log too.
  const glowmere::logging::QtMessageLog toolkitMessages;
  glowmere::loadExtraLicenses();
  glowmere::MainWindow window;
  // Inside the event loop, so a failed start can end it.
  QTimer::singleShot(0, &window, [&window] { start(window); });
  return QApplication::exec();
}
