/*
 * Checks two dialogs opened from the scene editor's colour scheme pane: the alert after a failed
 * save to the library, and the loader that lists the library's schemes. A mock engine plays the
 * library, and the pane sits in a real window because the dialogs need one on screen. Each test
 * waits for its dialog, inspects it, then dismisses it and lets pending work settle before the
 * engine and the window are destroyed.
 */
#include "pages/scene_editor/color_scheme_pane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <optional>
#include <stdexcept>

#include "bridge/mock_engine.h"
#include "eventually.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/tool_panel_controller.h"

namespace glowmere {
namespace {

using engine::EffectColorScheme;
using testing::eventually;

// Compares the whole text and also counts hidden labels.
bool showsText(QWidget* root, const QString& text) {
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (label->text() == text) return true;
  }
  return false;
}

TEST(ColorSchemePaneTest, AFailedSaveToTheLibraryIsShownAndLeavesTheSceneAlone) {
  ::testing::NiceMock<engine::testing::MockEngine> engine;
  ON_CALL(engine, qxrootApiEffectColorEffectColorSchemeCreate()).WillByDefault([] {
    // An id unlike the scene's lets the test tell which scheme was written.
    return EffectColorScheme(QStringLiteral("fresh"), QStringLiteral("New"), {});
  });
  std::optional<EffectColorScheme> written;
  EXPECT_CALL(engine, qxrootApiEffectColorEffectColorSchemeWrite(::testing::_))
      .WillOnce([&written](const EffectColorScheme& scheme) -> QCoro::Task<void> {
        // The scheme is copied before the throw, so the test can inspect what was sent although
        // the save fails.
        written = scheme;
        throw std::runtime_error("the library is full");
        co_return;
      });
  EffectColorScheme::Roles roles;
  // One colour is enough to show that the roles were copied, since the fresh scheme starts with
  // none.
  roles[engine::ColorRole::primary] = engine::RgbColor{9, 8, 7};
  const EffectColorScheme scene(QStringLiteral("scene"), QStringLiteral("Scene's"), roles);
  int changes = 0;
  QWidget window;
  ToolPanelController controller;
  auto* pane = new ColorSchemePane(
      engine, scene, [&changes](const EffectColorScheme&) { ++changes; }, &window, controller, &window);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The task is kept and finished only at the end: the alert it raises has to be found and
  // dismissed first.
  auto saving = pane->saveToLibraryAs(QStringLiteral("Mine"));
  ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() != nullptr; }));
  AppDialog* alert = glowmere::testing::openDialog();
  // The expected text comes from the pane's own localisation, so a change of wording does not
  // break the test.
  EXPECT_TRUE(showsText(alert, AppLocalizations::of(*pane).saveFailed()));
  // The library got a scheme of its own with the scene's colours; the scene is untouched.
  ASSERT_TRUE(written);
  EXPECT_EQ(written->id(), QStringLiteral("fresh"));
  EXPECT_EQ(written->name(), QStringLiteral("Mine"));
  EXPECT_EQ(written->roles(), roles);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(pane->colorScheme(), scene);
  alert->reject();
  EXPECT_TRUE(glowmere::testing::finishes(saving));
  glowmere::testing::settle();
}

// The Qt warnings printed while it lives.
class QtWarningsSeen {
 public:
  // The message handler is process-wide, and the list is cleared so that earlier warnings do not
  // count. Two instances must not overlap, because the second would empty the list of the first.
  QtWarningsSeen() : previous_(qInstallMessageHandler(&QtWarningsSeen::record)) { warnings().clear(); }
  ~QtWarningsSeen() { qInstallMessageHandler(previous_); }
  QtWarningsSeen(const QtWarningsSeen&) = delete;
  QtWarningsSeen& operator=(const QtWarningsSeen&) = delete;

  // Qt takes a plain function as its handler, which cannot reach an object, so the list is static.
  static QStringList& warnings() {
    static QStringList seen;
    return seen;
  }

 private:
  static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages of other kinds are dropped, not passed on to the previous handler.
    if (type == QtWarningMsg) warnings().append(message);
  }

  QtMessageHandler previous_;
};

TEST(ColorSchemePaneTest, TheLoaderOpensWithItsTitleInTheSmallTitleStyleAndNoWarning) {
  ::testing::NiceMock<engine::testing::MockEngine> engine;
  ON_CALL(engine, qxrootApiEffectColorEffectColorSchemeReadAll())
      .WillByDefault([]() -> QCoro::Task<std::vector<EffectColorScheme>> { co_return {}; });
  QWidget window;
  ToolPanelController controller;
  auto* pane = new ColorSchemePane(
      engine, EffectColorScheme(QStringLiteral("scene"), QStringLiteral("Scene's"), {}),
      [](const EffectColorScheme&) {}, &window, controller, &window);
  window.resize(600, 500);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QStringList warnings;
  {
    // The recorder covers only the opening of the loader, including its first appearance on
    // screen, so warnings from setting up the pane are not held against it.
    const QtWarningsSeen seen;
    pane->loadFromLibrary();
    ASSERT_TRUE(eventually([] { return glowmere::testing::openDialog() != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(glowmere::testing::openDialog()));
    warnings = QtWarningsSeen::warnings();
  }
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  auto* title = glowmere::testing::openDialog()->findChild<QLabel*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->font(), AppMaterial::themeData().text(TextRole::titleSmall));
  glowmere::testing::openDialog()->reject();
  glowmere::testing::settle();
}

}  // namespace
}  // namespace glowmere
