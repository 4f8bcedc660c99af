/*
 * Checks the fixture list of the Fixtures tab: selection and the edit mode that follows it,
 * reloading, the row texts, renaming and deleting. Selecting a fixture puts an enter call on a
 * queue that runs one call at a time, and closing the tab exits edit mode for the fixture then
 * selected. fixtureSpy_ records these calls in order and how many ran at once, while operations()
 * counts what reached the engine. Calls are asynchronous, so a test waits for the expected record
 * before it takes the next step or compares counts.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <stdexcept>

#include "l10n/app_localizations.h"
#include "pages/settings/fixtures/fixtures.h"
#include "pages/settings/fixtures_test_support.h"
#include "widgets/kit/app_icon_button.h"
#include "widgets/kit/app_list_tile.h"
#include "widgets/kit/app_pulldown_button.h"
#include "widgets/kit/dialog_test_support.h"

namespace glowmere::testing {
namespace {

class FixturesTabTest : public FixturesTest {
 protected:
  Fixtures* openTab(const QLocale& locale = QLocale(QLocale::English)) {
    auto* tab = new Fixtures(fixturesEngine());
    host(tab, locale);
    tab_ = tab;
    return tab;
  }
  bool waitLoaded() {
    return QTest::qWaitFor([this] { return tab_ && tab_->loaded(); }, kWaitMs);
  }
  // Waits until the edit-mode calls made so far are `calls`.
  bool waitForEditMode(const QStringList& calls) {
    // The whole list must match, so an extra call or a different order ends in a timeout. No call
    // may still be running either, as one could be recorded before it has finished.
    return QTest::qWaitFor([&] { return fixtureSpy_.editModeCalls == calls && fixtureSpy_.underWay == 0; },
                           kWaitMs);
  }
  // Rows carry the fixture id as their object name. Look the row up again after a reload instead
  // of keeping the pointer.
  AppListTile* row(const engine::Fixture& fixture) { return tab_->findChild<AppListTile*>(fixture.id); }
  void closeTab() {
    delete tab_;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QPointer<Fixtures> tab_;
};

TEST_F(FixturesTabTest, AnEmptyStoreGlowsTheAddButtonAndEntersNoEditMode) {
  openTab();
  ASSERT_TRUE(waitLoaded());
  EXPECT_TRUE(tab_->fixtures().empty());
  EXPECT_FALSE(tab_->selectedFixture());
  EXPECT_NE(tab_->addButton()->glowAnimation(), nullptr);
  closeTab();
  // Counted after closing as well: with no fixture selected there is nothing to exit.
  EXPECT_EQ(operations().count(kEnterEditMode) + operations().count(kExitEditMode), 0);
  EXPECT_TRUE(fixtureSpy_.editModeCalls.isEmpty());
}

TEST_F(FixturesTabTest, FixturesSelectedFastEnterEditModeOneAtATimeAndOnlyTheLastExits) {
  const engine::Fixture a = storeFixture("A");
  const engine::Fixture b = storeFixture("B");
  const engine::Fixture c = storeFixture("C");
  openTab();
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(tab_->addButton()->glowAnimation(), nullptr);
  // Opening the tab selects the first fixture by itself, which makes the first call.
  ASSERT_TRUE(waitForEditMode({"enter A"}));
  clearOperations();
  QTest::mouseClick(row(a), Qt::LeftButton);
  QTest::mouseClick(row(b), Qt::LeftButton);
  QTest::mouseClick(row(c), Qt::LeftButton);
  // The second "enter A" comes from clicking A although it was already selected: a click makes a
  // call even without a change of selection.
  ASSERT_TRUE(waitForEditMode({"enter A", "enter A", "enter B", "enter C"}));
  EXPECT_EQ(fixtureSpy_.mostUnderWay, 1);
  EXPECT_EQ(operations().count(kEnterEditMode), 3);
  // Moving on to another fixture sends no exit for the one left behind; the single exit comes from
  // closing the tab, for C.
  EXPECT_EQ(operations().count(kExitEditMode), 0);
  EXPECT_EQ(tab_->selectedFixture()->id, c.id);
  closeTab();
  ASSERT_TRUE(waitForCalls(kExitEditMode));
  EXPECT_TRUE(waitForEditMode({"enter A", "enter A", "enter B", "enter C", "exit C"}));
  EXPECT_EQ(operations().count(kExitEditMode), 1);
}

// The call after a failed one still runs: a fixture never stays out of edit mode because the one
// before it failed.
TEST_F(FixturesTabTest, AFailedEnterLetsTheCallsQueuedAfterItThrough) {
  const engine::Fixture a = storeFixture("A");
  const engine::Fixture b = storeFixture("B");
  const engine::Fixture c = storeFixture("C");
  openTab();
  ASSERT_TRUE(waitLoaded());
  ASSERT_TRUE(waitForEditMode({"enter A"}));
  clearOperations();
  injectFailure(kEnterEditMode, 0, "busy");
  QTest::mouseClick(row(a), Qt::LeftButton);
  QTest::mouseClick(row(b), Qt::LeftButton);
  QTest::mouseClick(row(c), Qt::LeftButton);
  // The spy lists the failed call too, so the record is the same as in a run without failures. The
  // calls must still not overlap.
  ASSERT_TRUE(waitForEditMode({"enter A", "enter A", "enter B", "enter C"}));
  EXPECT_TRUE(waitForCalls(kEnterEditMode, 3));
  EXPECT_EQ(fixtureSpy_.mostUnderWay, 1);
}

TEST_F(FixturesTabTest, TheQueueHandsEachFailureToItsOwnCallerOnly) {
  CallQueue queue;
  Gate gate;
  QStringList ran;
  auto step = [&](QString name, bool fails) -> CallQueue::Operation {
    // The name and the flag are copied, since step() has returned by the time the queue runs the
    // operation. The gate and the record are locals of the test and are held by reference.
    return [&, name, fails]() -> QCoro::Task<> {
      co_await gate.wait();
      ran << name;
      if (fails) throw std::runtime_error("refused");
    };
  };
  auto first = engine::testing::completion(queue.queue(step("first", true)));
  auto second = engine::testing::completion(queue.queue(step("second", false)));
  auto third = engine::testing::completion(queue.queue(step("third", false)));
  // Before the gate opens for the first time nothing has run, before the second time one step has,
  // and before the third time two. The third caller must therefore still be waiting on each pass.
  for (int opened = 0; opened < 3; ++opened) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == opened; }, kWaitMs));
    EXPECT_FALSE(third.isReady());
    gate.open();
  }
  ASSERT_TRUE(finishes(third));
  EXPECT_EQ(ran, QStringList({"first", "second", "third"}));
  // The failure comes back as a value here. It belongs to the first caller; the two steps behind
  // it ran and report none.
  EXPECT_TRUE(engine::testing::awaitTask(std::move(first)).failure);
  EXPECT_FALSE(engine::testing::awaitTask(std::move(second)).failure);
  EXPECT_FALSE(engine::testing::awaitTask(std::move(third)).failure);
}

TEST_F(FixturesTabTest, AReloadKeepsTheSelectionOrFallsBackToTheFirstFixture) {
  const engine::Fixture a = storeFixture("A");
  const engine::Fixture b = storeFixture("B");
  openTab();
  ASSERT_TRUE(waitLoaded());
  ASSERT_TRUE(waitForEditMode({"enter A"}));
  QTest::mouseClick(row(b), Qt::LeftButton);
  // Waited for before the reloads, so that calls counted from here on can only come from them.
  ASSERT_TRUE(waitForEditMode({"enter A", "enter B"}));

  // Renaming keeps the id: the selection stays and no call is made.
  ASSERT_TRUE(
      settled(api().qxrootApiFixtureFixtureWrite(engine::Fixture{b.id, "  Bee", b.width, b.height, {}})));
  ASSERT_TRUE(settled(tab_->refresh()));
  EXPECT_EQ(tab_->selectedFixture()->name, "  Bee");
  // Still the two calls from before: a reload that finds the selected id again does not enter edit
  // mode a second time.
  EXPECT_EQ(fixtureSpy_.editModeCalls.size(), 2);

  // The selected fixture goes: the first is selected and enters edit mode.
  ASSERT_TRUE(settled(api().qxrootApiFixtureFixtureDelete(b)));
  ASSERT_TRUE(settled(tab_->refresh()));
  EXPECT_EQ(tab_->selectedFixture()->id, a.id);
  ASSERT_TRUE(waitForEditMode({"enter A", "enter B", "enter A"}));

  // The last goes: nothing is selected and nothing is called.
  ASSERT_TRUE(settled(api().qxrootApiFixtureFixtureDelete(a)));
  ASSERT_TRUE(settled(tab_->refresh()));
  EXPECT_FALSE(tab_->selectedFixture());
  EXPECT_NE(tab_->addButton()->glowAnimation(), nullptr);
  closeTab();
  // Three enters and no exit: the deleted fixtures were not exited, and closing without a
  // selection adds nothing.
  EXPECT_EQ(fixtureSpy_.editModeCalls.size(), 3);
}

TEST_F(FixturesTabTest, RowsShowTheWidthAndTheMappedDeviceCount) {
  struct Row {
    const char* name;
    QLocale locale;
    int devices;
    QString info;
  };
  const engine::FixtureDevice d1 = storeDevice("d1", "One", 30);
  const engine::FixtureDevice d2 = storeDevice("d2", "Two", 30);
  const std::vector<Row> rows = {
      {"two devices", QLocale(QLocale::English), 2, "60px 2 devices"},
      {"two devices in French", QLocale(QLocale::French), 2, "60px 2 périphériques"},
      {"one device", QLocale(QLocale::English), 1, "30px 1 device"},
      {"none", QLocale(QLocale::English), 0, "0px 0 device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<engine::FixtureDevice> devices = {d1, d2};
    // Cuts the list from the back: 2 keeps both strips, 30 + 30 = 60px, 1 keeps d1 with 30px, and
    // 0 gives 0px with the singular "device".
    devices.resize(static_cast<std::size_t>(row.devices));
    const engine::Fixture stored = storeFixture("F", devices);
    EXPECT_EQ(Fixtures::fixtureInfo(stored, lookupAppLocalizations(row.locale)), row.info);
  }
}

TEST_F(FixturesTabTest, RenamingStoresTheTextAsEnteredAndKeepsTheMapping) {
  const engine::FixtureDevice device = storeDevice("d1", "One", 30);
  const engine::Fixture a = storeFixture("A", {device});
  openTab();
  ASSERT_TRUE(waitLoaded());
  auto* actions = row(a)->findChild<AppPulldownButton*>();
  ASSERT_TRUE(actions);
  QTest::mouseClick(actions->iconButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return actions->menu() && actions->menu()->isVisible(); }, kWaitMs));
  // The first action of the row's menu renames, the second deletes.
  actions->menu()->actions().at(0)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWaitMs));
  auto* field = openDialog()->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->placeholderText(), "Enter a fixture name");
  // The spaces on both sides must survive, so nothing may trim the text on its way to the store.
  QTest::keyClicks(field, " Porch ");
  QTest::mouseClick(buttonLabelled(openDialog(), "Rename"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab_->selectedFixture()->name == " Porch "; }, kWaitMs));
  const std::vector<engine::Fixture> stored = storedFixtures();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].name, " Porch ");
  // The rename writes the whole fixture, so a write that left out the mappings would erase them.
  EXPECT_EQ(stored[0].mappedDevices, a.mappedDevices);
}

TEST_F(FixturesTabTest, DeletingAsksFirstAndAFailedDeleteLeavesTheAlertOpen) {
  const engine::Fixture a = storeFixture("A");
  openTab();
  ASSERT_TRUE(waitLoaded());
  auto* actions = row(a)->findChild<AppPulldownButton*>();
  QTest::mouseClick(actions->iconButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return actions->menu() && actions->menu()->isVisible(); }, kWaitMs));
  actions->menu()->actions().at(1)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWaitMs));
  QWidget* alert = openDialog();
  bool titled = false;
  for (QLabel* label : alert->findChildren<QLabel*>()) titled |= label->text() == "Delete Fixture?";
  EXPECT_TRUE(titled);
  // Makes the first delete fail. The same alert must stay open and the fixture stay stored, so
  // that the user can try again from there.
  injectFailure("fixture__fixture_delete", 0, "locked");
  QTest::mouseClick(buttonLabelled(alert, "Delete"), Qt::LeftButton);
  ASSERT_TRUE(waitForCalls("fixture__fixture_delete"));
  EXPECT_EQ(openDialog(), alert);
  EXPECT_EQ(storedFixtures().size(), 1U);
  // The second try goes through: the list becomes empty and the alert closes.
  QTest::mouseClick(buttonLabelled(alert, "Delete"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab_->fixtures().empty(); }, kWaitMs));
  EXPECT_EQ(openDialog(), nullptr);
}

}  // namespace
}  // namespace glowmere::testing
