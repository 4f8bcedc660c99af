#include "app_program/ui_script_in_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>

#include "private_display.h"

namespace glowmere {
namespace {

std::string describe(const std::optional<QString>& hidden) {
  return hidden ? hidden->toStdString() : "in view";
}

// A control of the main window and of a dialog standing over it: the check looks inside the control's
// own window, whose parent (for a dialog, the window it stands over) does not contain it.
TEST(UiScriptInViewTest, ChecksAControlInsideItsOwnWindowWhetherMainOrDialog) {
  const testing::PrivateDisplay display;
  char name[] = "ui_script_in_view_test";
  char* argv[] = {name, nullptr};
  int argc = 1;
  const QApplication application(argc, argv);

  QWidget main;
  main.resize(400, 300);
  auto* mainButton = new QPushButton(QStringLiteral("Main"), &main);
  mainButton->setGeometry(20, 20, 120, 40);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

  QDialog dialog(&main);
  dialog.resize(300, 200);
  auto* frame = new QFrame(&dialog);
  frame->setGeometry(10, 10, 200, 100);
  auto* button = new QPushButton(QStringLiteral("Close"), frame);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  struct Row {
    const char* name;
    QRect place;  // of the dialog's button, in its frame
    // The start of the reason given, or empty when the button is in view.
    QString hidden;
  };
  const int height = button->minimumSizeHint().height();
  const int width = button->minimumSizeHint().width();
  const Row rows[] = {
      {"in view", QRect(10, 10, width + 20, height), QString()},
      {"partly outside its frame", QRect(150, 10, width + 20, height), QStringLiteral("only ")},
      {"narrower than its text", QRect(10, 10, width / 2, height), QStringLiteral("it is cut to ")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    button->setGeometry(row.place);
    const std::optional<QString> hidden = hiddenPartOf(*button);
    if (row.hidden.isEmpty()) {
      EXPECT_EQ(hidden, std::nullopt) << describe(hidden);
    } else {
      ASSERT_TRUE(hidden.has_value());
      EXPECT_TRUE(hidden->startsWith(row.hidden)) << describe(hidden);
    }
  }
  EXPECT_EQ(hiddenPartOf(*mainButton), std::nullopt) << describe(hiddenPartOf(*mainButton));
  EXPECT_EQ(hiddenPartOf(dialog), std::nullopt) << describe(hiddenPartOf(dialog));
}

}  // namespace
}  // namespace glowmere
