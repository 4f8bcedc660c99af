/*
 * Builds the root widget and drives the start of the application. The constructor shows a progress
 * ring and launches three independent coroutines: two read the stored window size and tutorial
 * state, the third starts the engine and then swaps the ring for the application or for a failure
 * view. They may finish in any order, so results are kept in members and rebuild() passes them on.
 * Each coroutine holds the App through a QPointer and tests it before using it again after a
 * co_await, because the widget may be gone by then.
 */
#include "frame/app.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>

#include "bridge/bridge_errors.h"
#include "bridge/lumen_stream.h"
#include "editors/signal_history.h"
#include "frame/home.h"
#include "frame/status_widget.h"
#include "kit/data/app_events_relay.h"
#include "kit/l10n/app_localizations.h"
#include "kit/l10n/app_localizations_scope.h"
#include "kit/navigation/app_navigation.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_label.h"
#include "kit/widgets/app_progress_ring.h"
#include "logging/logger.h"
#include "pages/common/unawaited_task.h"
#include "update/ui/app_update_dialog_listener.h"
#include "update/ui/release_notes_wrapper.h"

namespace glowmere {

namespace {

const QString kLogger = QStringLiteral("glowmere.app");

void warn(const QString& message) {
  logging::Logger(kLogger).log(logging::log_levels::kWarning, message);
}

// A system language without translations falls back to the first supported locale.
QLocale applicationLocale(const QLocale& system) {
  return AppLocalizationsDelegate::isSupported(system) ? system
                                                       : AppLocalizationsDelegate::supportedLocales().first();
}

AppEventSource appEventSource(engine::AppEventsApi& events) {
  // `events` is captured by reference and has to outlive the source.
  return [&events](std::function<void(engine::AppEvent)> onEvent,
                   std::function<void(std::exception_ptr)> onError) {
    // Shared, so that every copy of the returned function cancels the same subscription.
    auto subscription =
        std::make_shared<engine::StreamSubscription>(events.qxrootApiAppEventsCreateAppEventStream().listen(
            kLogger, std::move(onEvent), std::move(onError)));
    return std::function<void()>([subscription] { subscription->cancel(); });
  };
}

}  // namespace

App::App(AppEngine engine, AppOptions options, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      options_(std::move(options)),
      locale_(applicationLocale(options_.systemLocale)),
      resizeTimer_(options_.timers()),
      stack_(new QStackedLayout(this)) {
  setWindowTitle(QStringLiteral("Glowmere"));
  // The ring and the failure view stand outside the holders' surface: they take the theme here.
  AppMaterial::apply(*this);
  auto* ringHolder = new QWidget;
  auto* ringLayout = new QVBoxLayout(ringHolder);
  ringLayout->addWidget(new AppProgressRing, 0, Qt::AlignCenter);
  ring_ = ringHolder;
  stack_->addWidget(ring_);
  // QCoro tasks start at once and run until they first suspend, so the stack and the ring have to
  // exist before these calls.
  readWindowSize(this);
  readOnboardingState(this);
  initializeEngine(this);
}

App::~App() {
  // The orderly way out (the exit request) waited for the shutdown already; this one only starts it.
  runUnawaited(engine_.initialize.qxrootApiInitializeShutdownEngine(), kLogger,
               QStringLiteral("shutdownEngine"));
}

QWidget* App::progressRing() const {
  // The ring stays in the stack after the start; only being the current page tells that it is
  // showing.
  return stack_->currentWidget() == ring_ ? ring_ : nullptr;
}

QCoro::Task<> App::readWindowSize(QPointer<App> self) {
  engine::UiApi& ui = self->engine_.ui;
  try {
    engine::UIConfig stored = co_await ui.qxrootApiUiUiConfigRead();
    if (!self) co_return;
    self->rememberedSize_ = stored;
    self->rebuild();
  } catch (const std::exception& failure) {
    warn(QStringLiteral("Reading the stored window size failed: ") + engine::describeFailure(failure));
  }
}

QCoro::Task<> App::readOnboardingState(QPointer<App> self) {
  engine::OnboardingApi& onboarding = self->engine_.onboarding;
  try {
    engine::OnboardingState stored = co_await onboarding.qxrootApiOnboardingReadOnboardingState();
    if (!self) co_return;
    self->onboardingState_ = std::move(stored);
    self->rebuild();
  } catch (const std::exception& failure) {
    warn(QStringLiteral("Reading the tutorial state failed: ") + engine::describeFailure(failure));
  }
}

QCoro::Task<> App::initializeEngine(QPointer<App> self) {
  engine::InitializeApi& initialize = self->engine_.initialize;
  try {
    co_await initialize.qxrootApiInitializeInitializeEngine();
  } catch (const std::exception& failure) {
    const QString message = engine::describeFailure(failure);
    logging::Logger(kLogger).log(
        logging::log_levels::kSevere, QStringLiteral("The engine could not be started"),
        logging::LogError{QStringLiteral("EngineException"), message, std::nullopt, nullptr});
    // With the App gone the failure is still logged, but there is nothing left to show it in.
    if (self) self->showStartFailure(message);
    co_return;
  }
  if (!self) co_return;
  self->engineReady_ = true;
  QWidget* application = self->buildApplication();
  self->stack_->addWidget(application);
  self->stack_->setCurrentWidget(application);
  self->rebuild();
}

void App::rebuild() {
  // Before the engine is ready there is no home page; a state read by then waits in
  // onboardingState_ until buildApplication passes it to the constructor.
  if (home_) {
    // No value for the first argument means the state is not known yet, which differs from false,
    // read but not dismissed.
    home_->setStoredState(onboardingState_ ? std::optional(onboardingState_->dismissed) : std::nullopt,
                          onboardingState_ ? onboardingState_->step : std::nullopt);
  }
  // Resizes that came before the stored size was read were ignored, so the current size is
  // compared again here.
  saveWindowSize(size());
}

void App::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  saveWindowSize(event->size());
}

void App::saveWindowSize(QSize size) {
  // Without the stored size there is nothing to compare with, and an early resize must not
  // overwrite it. If the read failed, no size is saved in this run.
  if (!rememberedSize_) return;
  if (!window()->isVisible()) return;
  if (size.width() == rememberedSize_->windowWidth() && size.height() == rememberedSize_->windowHeight())
    return;
  // The size is captured by value: the write stores the size of the call that started the timer.
  resizeTimer_->start(kResizeDelay, [this, size] { writeWindowSize(this, size); });
}

QCoro::Task<> App::writeWindowSize(QPointer<App> self, QSize size) {
  if (!self->rememberedSize_) co_return;
  // Kept to notice a competing write. Say 800 x 600 is remembered and writes of 900 x 700 and 1000
  // x 800 overlap: the first to finish replaces the remembered size, the second then finds it
  // differs from `seen` and leaves it alone.
  const engine::UIConfig seen = *self->rememberedSize_;
  const engine::UIConfig written(size.width(), size.height());
  engine::UiApi& ui = self->engine_.ui;
  try {
    co_await ui.qxrootApiUiUiConfigWrite(written);
  } catch (const std::exception& failure) {
    // rememberedSize_ keeps the old value, so the next resize tries again.
    warn(QStringLiteral("Storing the window size failed: ") + engine::describeFailure(failure));
    co_return;
  }
  if (!self || self->rememberedSize_ != seen) co_return;
  self->rememberedSize_ = written;
  // Compares once more: a window resized during the write is saved again, while an unchanged one
  // ends the cycle in saveWindowSize.
  self->rebuild();
}

// Changes only the step; the dismissed flag is carried over, or false when no state is known.
void App::saveOnboardingStage(const QString& name) {
  storeOnboardingState({onboardingState_ ? onboardingState_->dismissed : false, name});
}

void App::dismissOnboarding() {
  storeOnboardingState({true, std::nullopt});
}

void App::storeOnboardingState(engine::OnboardingState state) {
  // The member changes before the write, so the home page follows at once; nothing here takes the
  // change back if the write fails.
  onboardingState_ = state;
  rebuild();
  runUnawaited(engine_.onboarding.qxrootApiOnboardingWriteOnboardingState(state), kLogger,
               QStringLiteral("writeOnboardingState"));
}

QWidget* App::buildApplication() {
  home_ = new Home({onboardingState_ ? std::optional(onboardingState_->dismissed) : std::nullopt,
                    onboardingState_ ? onboardingState_->step : std::nullopt, [this] { dismissOnboarding(); },
                    [this](const QString& name) { saveOnboardingStage(name); }},
                   engine_.modules, options_.timers);
  auto* navigator = new QStackedWidget;
  navigator->setObjectName(QStringLiteral("rootNavigator"));
  navigator->addWidget(
      new update::AppUpdateDialogListener(new update::ReleaseNotesWrapper(home_, engine_.modules)));
  // The scope goes around all the holders, so one switchLocale call covers the whole application.
  scope_ = new AppLocalizationsScope(wrapInHolders(navigator), locale_);
  return scope_;
}

void App::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The system's language changed (the toolkit tells every window whose locale is not its own).
  if (event->type() != QEvent::LocaleChange) return;
  locale_ = applicationLocale(QLocale::system());
  // Before buildApplication there is no scope; it will then be created with the locale_ just
  // stored.
  if (scope_) scope_->switchLocale(locale_);
}

// Builds the chain from the inside out, each holder wrapping the one before, so AppMaterial ends
// up outermost and StatusWidget closest to the navigator. Lookups such as SignalHistory::of walk
// upwards, so a page finds a holder only while it sits below it.
QWidget* App::wrapInHolders(QWidget* navigator) {
  engine::LumenLibApi& modules = engine_.modules;
  // Lets the exit callback capture the engine's interface itself instead of the App.
  engine::InitializeApi& initialize = engine_.initialize;
  QWidget* chain = new StatusWidget(navigator, {modules, modules});
  chain = new AppEvents(chain, appEventSource(modules));
  chain = new SignalHistory(chain, modules);
  chain = new AppNavigation(chain);
  chain = new update::AppUpdates(chain, options_.updates);
  chain = new AppLifecycle(
      chain, [&initialize] { return initialize.qxrootApiInitializeShutdownEngine(); }, options_.exitLimit);
  return new AppMaterial(chain);
}

void App::showStartFailure(const QString& message) {
  const AppLocalizations& l10n = lookupAppLocalizations(locale_);
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  auto* title = new QLabel(l10n.engineStartFailed());
  title->setObjectName(QStringLiteral("engineStartFailed"));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  column->addWidget(title);
  QLabel* detail = plainLabel(message);
  detail->setObjectName(QStringLiteral("engineMessage"));
  detail->setAlignment(Qt::AlignCenter);
  detail->setWordWrap(true);
  // Lets the user select and copy the engine's message.
  detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(detail);
  column->addStretch(1);
  engine::InitializeApi& initialize = engine_.initialize;
  // The way out still waits for the engine, which may have half started.
  startFailure_ = new AppMaterial(new AppLifecycle(
      view, [&initialize] { return initialize.qxrootApiInitializeShutdownEngine(); }, options_.exitLimit));
  stack_->addWidget(startFailure_);
  stack_->setCurrentWidget(startFailure_);
}

}  // namespace glowmere
