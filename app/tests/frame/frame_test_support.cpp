#include "frame/frame_test_support.h"

#include <dlfcn.h>
#include <link.h>

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QLayout>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStackedLayout>
#include <QTest>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "frame/home.h"
#include "kit/theme/app_material.h"
#include "onboarding/onboarding_step.h"
#include "onboarding/settings_request.h"
#include "pages/scenes/edited_scene.h"

namespace glowmere::testing {

QCoro::Task<> Gate::pass() {
  if (open_) co_return;
  co_await qCoro(this, &Gate::opened);
}

void Gate::open() {
  open_ = true;
  emit opened();
}

QCoro::Task<void> RootEngineSpy::qxrootApiInitializeInitializeEngine() {
  co_await initializeGate.pass();
  // The fixture started the stand-in already.
  if (initializeFailure) throw std::runtime_error(initializeFailure->toStdString());
}

QCoro::Task<void> RootEngineSpy::qxrootApiInitializeShutdownEngine() {
  co_await shutdownGate.pass();
  ++shutdownsCompleted;
}

QCoro::Task<engine::UIConfig> RootEngineSpy::qxrootApiUiUiConfigRead() {
  co_await readSizeGate.pass();
  if (failSizeRead) throw std::runtime_error("the stored size cannot be read");
  co_return co_await engine_().qxrootApiUiUiConfigRead();
}

QCoro::Task<void> RootEngineSpy::qxrootApiUiUiConfigWrite(const engine::UIConfig& config) {
  sizesWritten.emplace_back(static_cast<int>(config.windowWidth()), static_cast<int>(config.windowHeight()));
  co_await engine_().qxrootApiUiUiConfigWrite(config);
}

QCoro::Task<engine::OnboardingState> RootEngineSpy::qxrootApiOnboardingReadOnboardingState() {
  co_return co_await engine_().qxrootApiOnboardingReadOnboardingState();
}

QCoro::Task<void> RootEngineSpy::qxrootApiOnboardingWriteOnboardingState(
    const engine::OnboardingState& state) {
  statesWritten.push_back(state);
  co_await engine_().qxrootApiOnboardingWriteOnboardingState(state);
}

namespace {

// The file names of the modules loaded into the process.
std::set<std::string> loadedModules() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::set<std::string>*>(found)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// The GL driver keeps allocations of its own until the display connection closes, and the display
// library then unloads it, before the sanitizer looks for leaks at exit: the driver's records would
// be reported against a module no longer known, out of reach of the suppressions that name the
// driver. The modules the first GL context loads stay loaded until the process ends.
void keepGlDriverLoaded() {
  static bool kept = false;
  if (kept) return;
  kept = true;
  const std::set<std::string> before = loadedModules();
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return;
  context.doneCurrent();
  for (const std::string& name : loadedModules()) {
    if (!before.contains(name)) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

namespace {

// An invalidated layout has no geometry until it places its widget's children again.
bool layoutPlaced(const QWidget* widget) {
  const QLayout* layout = widget->layout();
  // A stacked layout places its current page without keeping a geometry of its own.
  if (!widget->isVisible() || !layout || !layout->isEnabled() || qobject_cast<const QStackedLayout*>(layout))
    return true;
  return layout->geometry() ==
         (widget->testAttribute(Qt::WA_LayoutOnEntireRect) ? widget->rect() : widget->contentsRect());
}

}  // namespace

QRect shownIn(const QWidget* widget, const QWidget* window) {
  QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* above = widget->parentWidget(); above && above != window; above = above->parentWidget())
    shown &= QRect(above->mapTo(window, QPoint(0, 0)), above->size());
  return shown;
}

bool layoutsSettled(const QWidget* root) {
  const QList<QWidget*> inside = root->findChildren<QWidget*>();
  return layoutPlaced(root) && std::all_of(inside.begin(), inside.end(), layoutPlaced);
}

void FrameTest::SetUp() {
  keepGlDriverLoaded();
  QFile world(data_.filePath(QStringLiteral("world.json")));
  ASSERT_TRUE(world.open(QIODevice::WriteOnly));
  world.write(simulatedWorld());
  world.close();
  qputenv("LUMEN_SIMULATION", world.fileName().toLocal8Bit());
  StandInTest::SetUp();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(settled(api().qxrootApiInitializeInitializeEngine()));
  // As the application does at start-up.
  AppMaterial::install(*qApp);
}

QByteArray FrameTest::simulatedWorld() const {
  return R"({"audioDevices": [{"id": "studio", "name": "Studio Input", "channels": ["Left", "Right"]}]})";
}

void FrameTest::TearDown() {
  dropApp();
  editedScene.setValue(std::nullopt);
  settingsRequest.setValue(std::nullopt);
  currentOnboardingStep.setValue(std::nullopt);
  EXPECT_TRUE(settled(api().qxrootApiInitializeShutdownEngine()));
  qunsetenv("LUMEN_SIMULATION");
  StandInTest::TearDown();
}

App& FrameTest::makeApp(const QLocale& locale) {
  AppOptions options;
  options.timers = [this] { return clock_.timer(); };
  options.updates.applicationSupportFolder = [] { return QString(); };
  options.systemLocale = locale;
  app_ = std::make_unique<App>(AppEngine{root_, root_, root_, api()}, std::move(options));
  app_->resize(900, 600);
  return *app_;
}

void FrameTest::showReady() {
  app_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app_.get()));
  ASSERT_TRUE(QTest::qWaitFor([this] { return app_->home() && app_->home()->rail(); }, kWaitMs));
}

void FrameTest::dropApp() {
  if (!app_) return;
  root_.shutdownGate.open();
  const int before = root_.shutdownsCompleted;
  app_.reset();
  // Calls held for the root end now, with nobody left to answer.
  root_.initializeGate.open();
  root_.readSizeGate.open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return root_.shutdownsCompleted > before; }, kWaitMs));
}

void FrameTest::storeSize(double width, double height) {
  ASSERT_TRUE(settled(api().qxrootApiUiUiConfigWrite(engine::UIConfig(width, height))));
}

void FrameTest::storeOnboarding(bool dismissed, std::optional<QString> step) {
  ASSERT_TRUE(settled(api().qxrootApiOnboardingWriteOnboardingState({dismissed, std::move(step)})));
}

void FrameTest::storeDevice(const QString& id, const QString& name) {
  const engine::FixtureDevice device{
      id, name, QStringLiteral("WLED strip"), 60,
      40, 1.0,  engine::FixtureHealth::ok(),  QStringLiteral("wled 10.0.0.7:80")};
  EXPECT_TRUE(settled(api().qxrootApiFixtureDeviceFixtureDeviceAdd(device)));
}

engine::OnboardingState FrameTest::storedOnboarding() {
  return settled(api().qxrootApiOnboardingReadOnboardingState()).value_or(engine::OnboardingState{});
}

}  // namespace glowmere::testing
