#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <iostream>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app_program/exit_signal_notifier.h"
#include "app_program/prompt_exit.h"
#include "app_version.h"
#include "bridge/bridge_errors.h"
#include "bridge/lumen_lib.h"
#include "executable_signer/running_executable_signer.h"
#include "frame/app.h"
#include "kit/data/extra_licenses.h"
#include "kit/theme/app_material.h"
#include "logging/logger.h"
#include "logging/qt_message_log.h"
#include "logging/setup_logging.h"
#include "update/channel/verna_lift_method_channel.h"
#include "update/client/sha256_cpu_instructions_log.h"
#include "update/io/pending_host_lookups.h"
#ifdef GLOWMERE_UI_SCRIPT
#include "app_program/ui_script_runner.h"
#include "update/controller/update_client_settings.h"
#include "update/controller/verna_lift_controller.h"
#endif
#include "frame/window_manager.h"
#include "update_plugin/verna_lift_runner_plugin.h"

namespace {

const QString kMainLogger = QStringLiteral("glowmere.main");

void logFailure(const QString& message, const std::exception& failure) {
  glowmere::logging::Logger(kMainLogger)
      .log(glowmere::logging::log_levels::kSevere, message,
           glowmere::logging::LogError{QStringLiteral("Exception"),
                                       glowmere::engine::describeFailure(failure), std::nullopt, nullptr});
}

// What runs once the engine library is up; ends with the event loop, the root first.
struct Running {
  std::unique_ptr<glowmere::runner::VernaLiftRunnerPlugin> plugin;
  std::unique_ptr<glowmere::App> app;
  std::unique_ptr<glowmere::WidgetWindowManager> windows;
  glowmere::ExitSignalNotifier exitSignals;
#ifdef GLOWMERE_UI_SCRIPT
  // The script of "--ui-script <file>", run once the root exists, and the release index of
  // "--release-index <address>" after it, checked instead of the configured one.
  QString uiScript;
  std::optional<QUrl> releaseIndex;
#endif

  ~Running() {
    windows.reset();
    app.reset();
    plugin.reset();
  }

  // Every way out goes through the window's close, which the lifecycle holder holds until the
  // engine has shut down; without a window there is nothing to hold.
  void requestExit() {
    if (app && app->isVisible()) {
      app->close();
    } else {
      QCoreApplication::quit();
    }
  }
};

std::unique_ptr<glowmere::runner::VernaLiftRunnerPlugin> registerUpdaterPlugin(Running& running) {
  const QFileInfo executable(QCoreApplication::applicationFilePath());
  glowmere::runner::VernaLiftRunnerConfig config;
  config.version = glowmere::kAppVersion;
  config.buildNumber = glowmere::kAppBuildNumber;
  config.installRoot = executable.absolutePath().toStdString();
  config.executableRelativePath = executable.fileName().toStdString();
  config.helperPath = glowmere::runner::DefaultHelperPath();
  config.callerSigner = std::make_shared<glowmere::RunningExecutableSigner>();
  config.postToRunnerThread = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
  config.requestExit = [&running] { running.requestExit(); };
  auto plugin = std::make_unique<glowmere::runner::VernaLiftRunnerPlugin>(std::move(config));
  plugin->registerWith(glowmere::update::processMethodChannels());
  return plugin;
}

QCoro::Task<void> prepareWindow(glowmere::WindowManager& windows, glowmere::engine::UiApi& ui) {
  try {
    co_await glowmere::onWindowReady(windows, ui);
  } catch (const std::exception& failure) {
    logFailure(QStringLiteral("Preparing the window failed"), failure);
  }
}

// Nothing calls the engine before its library is loaded, checked and wired; the engine's first log
// records already reach the app log. Without a working library the application does not start.
QCoro::Task<void> start(Running& running) {
  glowmere::engine::LumenLib& lumen = glowmere::engine::LumenLib::instance();
  try {
    co_await lumen.init();
  } catch (const std::exception& failure) {
    logFailure(QStringLiteral("The engine library could not be started"), failure);
    std::cerr << glowmere::engine::describeFailure(failure).toStdString() << '\n';
    QCoreApplication::exit(1);
    co_return;
  }
  glowmere::loadExtraLicenses();
  running.plugin = registerUpdaterPlugin(running);
  glowmere::engine::LumenLibApiImpl& engine = lumen.api();
  glowmere::AppOptions options;
#ifdef GLOWMERE_UI_SCRIPT
  if (running.releaseIndex) {
    options.updates.makeController = [index = *running.releaseIndex](
                                         glowmere::update::UpdateRecoveryStore& store) {
      return std::make_unique<glowmere::update::VernaLiftController>(
          index, glowmere::update::builtInReleasePublicKeys(), store, glowmere::update::UpdateInstant::now);
    };
  }
#endif
  running.app = std::make_unique<glowmere::App>(glowmere::AppEngine{engine, engine, engine, engine}, options);
  running.windows = std::make_unique<glowmere::WidgetWindowManager>(*running.app);
  running.windows->waitUntilReadyToShow([&running, &engine] { prepareWindow(*running.windows, engine); });
#ifdef GLOWMERE_UI_SCRIPT
  if (!running.uiScript.isEmpty()) {
    QTimer::singleShot(0, running.app.get(), [&running] {
      glowmere::runUiScript(running.uiScript, *running.app, [&running] { running.requestExit(); });
    });
  }
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything reads them: the application-support folder of the update client hangs on them.
  QCoreApplication::setOrganizationName(QStringLiteral("Brightfold Inc"));
  QCoreApplication::setApplicationName(QStringLiteral("Glowmere"));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(glowmere::kAppVersion));
  // Declared before the application object: its end reads it.
  int status = 0;
  QApplication application(argc, argv);
  // By the end of the application object the engine has shut down and the state is saved; what comes
  // after waits for the network library's host lookups, and one that the resolver never answers would
  // keep a quit application running until the resolver gives up. It is left behind.
  QObject::connect(&application, &QObject::destroyed, [&status] {
    if (glowmere::update::hostLookupPending()) glowmere::endPromptly(status);
  });
  glowmere::logging::setupLogging();
  glowmere::update::logSha256CpuInstructions();
  // What the toolkit and the kit report through the toolkit's messages reaches the app log too.
  const glowmere::logging::QtMessageLog toolkitMessages;
  glowmere::AppMaterial::install(application);
  Running running;
#ifdef GLOWMERE_UI_SCRIPT
  if ((argc == 3 || argc == 5) && QByteArrayView(argv[1]) == "--ui-script") {
    running.uiScript = QString::fromLocal8Bit(argv[2]);
  }
  if (argc == 5 && QByteArrayView(argv[3]) == "--release-index") {
    running.releaseIndex = QUrl(QString::fromLocal8Bit(argv[4]));
  }
#endif
  QObject::connect(&running.exitSignals, &glowmere::ExitSignalNotifier::exitRequested,
                   [&running] { running.requestExit(); });
  // Inside the event loop, so a failed start can end it.
  QTimer::singleShot(0, [&running] { start(running); });
  status = QApplication::exec();
  return status;
}
