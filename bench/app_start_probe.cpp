// The application's start as the entry routine runs it, up to the first paint of the home with the
// engine ready: prints the wall-clock time of that paint (nanoseconds since the epoch) and exits.
// The comparison script times it from exec. Options, after the paint:
//   --acknowledge-notes  marks the running release's notes as seen, as the notes' OK does, so the
//                        starts after it are normal ones (no notes dialog);
//   --memory             prints instead the resident memory in KiB once the home has run for
//                        two seconds (the status box's signal graph drawn).
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>

#include <qcoro/qcorotask.h>

#include "bridge/bridge_errors.h"
#include "bridge/lumen_lib.h"
#include "frame/app.h"
#include "frame/home.h"
#include "frame/window_manager.h"
#include "kit/data/extra_licenses.h"
#include "kit/theme/app_material.h"
#include "resident_memory.h"

namespace {

// Reports the first paint inside the home and hands over to `painted`.
class FirstPaint : public QObject {
 public:
  std::function<QWidget*()> home;
  std::function<void()> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !reported_ && inHome(watched)) {
      reported_ = true;
      painted();
    }
    return QObject::eventFilter(watched, event);
  }

  bool inHome(QObject* watched) const {
    QWidget* shown = home ? home() : nullptr;
    auto* widget = qobject_cast<QWidget*>(watched);
    return shown && widget && (widget == shown || shown->isAncestorOf(widget));
  }

 private:
  bool reported_ = false;
};

struct Probe {
  bool acknowledgeNotes = false;
  bool memory = false;
  std::unique_ptr<glowmere::App> app;
  std::unique_ptr<glowmere::WidgetWindowManager> windows;
  FirstPaint firstPaint;
};

QCoro::Task<void> afterFirstPaint(Probe& probe, glowmere::engine::LumenLibApiImpl& engine) {
  if (probe.acknowledgeNotes) co_await engine.qxrootApiAppReleasesAcknowledgeRelease();
  QCoreApplication::exit(0);
}

QCoro::Task<void> start(Probe& probe) {
  glowmere::engine::LumenLib& lumen = glowmere::engine::LumenLib::instance();
  try {
    co_await lumen.init();
  } catch (const std::exception& failure) {
    std::cerr << glowmere::engine::describeFailure(failure).toStdString() << '\n';
    QCoreApplication::exit(1);
    co_return;
  }
  glowmere::loadExtraLicenses();
  glowmere::engine::LumenLibApiImpl& engine = lumen.api();
  probe.app = std::make_unique<glowmere::App>(glowmere::AppEngine{engine, engine, engine, engine});
  glowmere::App* app = probe.app.get();
  probe.firstPaint.home = [app]() -> QWidget* { return app->home(); };
  // Called in the paint's event, before anything else runs.
  probe.firstPaint.painted = [&probe, &engine] {
    if (!probe.memory) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::cout << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << std::endl;
      QTimer::singleShot(0, qApp, [&probe, &engine] { afterFirstPaint(probe, engine); });
      return;
    }
    QTimer::singleShot(2000, qApp, [&probe, &engine] {
      std::cout << residentKib() << std::endl;
      afterFirstPaint(probe, engine);
    });
  };
  qApp->installEventFilter(&probe.firstPaint);
  probe.windows = std::make_unique<glowmere::WidgetWindowManager>(*app);
  probe.windows->waitUntilReadyToShow([&probe, &engine]() -> void {
    [](Probe& running, glowmere::engine::LumenLibApiImpl& ui) -> QCoro::Task<void> {
      try {
        co_await glowmere::onWindowReady(*running.windows, ui);
      } catch (const std::exception& failure) {
        std::cerr << glowmere::engine::describeFailure(failure).toStdString() << '\n';
      }
    }(probe, engine);
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setOrganizationName(QStringLiteral("Brightfold Inc"));
  QCoreApplication::setApplicationName(QStringLiteral("Glowmere"));
  QApplication application(argc, argv);
  glowmere::AppMaterial::install(application);
  Probe probe;
  const QStringList options = QCoreApplication::arguments().mid(1);
  probe.acknowledgeNotes = options.contains(QStringLiteral("--acknowledge-notes"));
  probe.memory = options.contains(QStringLiteral("--memory"));
  QTimer::singleShot(0, [&probe] { start(probe); });
  const int result = QApplication::exec();
  probe.windows.reset();
  probe.app.reset();
  return result;
}
