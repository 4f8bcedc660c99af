#include "app_program/ui_script_in_view.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>

#include "app_program/widget_test_application.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/dialog_buttons.h"

namespace glowmere {
namespace {

std::string describe(const std::optional<QString>& hidden) {
  return hidden ? hidden->toStdString() : "in view";
}

// A control of the main window and of a dialog standing over it: the check looks inside the control's
// own window, whose parent (for a dialog, the window it stands over) does not contain it. A dialog's
// row of buttons is lower than a button's own hint, and its buttons still show their text whole.
TEST(UiScriptInViewTest, ChecksAControlInsideItsOwnWindowWhetherMainOrDialog) {
  const testing::WidgetTestApplication application;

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
  auto* retry = new AppButton({QStringLiteral("Retry"), [] {}, AppButtonStyle::primary});
  auto* row = new DialogButtons({retry}, &dialog);
  row->setGeometry(10, 150, 280, row->height());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_LT(retry->height(), retry->minimumSizeHint().height()) << "the row no longer squeezes its buttons";

  struct Row {
    const char* name;
    QRect place;  // of the dialog's button in the frame, in the frame
    // The start of the reason given, or empty when the button is in view.
    QString hidden;
  };
  const QSize hint = button->minimumSizeHint();
  const Row rows[] = {
      {"in view", QRect(10, 10, hint.width() + 20, hint.height()), QString()},
      {"partly outside its frame", QRect(150, 10, hint.width() + 20, hint.height()), QStringLiteral("only ")},
      {"narrower than its text", QRect(10, 10, 20, hint.height()), QStringLiteral("it is cut to ")},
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
  EXPECT_EQ(hiddenPartOf(*retry), std::nullopt) << describe(hiddenPartOf(*retry));
  EXPECT_EQ(hiddenPartOf(*mainButton), std::nullopt) << describe(hiddenPartOf(*mainButton));
  EXPECT_EQ(hiddenPartOf(dialog), std::nullopt) << describe(hiddenPartOf(dialog));
}

}  // namespace
}  // namespace glowmere
