/*
 * Adds two devices to an existing fixture through the dialog behind the details' add button and
 * checks that the engine gets them in a single strip write. The fixture is stored before the tab
 * is created, so its details can load without a click; the dialog is then opened, two rows are
 * ticked and Add is pressed.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "pages/settings/fixtures/add_mapped_device_dialog.h"
#include "pages/settings/fixtures/fixture_device_list.h"
#include "pages/settings/fixtures/fixtures.h"
#include "pages/settings/fixtures_test_support.h"
#include "widgets/kit/app_button.h"
#include "widgets/kit/app_icon_button.h"
#include "widgets/kit/dialog_test_support.h"

namespace glowmere::testing {
namespace {

class AddMappedDeviceDialogTest : public FixturesTest {
 protected:
  // Looks in whichever dialog is open at the time, so it needs one to be open.
  bool hasAction(const QString& label) {
    AppButton* found = buttonLabelled(openDialog(), label);
    return found && static_cast<bool>(found->params().onPressed);
  }

  QPointer<Fixtures> tab_;
};

TEST_F(AddMappedDeviceDialogTest, TheMappedDeviceDialogAddsTheTickedDevicesInOneUpdate) {
  const engine::FixtureDevice sixty = storeDevice("d60", "Sixty", 60);
  const engine::FixtureDevice thirty = storeDevice("d30", "Thirty", 30);
  const engine::Fixture fixture = storeFixture("F");
  tab_ = new Fixtures(fixturesEngine());
  host(tab_);
  ASSERT_TRUE(QTest::qWaitFor([this] { return tab_->details() && tab_->details()->loaded(); }, kWaitMs));
  clearOperations();
  QTest::mouseClick(tab_->details()->addButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWaitMs));
  auto* dialog = openDialog()->findChild<AddMappedDeviceDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(hasAction("Add"));
  // Ticked in the opposite order to how they were stored, so the mapping shows that the order of
  // the clicks counts.
  for (const char* id : {"d30", "d60"}) {
    auto* item = dialog->findChild<FixtureDeviceItem*>(id);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() - 3, item->height() / 2));
  }
  ASSERT_TRUE(hasAction("Add"));
  QTest::mouseClick(buttonLabelled(openDialog(), "Add"), Qt::LeftButton);
  ASSERT_TRUE(waitForCalls(kStripWrite));
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWaitMs));
  // Waits for the fixtures to be read again after the write, so a second write made up to then
  // would show in the count below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return operations().count(kFixtureAll) >= 1; }, kWaitMs));
  EXPECT_EQ(operations().count(kStripWrite), 1);
  const std::vector<engine::Fixture> stored = storedFixtures();
  ASSERT_EQ(stored.size(), 1U);
  ASSERT_EQ(stored[0].mappedDevices.size(), 2U);
  EXPECT_EQ(stored[0].mappedDevices[0].deviceId, thirty.id);
  EXPECT_EQ(stored[0].mappedDevices[0].deviceRect.width, 30U);
  EXPECT_EQ(stored[0].mappedDevices[1].deviceId, sixty.id);
  EXPECT_EQ(stored[0].mappedDevices[1].deviceRect.width, 60U);
  // The id is unchanged: the existing fixture was updated, not replaced by a new one.
  EXPECT_EQ(fixture.id, stored[0].id);
}

}  // namespace
}  // namespace glowmere::testing
