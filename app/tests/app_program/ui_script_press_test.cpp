#include "app_program/ui_script_press.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <limits>

#include "app_program/widget_test_application.h"

namespace glowmere {
namespace {

// The script aims at a button and the page lays itself out again before the press arrives: the
// button moves away and another takes its place. The press that reaches the other button clicks
// nothing and the button is aimed at again, until the step's time is up.
TEST(UiScriptPressTest, APressThatMissesTheMovedControlClicksNothingAndTheControlIsAimedAgain) {
  const testing::WidgetTestApplication application;
  struct Row {
    const char* name;
    int movesAfterAim;  // how many aims the button moves after
    int limitMs;
    bool pressed;
  };
  const std::vector<Row> rows{
      {"moved once", 1, 60000, true},
      {"moved after every aim", std::numeric_limits<int>::max(), 2000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    window.resize(300, 200);
    auto* target = new QPushButton(QStringLiteral("Go"), &window);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    const QRect first(20, 20, 80, 30);
    const QRect second(20, 120, 80, 30);
    target->setGeometry(first);
    other->setGeometry(200, 20, 80, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int targetClicks = 0;
    int otherClicks = 0;
    QObject::connect(target, &QPushButton::clicked, [&targetClicks] { ++targetClicks; });
    QObject::connect(other, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });

    QPoint aimed;
    int aims = 0;
    const auto aim = [&]() -> QWidget* {
      aimed = target->geometry().center();
      if (aims++ < row.movesAfterAim) {
        const QRect place = target->geometry();
        target->setGeometry(place == first ? second : first);
        other->setGeometry(place);
      }
      return target;
    };
    const auto press = [&] {
      QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, aimed);
      return true;
    };
    EXPECT_EQ(pressAimedControl(QStringLiteral("Go"), aim, press, row.limitMs), row.pressed);
    EXPECT_EQ(targetClicks, row.pressed ? 1 : 0);
    EXPECT_EQ(otherClicks, 0);
    // Once after the miss where the press reached the control; again after every miss otherwise.
    if (row.pressed) {
      EXPECT_EQ(aims, 2);
    } else {
      EXPECT_GE(aims, 2);
    }
  }
}

}  // namespace
}  // namespace glowmere
