#pragma once

#include <qcoro/qcorotask.h>

#include <QLocale>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "bridge/api/initialize_api.h"
#include "bridge/api/onboarding.h"
#include "bridge/api/onboarding_api.h"
#include "bridge/api/ui.h"
#include "bridge/api/ui_api.h"
#include "bridge/lumen_lib_api.h"
#include "frame/onboarding_overlay.h"
#include "kit/code_editor/code_editor_debounce.h"
#include "kit/data/app_lifecycle.h"
#include "update/ui/app_updates.h"

class QStackedLayout;

namespace glowmere {

class AppLocalizationsScope;
class Home;

// The engine as the root calls it: its start and stop, the stored window size and tutorial state,
// and every module the holders and pages call.
struct AppEngine {
  engine::InitializeApi& initialize;
  engine::UiApi& ui;
  engine::OnboardingApi& onboarding;
  engine::LumenLibApi& modules;
};

// What the root takes from its surroundings; tests give their own.
struct AppOptions {
  // The one-shot timers of the window-size write and the tutorial's poll.
  OnboardingEngine::TimerFactory timers = [] { return std::make_unique<QtDebounceTimer>(); };
  update::AppUpdatesOptions updates{};
  // The system's language; English stands in for any other than English and French.
  QLocale systemLocale = QLocale::system();
  // How long the way out waits for the engine's shutdown.
  std::chrono::milliseconds exitLimit = AppLifecycleState::kDefaultLimit;
};

// The application's root widget and window. It starts the engine and shows a progress ring until
// the engine is ready, then the application: the home inside the chain of app-wide holders
// (lifecycle, updates, navigation guard, signal history, app events, engine status box). A failed
// engine start shows the engine's message instead of the ring. The window size is written back
// through the engine half a second after the last resize; the tutorial's state is read once and
// stored on every change. Going away starts the engine's shutdown without waiting for it.
class App : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kResizeDelay{500};

  // `engine` must outlive the root.
  explicit App(AppEngine engine, AppOptions options = {}, QWidget* parent = nullptr);
  ~App() override;

  bool engineReady() const { return engineReady_; }
  const std::optional<engine::UIConfig>& rememberedSize() const { return rememberedSize_; }
  const std::optional<engine::OnboardingState>& onboardingState() const { return onboardingState_; }
  // The language the application shows: the system's, followed when it changes.
  const QLocale& locale() const { return locale_; }

  // The ring while the engine starts; the failure view once its start failed; none otherwise.
  QWidget* progressRing() const;
  QWidget* startFailure() const { return startFailure_; }
  // The home page, once the engine is ready.
  Home* home() const { return home_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static QCoro::Task<> readWindowSize(QPointer<App> self);
  static QCoro::Task<> readOnboardingState(QPointer<App> self);
  static QCoro::Task<> initializeEngine(QPointer<App> self);
  static QCoro::Task<> writeWindowSize(QPointer<App> self, QSize size);

  void rebuild();
  void saveWindowSize(QSize size);
  void saveOnboardingStage(const QString& name);
  void dismissOnboarding();
  void storeOnboardingState(engine::OnboardingState state);
  QWidget* buildApplication();
  QWidget* wrapInHolders(QWidget* navigator);
  void showStartFailure(const QString& message);

  AppEngine engine_;
  AppOptions options_;
  QLocale locale_;

  bool engineReady_ = false;
  std::optional<engine::UIConfig> rememberedSize_;
  std::optional<engine::OnboardingState> onboardingState_;
  std::unique_ptr<DebounceTimer> resizeTimer_;

  QStackedLayout* stack_;
  QWidget* ring_;
  QWidget* startFailure_ = nullptr;
  Home* home_ = nullptr;
  AppLocalizationsScope* scope_ = nullptr;
};

}  // namespace glowmere
