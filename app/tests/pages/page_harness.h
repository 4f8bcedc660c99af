#pragma once

#include <qcoro/qcorotask.h>

#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "bridge/api/app_events.h"
#include "bridge/api/app_events_api.h"
#include "kit/data/app_events_relay.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/navigation/app_navigation.h"

namespace glowmere::testing {

// A page mounted as the app frame holds it, in a window of its own: the catalogue in a chosen
// language, the lifecycle holder (with an engine shutdown that completes at once), the navigation
// guard's holder, and the app-event relay fed by the engine under test.
// The harness plays the open editor's unsaved-changes guard and records every app event.
class PageHarness {
 public:
  // How the guard answers: let the navigation go on, keep the page where it is, or no answer.
  enum class GuardAnswer { yes, no, none };

  PageHarness(engine::AppEventsApi& engine, const QLocale& locale);
  ~PageHarness();
  PageHarness(const PageHarness&) = delete;
  PageHarness& operator=(const PageHarness&) = delete;

  // Wraps the page, shows the window and waits until it is on screen.
  void mount(QWidget* page);

  QWidget* window() const { return scope_; }
  // Asks the window to close, as its title bar's close button does.
  void closeWindow();
  AppNavigationState& navigation();
  AppEventsState& events();
  void switchLocale(const QLocale& locale);

  // Sets the guard; every question is counted, and `whileAsked` runs before the answer.
  void setGuard(GuardAnswer answer, std::function<QCoro::Task<>()> whileAsked = {});
  void clearGuard();
  int guardCalls() const { return guardCalls_; }

  const std::vector<engine::AppEvent>& appEvents() const { return appEvents_; }
  int sceneChangedEvents() const;
  // Forgets the guard's count and the events seen so far.
  void resetCounts();

 private:
  QCoro::Task<std::optional<bool>> askGuard();

  engine::AppEventsApi& engine_;
  QLocale locale_;
  AppLocalizationsScope* scope_ = nullptr;
  AppNavigation* navigation_ = nullptr;
  AppEvents* events_ = nullptr;
  AppEventsState::Subscription recording_;
  GuardAnswer answer_ = GuardAnswer::yes;
  std::function<QCoro::Task<>()> whileAsked_;
  int guardCalls_ = 0;
  std::vector<engine::AppEvent> appEvents_;
};

}  // namespace glowmere::testing
