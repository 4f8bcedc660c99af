#pragma once

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/api/initialize_api.h"
#include "bridge/api/onboarding_api.h"
#include "bridge/api/ui_api.h"
#include "frame/app.h"
#include "pages/fixture_devices/fixture_devices_test_support.h"

namespace glowmere::testing {

// A door the test opens: a call held at it goes on once the test opens it.
class Gate : public QObject {
  Q_OBJECT

 public:
  QCoro::Task<> pass();
  void close() { open_ = false; }
  void open();

 signals:
  void opened();

 private:
  bool open_ = true;
};

// The root's own engine calls, on the stand-in, with what a test steers: a hold on each, a failure
// of the engine's start and of the size read, and the record of what was stored.
class RootEngineSpy : public engine::InitializeApi, public engine::UiApi, public engine::OnboardingApi {
 public:
  explicit RootEngineSpy(std::function<engine::LumenLibApi&()> engine) : engine_(std::move(engine)) {}

  Gate initializeGate;
  Gate shutdownGate;
  Gate readSizeGate;
  std::optional<QString> initializeFailure;
  bool failSizeRead = false;
  int shutdownsCompleted = 0;
  std::vector<QSize> sizesWritten;
  std::vector<engine::OnboardingState> statesWritten;

  QCoro::Task<void> qxrootApiInitializeInitializeEngine() override;
  QCoro::Task<void> qxrootApiInitializeShutdownEngine() override;
  QCoro::Task<engine::UIConfig> qxrootApiUiUiConfigRead() override;
  QCoro::Task<void> qxrootApiUiUiConfigWrite(const engine::UIConfig& config) override;
  QCoro::Task<engine::OnboardingState> qxrootApiOnboardingReadOnboardingState() override;
  QCoro::Task<void> qxrootApiOnboardingWriteOnboardingState(const engine::OnboardingState& state) override;

 private:
  std::function<engine::LumenLibApi&()> engine_;
};

// Whether every layout of `root`'s shown widgets has placed its children since it last changed. A
// change only posts a layout request: until it is handled, sizes, positions and the heights of
// wrapped texts are the old ones.
bool layoutsSettled(const QWidget* root);

// The part of `widget` that the widgets around it let show (a scroll area's viewport clips what lies
// outside it), in `window`'s coordinates.
QRect shownIn(const QWidget* widget, const QWidget* window);

// A running stand-in in a world with one audio input ("Studio Input") unless the test names another,
// with an empty store, and a root on it, made by the test.
class FrameTest : public engine::testing::StandInTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The simulated world the stand-in runs in, as its JSON.
  virtual QByteArray simulatedWorld() const;

  // The root in `locale`, not yet shown; its timers run on the test's clock.
  App& makeApp(const QLocale& locale = QLocale(QLocale::English));
  // Shows the root and waits until the engine is ready and the home is on screen.
  void showReady();
  // Deletes the root and waits for the shutdown it starts.
  void dropApp();
  App* app() const { return app_.get(); }

  void storeSize(double width, double height);
  void storeOnboarding(bool dismissed, std::optional<QString> step);
  // The stand-in's stored tutorial state.
  engine::OnboardingState storedOnboarding();
  // A fixture device stored directly in the engine.
  void storeDevice(const QString& id, const QString& name);

  ManualClock clock_;
  RootEngineSpy root_{[this]() -> engine::LumenLibApi& { return api(); }};

 private:
  std::unique_ptr<App> app_;
};

}  // namespace glowmere::testing
