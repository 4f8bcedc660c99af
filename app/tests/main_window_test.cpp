#include <gtest/gtest.h>

#include <QTest>

#include "main_window.h"

namespace {

TEST(MainWindow, ShowsOnTheDisplayWithTheProductTitle) {
  glowmere::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Glowmere"));
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
