#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <optional>

#include "dialog_test_support.h"
#include "kit/theme/app_material.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/dialog_actions.h"
#include "kit/widgets/dialog_buttons.h"

namespace glowmere {
namespace {

using testing::pressEnter;

struct ButtonRow {
  const char* name;
  AppButtonStyle style;
  bool enabled;
};

struct Case {
  const char* name;
  std::vector<ButtonRow> buttons;
  const char* pressed;  // none when Enter must press nothing
  bool focusField = false;
};

class EnterKey : public ::testing::TestWithParam<Case> {};

TEST_P(EnterKey, PressesTheLastEnabledPrimaryButtonOnly) {
  const Case& c = GetParam();
  QStringList pressed;
  std::vector<QWidget*> children;
  for (const ButtonRow& row : c.buttons) {
    std::function<void()> onPressed;
    if (row.enabled) onPressed = [&pressed, name = QString::fromLatin1(row.name)] { pressed << name; };
    children.push_back(new AppButton({QString::fromLatin1(row.name), onPressed, row.style}));
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* field = new QLineEdit;
  column->addWidget(field);
  column->addWidget(new DialogButtons(children));
  DialogActions actions(content);
  actions.show();
  ASSERT_TRUE(testing::exposed(&actions));
  if (c.focusField) {
    field->setFocus();
  } else {
    actions.setFocus();
  }

  const bool handled = pressEnter(&actions);
  if (c.pressed) {
    EXPECT_EQ(pressed, QStringList{QString::fromLatin1(c.pressed)});
  } else {
    EXPECT_TRUE(pressed.isEmpty());
  }
  // A shown row takes Enter even when it has no default; a focused field keeps it.
  EXPECT_EQ(handled, !c.focusField);
  EXPECT_FALSE(pressEnter(&actions, /*autoRepeat=*/true));
  EXPECT_LE(pressed.size(), 1);
}

const auto P = AppButtonStyle::primary;
const auto S = AppButtonStyle::secondary;
const auto D = AppButtonStyle::destructive;

INSTANTIATE_TEST_SUITE_P(
    DialogButtons, EnterKey,
    ::testing::Values(Case{"confirm", {{"Cancel", S, true}, {"OK", P, true}}, "OK"},
                      Case{"last enabled primary", {{"A", P, true}, {"B", P, false}}, "A"},
                      Case{"later primary wins", {{"A", P, true}, {"B", P, true}}, "B"},
                      Case{"destructive never", {{"Cancel", S, true}, {"Delete", D, true}}, nullptr},
                      Case{"disabled primary", {{"Cancel", S, true}, {"OK", P, false}}, nullptr},
                      Case{"field has focus", {{"Cancel", S, true}, {"OK", P, true}}, nullptr, true}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(DialogButtons, TheRowOnScreenOwnsEnterAndAHiddenOneLetsGo) {
  int first = 0;
  int second = 0;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* row1 = new DialogButtons({new AppButton({"One", [&] { ++first; }, AppButtonStyle::primary})});
  column->addWidget(row1);
  DialogActions actions(content);
  actions.show();
  ASSERT_TRUE(testing::exposed(&actions));
  actions.setFocus();

  auto* row2 = new DialogButtons({new AppButton({"Two", [&] { ++second; }, AppButtonStyle::primary})});
  column->addWidget(row2);
  row2->show();
  row1->hide();
  delete row1;
  EXPECT_TRUE(pressEnter(&actions));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  // No row shown: Enter is left to others.
  row2->hide();
  EXPECT_FALSE(pressEnter(&actions));
  EXPECT_EQ(second, 1);
}

TEST(AppDialog, BoxIsFixedUnlessBothFactorsAreGiven) {
  const QSize available(1000, 800);
  EXPECT_EQ(AppDialog::boxSize({}, available), QSize(300, 200));
  EXPECT_EQ(AppDialog::boxSize({.widthFactor = 0.5}, available), QSize(300, 200));
  EXPECT_EQ(AppDialog::boxSize({.heightFactor = 0.5, .widthFactor = 0.5}, available), QSize(500, 400));
}

TEST(AppDialog, AFixedBoxLargerThanTheWindowIsCutToTheWindow) {
  QWidget window;
  window.resize(500, 400);
  window.show();
  ASSERT_TRUE(testing::exposed(&window));
  AppDialog* dialog = openAppDialog(&window, new QWidget, {.height = 550, .width = 450});
  ASSERT_TRUE(testing::exposed(dialog));
  EXPECT_EQ(dialog->box()->geometry(), QRect(QPoint(25, 0), QSize(450, 400)));
  dialog->reject();
  testing::settle();
}

// A window reaching past its screen (sized to the whole screen, its title bar above it) is covered
// only where it is on the screen: the window manager would move a dialog reaching past the screen
// back onto it, over the window's title bar, and a press on the close button while the dialog is
// closing would land on the dialog. The dialog follows the window as it moves.
TEST(AppDialog, CoversOnlyThePartOfItsWindowOnTheScreen) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(testing::exposed(&window));
  const QRect available = window.screen()->availableGeometry();
  const QPoint pastTheCorner = available.bottomRight() - QPoint(299, 99);
  window.move(pastTheCorner);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().topLeft() == pastTheCorner; }, 5000));
  AppDialog* dialog = openAppDialog(&window, new QWidget, {.height = 80, .width = 200});
  ASSERT_TRUE(testing::exposed(dialog));
  const QRect onScreen(pastTheCorner, available.bottomRight());
  EXPECT_EQ(dialog->geometry(), onScreen);
  EXPECT_EQ(dialog->box()->geometry(), QRect(QPoint(50, 10), QSize(200, 80)));

  window.move(available.topLeft() + QPoint(50, 50));
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->geometry() == window.geometry(); }, 5000))
      << "the dialog stays at " << dialog->geometry().x() << "," << dialog->geometry().y();
  dialog->reject();
  testing::settle();
}

TEST(AppDialog, CompletesWithTheValueOrNoneOnEscape) {
  std::optional<std::optional<QVariant>> outcome;
  const auto show = [&](QWidget* content) -> QCoro::Task<> {
    outcome = co_await showAppDialog(nullptr, content);
  };

  auto* content = new QWidget;
  auto task = show(content);
  ASSERT_NE(testing::openDialog(), nullptr);
  EXPECT_EQ(testing::openDialog()->size(), QSize(300, 200));
  AppDialog::closeWith(content, QVariant(7));
  ASSERT_TRUE(testing::finishes(task));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->value_or(QVariant()).toInt(), 7);
  testing::settle();

  outcome.reset();
  auto escaped = show(new QWidget);
  AppDialog* dialog = testing::openDialog();
  ASSERT_TRUE(testing::exposed(dialog));
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(testing::finishes(escaped));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
  testing::settle();
}

TEST(AppDialog, StaysAboveItsWindowAndFocusedWhicheverIsShownFirstAndWhenTheWindowIsRaised) {
  for (const bool windowFirst : {true, false}) {
    SCOPED_TRACE(windowFirst ? "window shown first" : "dialog opened first");
    QWidget window;
    window.resize(600, 400);
    if (windowFirst) {
      window.show();
      ASSERT_TRUE(testing::exposed(&window));
    }
    auto* content = new QWidget;
    AppDialog* dialog = openAppDialog(&window, content);
    if (!windowFirst) {
      testing::settle();
      EXPECT_FALSE(dialog->isVisible()) << "shown before its window";
      window.show();
      ASSERT_TRUE(testing::exposed(&window));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    ASSERT_TRUE(testing::exposed(dialog));
    // What start-up does to the window once it is shown.
    window.raise();
    window.activateWindow();
    const auto onTopAndFocused = [&] {
      return QApplication::topLevelAt(window.geometry().center()) == dialog &&
             QApplication::activeWindow() == dialog;
    };
    EXPECT_TRUE(QTest::qWaitFor(onTopAndFocused, 5000));
    EXPECT_EQ(dialog->geometry(), window.geometry());
    AppDialog::closeWith(content);
    testing::settle();
  }
}

// A modal dialog that never reaches the screen (here: kept off it) would hold every click and every
// close of its window for good. It is raised once more, then
// closed without a result, and the window takes clicks and closes again.
TEST(AppDialog, ADialogThatNeverReachesTheScreenLetsGoOfItsWindow) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(testing::exposed(&window));
  auto* dialog = new AppDialog(new QWidget, {.showLimit = std::chrono::milliseconds(500)}, &window);
  std::optional<std::optional<QVariant>> outcome;
  QObject::connect(dialog, &AppDialog::finishedWith,
                   [&outcome](std::optional<QVariant> result) { outcome = std::move(result); });
  dialog->setAttribute(Qt::WA_DontShowOnScreen);
  dialog->openOverWindow();
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(QGuiApplication::modalWindow(), dialog->windowHandle());

  ASSERT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, testing::kFinishLimitMs));
  EXPECT_FALSE(outcome->has_value());
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  testing::settle();
}

TEST(AppDialog, TheBarrierDimsTheWindowBehindAndAPressOnItClosesOnlyADismissibleDialog) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(testing::exposed(&window));
  struct Row {
    const char* name;
    bool dismissible;
    std::function<void(AppDialog*)> outside;
  };
  const std::vector<Row> rows = {
      {"a press on the barrier, dismissible", true,
       [](AppDialog* dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); }},
      {"Escape, dismissible", true, [](AppDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"a press on the barrier, not dismissible", false,
       [](AppDialog* dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); }},
      {"Escape, not dismissible", false, [](AppDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<std::optional<QVariant>> outcome;
    auto* content = new QWidget;
    // Kept in a variable: the coroutine reads its captures after the first suspension.
    const auto show = [&]() -> QCoro::Task<> {
      outcome = co_await showAppDialog(&window, content, {.barrierDismissible = row.dismissible});
    };
    auto task = show();
    AppDialog* dialog = testing::openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::exposed(dialog));
    // The barrier covers the window behind, dimmed; the box sits in its middle.
    EXPECT_EQ(dialog->geometry(), window.geometry());
    EXPECT_EQ(dialog->box()->geometry(), QRect(QPoint(150, 100), QSize(300, 200)));
    const QImage shown = dialog->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), AppDialog::kBarrierColor);
    EXPECT_EQ(shown.pixel(300, 200), AppDialog::kBoxColor);

    // A press inside the box is not one on the barrier.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(outcome.has_value());
    row.outside(dialog);
    if (row.dismissible) {
      ASSERT_TRUE(testing::finishes(task));
      ASSERT_TRUE(outcome.has_value());
      EXPECT_FALSE(outcome->has_value());
    } else {
      testing::settle();
      EXPECT_FALSE(outcome.has_value());
      EXPECT_EQ(testing::openDialog(), dialog);
      AppDialog::closeWith(content, QVariant(1));
      ASSERT_TRUE(testing::finishes(task));
    }
    testing::settle();
  }
}

// A press that lands where content grown since the box was placed now reaches (a button row
// rebuilt while the dialog opened) is a press on the box, not on the barrier, even before the
// deferred placement has run: an alert's Save must never close it without a result.
TEST(AppDialog, APressOnContentThatGrewBeforeTheBoxFollowedIsNoPressOnTheBarrier) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(testing::exposed(&window));
  std::optional<std::optional<QVariant>> outcome;
  auto* content = new QWidget;
  auto* grows = new QWidget;
  (new QVBoxLayout(content))->addWidget(grows);
  const auto show = [&]() -> QCoro::Task<> {
    outcome = co_await showAppDialog(&window, content, {.growToContent = true});
  };
  auto task = show();
  AppDialog* dialog = testing::openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::exposed(dialog));
  testing::settle();
  ASSERT_EQ(dialog->box()->geometry(), QRect(QPoint(150, 100), QSize(300, 200)));

  // The content's new needs travel up to the box; its placement, deferred, has not run yet.
  grows->setMinimumWidth(500);
  // Each layout up the chain hands the request to the one above it on a turn of its own.
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ASSERT_GT(dialog->box()->sizeHint().width(), 500);
  const QPoint grownPart(100, 200);
  QTest::mouseClick(dialog, Qt::LeftButton, {}, grownPart);
  EXPECT_TRUE(dialog->box()->geometry().contains(grownPart));
  testing::settle();
  ASSERT_FALSE(outcome.has_value());
  AppDialog::closeWith(content, QVariant(1));
  ASSERT_TRUE(testing::finishes(task));
  testing::settle();
}

}  // namespace
}  // namespace glowmere
