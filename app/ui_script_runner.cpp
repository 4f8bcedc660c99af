#include "ui_script_runner.h"

#include <dlfcn.h>
#include <link.h>

#include <QFile>
#include <QPointer>
#include <QTest>

#include <iostream>

#include "app.h"
#include "home.h"
#include "pages/about/version_information.h"

namespace glowmere {

namespace {

// Generous: the end-to-end tests run on a machine busy with builds.
constexpr int kActionLimitMs = 120000;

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

}  // namespace

void runUiScript(const QString& scriptFile, App& app, std::function<void()> requestExit) {
  QFile file(scriptFile);
  if (!file.open(QIODevice::ReadOnly)) {
    report(QStringLiteral("script failed"));
    requestExit();
    return;
  }
  const QStringList actions = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QPointer<App> root(&app);
  for (const QString& action : actions) {
    bool done = false;
    if (action == QStringLiteral("await-home")) {
      done = QTest::qWaitFor([&] { return root && root->home() != nullptr && root->home()->isVisible(); },
                             kActionLimitMs);
    } else if (action == QStringLiteral("print-version")) {
      report(QStringLiteral("version ") + VersionInformation::versionString());
      continue;
    } else if (action == QStringLiteral("quit")) {
      keepLoadedModules();
      done = true;
    }
    report(action + (done ? QStringLiteral(" ok") : QStringLiteral(" failed")));
    if (!done || action == QStringLiteral("quit")) {
      requestExit();
      return;
    }
  }
}

}  // namespace glowmere
