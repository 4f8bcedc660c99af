/*
 * Takes the dialog through its two stages, a name and then a choice of devices, and checks which
 * fixture ends up in the engine's store. The helpers follow that order: openDialogFromTab sets
 * tab_ and dialog_, which the other helpers use, enterName moves on to the devices stage, and tap
 * and press act there. A successful creation closes the dialog and leaves the new fixture selected
 * in edit mode on the tab, which waitForNewFixtureInEditMode waits for. Failures are injected into
 * single engine operations to see that the dialog stays usable.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "pages/settings/fixtures/add_fixture_dialog.h"
#include "pages/settings/fixtures/fixture_device_list.h"
#include "pages/settings/fixtures/fixtures.h"
#include "pages/settings/fixtures_test_support.h"
#include "widgets/kit/app_button.h"
#include "widgets/kit/app_icon.h"
#include "widgets/kit/app_icon_button.h"
#include "widgets/kit/app_text_box.h"
#include "widgets/kit/dialog_test_support.h"
#include "widgets/kit/plain_text_support.h"

// The Settings page's add-fixture dialog, opened from the Fixtures tab's add button.
namespace glowmere::testing {
namespace {

using settings::AddFixtureDialog;
using Stage = AddFixtureDialog::Stage;

class SettingsAddFixtureDialogTest : public FixturesTest {
 protected:
  // Opens the tab and, with a tap on the add button's icon, the dialog.
  AddFixtureDialog* openDialogFromTab() {
    tab_ = new Fixtures(fixturesEngine());
    host(tab_);
    EXPECT_TRUE(QTest::qWaitFor([this] { return tab_->loaded(); }, kWaitMs));
    settle();
    AppIconButton* add = tab_->addButton();
    // The icon's geometry is relative to its parent, so its centre is a valid click position on
    // the button as long as the icon is a direct child of it.
    const QWidget* icon = add->findChild<AppIcon*>();
    QTest::mouseClick(add, Qt::LeftButton, {}, icon->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWaitMs));
    // Null when no dialog came up; callers assert on the result before they use a helper that
    // relies on dialog_.
    dialog_ = openDialog() ? openDialog()->findChild<AddFixtureDialog*>() : nullptr;
    EXPECT_TRUE(dialog_);
    return dialog_;
  }
  QLineEdit* nameField() { return qobject_cast<QLineEdit*>(dialog_->nameField()->field()); }
  // Types the name and goes on with Next.
  void enterName(const QString& name) {
    QTest::keyClicks(nameField(), name);
    press("Next");
    ASSERT_EQ(dialog_->stage(), Stage::devices);
  }
  AppButton* button(const QString& label) { return buttonLabelled(dialog_, label); }
  // A button counts only if it has a callback, so one that is shown but disabled for lack of
  // onPressed gives false, just like a missing one.
  bool hasAction(const QString& label) {
    AppButton* found = button(label);
    return found && static_cast<bool>(found->params().onPressed);
  }
  // Returns void because ASSERT macros need it. A failed assertion leaves only this helper, and
  // the calling test goes on.
  void press(const QString& label) {
    ASSERT_TRUE(hasAction(label)) << label.toStdString();
    QTest::mouseClick(button(label), Qt::LeftButton);
  }
  // Ticks or unticks a device by a tap on the right end of its row, away from the check box, once
  // the row has its place in the dialog.
  void tap(const QString& id) {
    FixtureDeviceItem* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Rows are found by object name, which is the device id, and looked up again on every
          // poll because they may not exist yet when the stage changes. A row counts as in place
          // once its bottom right corner lies inside the dialog's box.
          item = dialog_->findChild<FixtureDeviceItem*>(id);
          return item && item->isVisible() &&
                 openDialog()->box()->geometry().contains(
                     item->mapTo(openDialog(), item->rect().bottomRight()));
        },
        kWaitMs));
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() - 3, item->height() / 2));
  }
  // Expects exactly one fixture on the tab, so a test that creates several in turn has to delete
  // the earlier ones. The last recorded edit mode call must name the new fixture, and none may
  // still be under way.
  bool waitForNewFixtureInEditMode() {
    return QTest::qWaitFor(
        [this] {
          return tab_->fixtures().size() == 1 && tab_->selectedFixture() &&
                 tab_->selectedFixture()->id == tab_->fixtures()[0].id &&
                 fixtureSpy_.editModeCalls.endsWith("enter " + tab_->fixtures()[0].name) &&
                 fixtureSpy_.underWay == 0;
        },
        kWaitMs);
  }

  // QPointer turns null when Qt destroys the widget, so closing the dialog or deleting the tab
  // leaves no dangling pointer here.
  QPointer<Fixtures> tab_;
  QPointer<AddFixtureDialog> dialog_;
};

TEST_F(SettingsAddFixtureDialogTest, DevicesTickedInOrderAreMappedWholeFromLightZeroInOneWrite) {
  storeDevice("d60", "Sixty", 60);
  storeDevice("d30", "Thirty", 30);
  storeDevice("d10", "Ten", 10);
  ASSERT_TRUE(openDialogFromTab());
  EXPECT_EQ(openDialog()->box()->size(), QSize(AddFixtureDialog::kWidth, AddFixtureDialog::kHeight));
  enterName("Porch");
  EXPECT_FALSE(hasAction("Add"));
  // The second tap on d10 unticks it, leaving d30 and d60. They were stored the other way round,
  // so the mapping below can only have its order from the taps.
  tap("d30");
  tap("d10");
  tap("d60");
  tap("d10");
  ASSERT_TRUE(openDialog()) << "a tap on a row closed the dialog";
  EXPECT_TRUE(hasAction("Add"));
  // Cleared just before Add, so the count of strip writes covers the creation alone.
  clearOperations();
  press("Add");
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWaitMs));
  ASSERT_TRUE(waitForNewFixtureInEditMode());
  EXPECT_EQ(operations().count(kStripWrite), 1);
  const std::vector<engine::Fixture> stored = storedFixtures();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].name, "Porch");
  ASSERT_EQ(stored[0].mappedDevices.size(), 2U);
  EXPECT_EQ(stored[0].mappedDevices[0].deviceId, "d30");
  EXPECT_EQ(stored[0].mappedDevices[0].deviceRect.x, 0U);
  EXPECT_EQ(stored[0].mappedDevices[0].deviceRect.width, 30U);
  // The second device also starts at x 0, not at 30: the rectangle is counted in the device's own
  // lights, not along the fixture.
  EXPECT_EQ(stored[0].mappedDevices[1].deviceId, "d60");
  EXPECT_EQ(stored[0].mappedDevices[1].deviceRect.x, 0U);
  EXPECT_EQ(stored[0].mappedDevices[1].deviceRect.width, 60U);
  EXPECT_FALSE(stored[0].mappedDevices[0].reversed || stored[0].mappedDevices[1].reversed);
  EXPECT_EQ(tab_->details()->mappedDevices(), stored[0].mappedDevices);
}

// Skip makes the fixture without mapping; a name of blanks is a name and is stored as entered.
TEST_F(SettingsAddFixtureDialogTest, SkipStoresTheNameAsEnteredWithoutMappingAndSelectsTheFixture) {
  storeDevice("d30", "Thirty", 30);
  ASSERT_TRUE(openDialogFromTab());
  enterName("   ");
  // Ticked on purpose, to show that Skip ignores the choice.
  tap("d30");
  press("Skip");
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWaitMs));
  ASSERT_TRUE(waitForNewFixtureInEditMode());
  const std::vector<engine::Fixture> stored = storedFixtures();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].name, "   ");
  EXPECT_TRUE(stored[0].mappedDevices.empty());
  // Once as the reload selects it in place of nothing, once as the tab selects it.
  EXPECT_EQ(fixtureSpy_.editModeCalls, QStringList({"enter    ", "enter    "}));
}

TEST_F(SettingsAddFixtureDialogTest, EnterGoesOnOnlyWithANameAndThenAddsTheTickedDevices) {
  storeDevice("d30", "Thirty", 30);
  ASSERT_TRUE(openDialogFromTab());
  // The keyboard steps below need the name field to have the focus, so this waits until the dialog
  // has given it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->window()->focusWidget() == nameField(); }, kWaitMs));
  EXPECT_EQ(nameField()->placeholderText(), "Enter a fixture name");
  EXPECT_FALSE(hasAction("Next"));
  // Without a name, Enter must neither move on to the devices nor close the dialog.
  pressEnter(dialog_->window());
  EXPECT_EQ(dialog_->stage(), Stage::name);
  EXPECT_TRUE(openDialog());

  QTest::keyClicks(nameField(), "Hall");
  EXPECT_TRUE(hasAction("Next"));
  pressEnter(dialog_->window());
  ASSERT_EQ(dialog_->stage(), Stage::devices);
  EXPECT_FALSE(nameField()->isVisible());
  tap("d30");
  // The same key now stands for Add: the stored fixture has the one ticked device, which Skip
  // would have left out.
  EXPECT_TRUE(pressEnter(dialog_->window()));
  ASSERT_TRUE(waitForNewFixtureInEditMode());
  const std::vector<engine::Fixture> stored = storedFixtures();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].name, "Hall");
  EXPECT_EQ(stored[0].mappedDevices.size(), 1U);
}

TEST_F(SettingsAddFixtureDialogTest, WithoutStoredDevicesTheDialogSaysHowToConnectLights) {
  ASSERT_TRUE(openDialogFromTab());
  enterName("Hall");
  // Collected over the polls, since the hint may appear some time after the stage has changed.
  // Only the start of its text is compared.
  bool hinted = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QLabel* label : dialog_->findChildren<QLabel*>()) {
          hinted |=
              label->isVisible() && label->text().startsWith("To connect this fixture to physical lights");
        }
        return hinted;
      },
      kWaitMs));
  EXPECT_FALSE(hasAction("Add"));
  EXPECT_TRUE(hasAction("Skip"));
  EXPECT_TRUE(hasAction("Cancel"));
}

// The engine's message may hold anything: the dialog shows it as it is, never as markup.
TEST_F(SettingsAddFixtureDialogTest, AFailureMessageLikeMarkupShowsAsItIs) {
  ASSERT_TRUE(openDialogFromTab());
  enterName("Porch");
  // Set after the dialog has reached its second stage, so the failure meets the creation that Skip
  // starts.
  injectFailure("fixture__fixture_create", 1, kMarkupName);
  press("Skip");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->failure().isEmpty(); }, kWaitMs));
  EXPECT_TRUE(showsAsItIs(*dialog_, kMarkupName));
}

// A failed step of the creation shows the engine's message and gives the buttons back; the next
// try goes through.
TEST_F(SettingsAddFixtureDialogTest, AFailedCreationShowsTheMessageWithLiveButtons) {
  struct Row {
    const char* name;
    const char* operation;
    int kind;
    const char* message;
  };
  // One failure for each step of the creation: making the fixture, mapping a device and writing
  // the strip. The row's name also serves as the fixture's name.
  const std::vector<Row> rows = {
      {"create", "fixture__fixture_create", 1, "name taken"},
      {"map a device", "strip_fixture__strip_fixture_add_device", 0, "device gone"},
      {"write", kStripWrite, 0, "disk full"},
  };
  storeDevice("d30", "Thirty", 30);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(openDialogFromTab());
    enterName(row.name);
    tap("d30");
    injectFailure(row.operation, row.kind, row.message);
    press("Add");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->failure().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(dialog_->failure().contains(row.message)) << dialog_->failure().toStdString();
    EXPECT_FALSE(dialog_->creating());
    EXPECT_TRUE(hasAction("Add"));
    EXPECT_TRUE(hasAction("Skip"));
    EXPECT_TRUE(hasAction("Cancel"));
    // Holds for the later steps too: a creation that fails while mapping or writing must not leave
    // a half-made fixture in the store.
    EXPECT_TRUE(storedFixtures().empty());
    // Pressed again without typing or ticking anything, so the dialog must have kept both the name
    // and the choice.
    press("Add");
    ASSERT_TRUE(waitForNewFixtureInEditMode());
    EXPECT_EQ(storedFixtures().size(), 1U);
    closeDialogs();
    // The next row opens a new tab and waits for a single fixture, so the tab, the stored fixture
    // and the recorded calls all go. The device stays, as it was stored before the loop.
    delete tab_;
    for (const engine::Fixture& fixture : storedFixtures()) {
      ASSERT_TRUE(settled(api().qxrootApiFixtureFixtureDelete(fixture)));
    }
    fixtureSpy_.editModeCalls.clear();
  }
}

}  // namespace
}  // namespace glowmere::testing
