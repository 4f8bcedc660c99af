#include "app_program/ui_script_runner.h"

#include <dlfcn.h>
#include <link.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <iostream>
#include <optional>
#include <string>

#include "app_program/ui_script_wait.h"
#include "app_program/ui_script_window_actions.h"
#include "frame/app.h"
#include "frame/home.h"
#include "pages/about/version_information.h"
#include "update/controller/verna_lift_controller.h"
#include "update/core/update_error.h"
#include "update/ui/app_updates.h"

namespace glowmere {

namespace {

// Generous: the end-to-end tests run on a machine busy with builds.
constexpr int kActionLimitMs = 900000;

void report(const QString& line) {
  std::cout << line.toStdString() << std::endl;
}

// The GL driver keeps allocations of its own until the display connection closes, and the display
// library then unloads it before the sanitizer looks for leaks at exit: its records would be
// reported against a module no longer known, out of reach of the suppressions that name the driver.
// Every module loaded so far stays loaded until the process ends.
void keepLoadedModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

// The update holder's state around the home; null without a home.
update::AppUpdatesState* updatesOf(const QPointer<App>& root) {
  return root && root->home() != nullptr ? update::AppUpdates::of(root->home()) : nullptr;
}

// The update controller of the holder around the home; null until it exists.
update::VernaLiftController* currentController(const QPointer<App>& root) {
  update::AppUpdatesState* state = updatesOf(root);
  return state != nullptr ? state->controller() : nullptr;
}

// The update controller, once it exists.
update::VernaLiftController* awaitController(const QPointer<App>& root) {
  update::VernaLiftController* controller = nullptr;
  const bool found =
      waitUntil([&] { return (controller = currentController(root)) != nullptr; }, kActionLimitMs);
  return found ? controller : nullptr;
}

// The failure text the update dialog shows when the updater's last operation failed.
void reportFailureText(const update::VernaLiftController& controller) {
  if (const auto* failed = std::get_if<update::UpdateFailed>(&controller.state())) {
    report(QStringLiteral("error ") + update::describeUpdateError(failed->error));
  }
}

// "Restart now" as the update dialog runs it, not awaited: once the helper holds the stage,
// the updater plugin asks the application to exit, so the modules are kept loaded before that exit
// can come. A failure ends the application.
QCoro::Task<void> install(update::VernaLiftController& controller, std::function<void()> requestExit) {
  keepLoadedModules();
  bool done = true;
  try {
    co_await controller.restartApp();
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    done = false;
  }
  if (!done) {
    reportFailureText(controller);
  }
  report(QStringLiteral("install") + (done ? QStringLiteral(" ok") : QStringLiteral(" failed")));
  if (!done) {
    requestExit();
  }
}

}  // namespace

void runUiScript(const QString& scriptFile, App& app, std::function<void()> requestExit) {
  QFile file(scriptFile);
  if (!file.open(QIODevice::ReadOnly)) {
    report(QStringLiteral("script failed"));
    requestExit();
    return;
  }
  // A module first loaded after the last action (the GL driver, at a view's first frame while the
  // window closes) stays loaded as well.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, keepLoadedModules);
  const QStringList actions = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QPointer<App> root(&app);
  for (const QString& action : actions) {
    bool done = false;
    if (action == QStringLiteral("await-home")) {
      done = waitUntil([&] { return root && root->home() != nullptr && root->home()->isVisible(); },
                       kActionLimitMs);
    } else if (action == QStringLiteral("print-version")) {
      report(QStringLiteral("version ") + VersionInformation::versionString());
      continue;
    } else if (action == QStringLiteral("await-startup")) {
      // The updater's start: a pending install resolved, then the quiet check.
      update::VernaLiftController* controller = awaitController(root);
      done = controller != nullptr && finish(controller->startup(), kActionLimitMs);
    } else if (action == QStringLiteral("check")) {
      // The manual check of About's button, and the offer it leads to.
      update::AppUpdatesState* state = updatesOf(root);
      update::VernaLiftController* controller = awaitController(root);
      if (state != nullptr && controller != nullptr) {
        // The quiet check at start ends first: a check beside it would replace the candidate of a
        // download started in between, and that download would end without a stage.
        done = finish(controller->startup(), kActionLimitMs) &&
               finish(state->checkForUpdates(), kActionLimitMs) &&
               std::holds_alternative<update::UpdateAvailable>(controller->state());
        if (done) {
          report(QStringLiteral("available ") +
                 std::get<update::UpdateAvailable>(controller->state()).descriptor.version);
        }
      }
    } else if (action == QStringLiteral("download")) {
      // The dialog's download, to the state that offers "Restart now".
      update::VernaLiftController* controller = awaitController(root);
      if (controller != nullptr) {
        done = finish(controller->downloadUpdate(), kActionLimitMs) &&
               std::holds_alternative<update::UpdateReadyToInstall>(controller->state());
      }
    } else if (action == QStringLiteral("install")) {
      update::VernaLiftController* controller = awaitController(root);
      if (controller != nullptr) {
        install(*controller, requestExit);
        return;
      }
    } else if (action == QStringLiteral("await-input")) {
      // Blocks until the driver writes a line or closes the input: the driver acts in between.
      std::string line;
      std::getline(std::cin, line);
      done = true;
    } else if (action == QStringLiteral("quit")) {
      done = true;
    } else if (const std::optional<bool> windowAction = runWindowAction(action, app)) {
      done = *windowAction;
    }
    // The application quit during the action: the script ends with it.
    if (uiScriptInterrupted()) return;
    if (update::VernaLiftController* controller = done ? nullptr : currentController(root)) {
      reportFailureText(*controller);
    }
    report(action + (done ? QStringLiteral(" ok") : QStringLiteral(" failed")));
    if (!done || action == QStringLiteral("quit")) {
      keepLoadedModules();
      requestExit();
      return;
    }
  }
}

}  // namespace glowmere
