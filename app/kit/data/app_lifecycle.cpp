#include "kit/data/app_lifecycle.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "kit/navigation/app_navigation.h"
#include "logging/logger.h"

namespace glowmere {

namespace {

void warn(const QString& message) {
  logging::Logger(QStringLiteral("glowmere.lifecycle")).log(logging::log_levels::kWarning, message);
}

}  // namespace

AppLifecycleState::AppLifecycleState(Shutdown shutdown, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)), limit_(limit) {}

QCoro::Task<> AppLifecycleState::awaitShutdown(QPointer<AppLifecycleState> self, Shutdown shutdown) {
  try {
    co_await shutdown();
  } catch (const std::exception& error) {
    warn(QStringLiteral("The engine's shutdown failed: ") + QString::fromUtf8(error.what()));
  }
  if (self) self->allow();
}

void AppLifecycleState::allow() {
  if (allowed_) return;
  allowed_ = true;
  emit exitAllowedChanged();
}

void AppLifecycleState::startShutdown() {
  if (requested_) return;
  requested_ = true;
  QTimer::singleShot(limit_, this, [this] {
    if (allowed_) return;
    warn(
        QStringLiteral("The engine did not shut down within %1 ms; exiting without it.").arg(limit_.count()));
    allow();
  });
  awaitShutdown(this, shutdown_);
}

QCoro::Task<> AppLifecycleState::handleExitRequest() {
  startShutdown();
  if (allowed_) co_return;
  co_await qCoro(this, &AppLifecycleState::exitAllowedChanged);
}

void AppLifecycleState::holdUntilExitAllowed() {
  startShutdown();
  if (allowed_) return;
  QEventLoop wait;
  connect(this, &AppLifecycleState::exitAllowedChanged, &wait, &QEventLoop::quit);
  wait.exec();
}

AppLifecycle::AppLifecycle(QWidget* child, AppLifecycleState::Shutdown shutdown,
                           std::chrono::milliseconds limit, QWidget* parent)
    : QWidget(parent), state_(std::move(shutdown), limit) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
  // The main loop ends however it was asked to (a quit, an exit, the last window closed): the
  // loop's last step waits for the engine.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { state_.holdUntilExitAllowed(); });
  // The session ends: the system will not wait for the main loop, so the engine goes down now.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { state_.holdUntilExitAllowed(); });
}

AppLifecycle::~AppLifecycle() {
  if (window_) window_->removeEventFilter(this);
}

void AppLifecycle::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window_ == window()) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window();
  window_->installEventFilter(this);
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Close || state_.exitAllowed()) return false;
  // The close waits for the engine; the window closes itself once the exit is allowed.
  event->ignore();
  closeAfterShutdown();
  return true;
}

QCoro::Task<bool> AppLifecycle::mayLeave() {
  auto* navigation = findChild<AppNavigation*>();
  if (!navigation) co_return true;
  co_return co_await navigation->state().requestNavigation();
}

QCoro::Task<> AppLifecycle::closeAfterShutdown() {
  QPointer<AppLifecycle> self(this);
  if (!leaving_) {
    if (asking_) co_return;
    asking_ = true;
    bool allowed = false;
    try {
      allowed = co_await mayLeave();
    } catch (const std::exception& error) {
      // Nobody to hand the error to: the window stays open, as after a refusal.
      warn(QStringLiteral("Asking to keep unsaved changes failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self) co_return;
    self->asking_ = false;
    if (!allowed) co_return;
    self->leaving_ = true;
  }
  co_await self->state_.handleExitRequest();
  if (self && self->window_) self->window_->close();
}

}  // namespace glowmere
