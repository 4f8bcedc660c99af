/*
 * Runs the Devices tab in a window and checks what it shows and which engine calls it makes. A
 * test stores devices straight in the engine, opens the tab, then clicks, drags or raises engine
 * events and polls until the effect is seen. Polling runs the Qt event loop, but the delay before
 * a brightness is stored passes only when a test moves the manual clock. Tests that count calls
 * clear the operation record after opening the tab, so that its first load doesn't count.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <chrono>

#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_icon.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_knob.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_test_support.h"
#include "pages/fixture_devices/add_fixture_devices_dialog.h"
#include "pages/fixture_devices/fixture_device_details.h"
#include "pages/fixture_devices/fixture_devices.h"
#include "pages/fixture_devices/fixture_devices_test_support.h"

// The Devices tab and its details pane against the stand-in's stored devices.
namespace glowmere {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAll = "fixture_device__fixture_device_all";
constexpr const char* kSetMaxBrightness = "fixture_device__fixture_device_set_max_brightness";

// Qt wants two button values: the one that caused the event, which is none for a move, and
// `buttons`, those held afterwards. So a drag passes LeftButton for its press and moves, and
// NoButton for its release.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

class FixtureDevicesTabTest : public testing::FixtureDevicesTest {
 protected:
  // Waits for the first load, so callers can read devices() and details() straight away. The
  // window's layout owns the tab, though a test may delete it sooner.
  FixtureDevices* openTab() {
    auto* tab = new FixtureDevices(pageEngine());
    host(tab);
    EXPECT_TRUE(QTest::qWaitFor([tab] { return tab->loaded(); }, testing::kWaitMs));
    return tab;
  }

  // Tiles are found by the device id as object name. Gives null when none is visible; callers
  // don't check, so the device must be loaded first.
  static AppListTile* row(FixtureDevices* tab, const QString& id) {
    for (AppListTile* tile : tab->findChildren<AppListTile*>(id)) {
      if (tile->isVisible()) return tile;
    }
    return nullptr;
  }

  // Drags the pane's knob down by `steps` coarse steps, one step per move, advancing the clock
  // 100 ms after each.
  void turnDown(FixtureDevices* tab, int steps) {
    QWidget* dial = tab->details()->knob()->dial();
    sendMouse(dial, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    for (int step = 1; step <= steps; ++step) {
      // Positions count from the press point, not from the last move: 20 pixels are one step of
      // 0.1, so three steps end at y = 70 and take off 0.3.
      sendMouse(dial, QEvent::MouseMove, {10, 10 + 20 * step}, Qt::LeftButton);
      clock_.advanceTo(clock_.now() + 100ms);
    }
    sendMouse(dial, QEvent::MouseButtonRelease, {10, 10 + 20 * steps}, Qt::NoButton);
  }

  double storedBrightness(const QString& id) {
    for (const engine::FixtureDevice& device : stored()) {
      if (device.id == id) return device.maxBrightness;
    }
    return -1;
  }
};

TEST_F(FixtureDevicesTabTest, AnEmptyStoreShowsAGlowingAddButtonAndNoDetails) {
  FixtureDevices* tab = openTab();
  EXPECT_TRUE(tab->devices().empty());
  EXPECT_EQ(tab->details(), nullptr);
  EXPECT_FALSE(tab->selectedDevice().has_value());
  EXPECT_NE(tab->addButton()->glowAnimation(), nullptr);

  store("a", "Alpha");
  tab->refresh();
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->details() != nullptr; }, testing::kWaitMs));
  EXPECT_EQ(tab->selectedDevice()->id, QStringLiteral("a"));
  EXPECT_EQ(tab->addButton()->glowAnimation(), nullptr);
}

TEST_F(FixtureDevicesTabTest, TheAddButtonOpensTheDialogOverTheWindowAndFinishReloads) {
  FixtureDevices* tab = openTab();
  QTest::mouseClick(tab->addButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return testing::openDialog() != nullptr; }, testing::kWaitMs));
  AppDialog* dialog = testing::openDialog();
  EXPECT_EQ(dialog->box()->size(), QSize(window()->width() / 2, static_cast<int>(window()->height() * 0.9)));
  auto* content = dialog->findChild<AddFixtureDevicesDialog*>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([content] { return content->checkboxOf("a") && content->addEnabled(); },
                              testing::kWaitMs));
  for (const QString& id : testing::kDiscoveredIds) {
    AppCheckbox* box = content->checkboxOf(id);
    // A click toggles, so only ticked boxes are clicked. If `busy` stayed ticked, its failed
    // pairing would stop the dialog at its error stage, short of finished.
    if (box && id != "a" && box->shownValue()) QTest::mouseClick(box->box(), Qt::LeftButton);
  }
  ASSERT_TRUE(testing::pressEnter(dialog));
  ASSERT_TRUE(QTest::qWaitFor(
      [content] { return content->stage() == AddFixtureDevicesDialog::Stage::finished; }, testing::kWaitMs));
  ASSERT_TRUE(testing::pressEnter(dialog));
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->devices().size() == 1; }, testing::kWaitMs));
  EXPECT_EQ(tab->selectedDevice()->id, QStringLiteral("a"));
  EXPECT_NE(tab->details(), nullptr);
}

TEST_F(FixtureDevicesTabTest, TheSelectionFollowsTheDeviceAcrossReloadsElseTheFirst) {
  store("a", "Alpha");
  store("b", "Bravo");
  store("c", "Charlie");
  FixtureDevices* tab = openTab();
  EXPECT_EQ(tab->selectedDevice()->id, QStringLiteral("a"));
  QTest::mouseClick(row(tab, "b"), Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_EQ(tab->selectedDevice()->id, QStringLiteral("b"));
  EXPECT_EQ(tab->details()->device().id, QStringLiteral("b"));

  setHealth("c", 3, {"burnt"});
  // Seeing the new health proves that a reload took place, so the selection check below isn't made
  // on the old list.
  ASSERT_TRUE(
      QTest::qWaitFor([tab] { return tab->devices().back().health == engine::FixtureHealth::error("burnt"); },
                      testing::kWaitMs));
  EXPECT_EQ(tab->selectedDevice()->id, QStringLiteral("b"));

  ASSERT_TRUE(testing::settled(api().qxrootApiFixtureDeviceFixtureDeviceDelete(*tab->selectedDevice())));
  // The delete went straight to the engine; this event makes the tab read the store again and find
  // b gone.
  emitHealthChanged("b");
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->devices().size() == 2; }, testing::kWaitMs));
  EXPECT_EQ(tab->selectedDevice()->id, QStringLiteral("a"));
  EXPECT_EQ(tab->details()->device().id, QStringLiteral("a"));
}

TEST_F(FixtureDevicesTabTest, AHealthEventForAnyDeviceReloadsAndASceneEventDoesNot) {
  store("a", "Alpha");
  openTab();
  // The listener is subscribed once the first frame is out.
  QTest::qWait(50);
  clearOperations();
  // Each scene event goes before a health event, so a reload it caused would add to the final
  // count. Four events must give exactly two reads; waitForCalls() also accepts more, hence the
  // exact check at the end. No device `ghost` is stored, which shows that the id doesn't matter.
  emitSceneChanged(7);
  emitHealthChanged("ghost");
  ASSERT_TRUE(waitForCalls(kAll));
  emitSceneChanged(8);
  emitHealthChanged("a");
  ASSERT_TRUE(waitForCalls(kAll, 2));
  EXPECT_EQ(operations().count(kAll), 2);
}

TEST_F(FixtureDevicesTabTest, KnobTurnsWithinHalfASecondStoreOneValueTheLast) {
  store("a", "Alpha", 1.0);
  FixtureDevices* tab = openTab();
  clearOperations();
  // Five moves, at 0, 100, 200, 300 and 400 ms, take 1.0 down to 0.5 and leave the clock at 500.
  // Each move restarts a 500 ms wait, so the value is due at 900: no call yet at 899, one at 900.
  // A wait that wasn't restarted would have ended at 500.
  turnDown(tab, 5);
  EXPECT_DOUBLE_EQ(tab->details()->maxBrightness(), 0.5);
  clock_.advanceTo(clock_.now() + 399ms);
  EXPECT_EQ(operations().count(kSetMaxBrightness), 0);
  clock_.advanceTo(clock_.now() + 1ms);
  ASSERT_TRUE(waitForCalls(kSetMaxBrightness));
  EXPECT_EQ(storedBrightness("a"), static_cast<double>(0.5F));
  EXPECT_EQ(operations().count(kSetMaxBrightness), 1);
}

TEST_F(FixtureDevicesTabTest, AChangeStillWaitingIsStoredOnItsDeviceWhenThePaneMovesOnOrGoes) {
  struct Row {
    const char* name;
    std::function<void(FixtureDevices*)> leave;
  };
  const std::vector<Row> rows = {
      {"another device selected",
       [](FixtureDevices* tab) { QTest::mouseClick(row(tab, "b"), Qt::LeftButton, {}, QPoint(20, 10)); }},
      {"the tab left", [](FixtureDevices* tab) { delete tab; }},
  };
  for (const Row& scenario : rows) {
    SCOPED_TRACE(scenario.name);
    clearStore();
    store("a", "Alpha", 1.0);
    store("b", "Bravo", 1.0);
    FixtureDevices* tab = openTab();
    clearOperations();
    // One step leaves the clock 100 ms into the 500 ms wait, and it stays there until the call is
    // seen. So the call must come from leaving the device, not from the timer.
    turnDown(tab, 1);
    scenario.leave(tab);
    ASSERT_TRUE(waitForCalls(kSetMaxBrightness));
    // The value comes back in single precision: 0.9F widened to double differs from 0.9, so an
    // exact comparison with 0.9 would fail.
    EXPECT_EQ(storedBrightness("a"), static_cast<double>(0.9F));
    EXPECT_EQ(storedBrightness("b"), 1.0);
    // This passes the old deadline: a timer still running would now store a second time.
    clock_.advanceTo(clock_.now() + 1s);
    QTest::qWait(20);
    EXPECT_EQ(operations().count(kSetMaxBrightness), 1);
    // In the other case `tab` is already deleted, so it may be touched only here. Deleting it
    // empties the window for the next row.
    if (scenario.name == std::string("another device selected")) {
      EXPECT_EQ(tab->details()->device().id, QStringLiteral("b"));
      EXPECT_DOUBLE_EQ(tab->details()->knob()->value(), 1.0);
      delete tab;
    }
  }
}

TEST_F(FixtureDevicesTabTest, TheKnobLabelIsThePercentRoundedHalfAwayFromZero) {
  struct Row {
    double value;
    QString label;
  };
  // The telling row is 0.005: half a percent gives 1%, where rounding half to even would give 0%.
  // At 0.004, 0.4 percent rounds down to 0%.
  for (const Row& row :
       std::vector<Row>{{0.999, "100%"}, {0.005, "1%"}, {0, "0%"}, {0.5, "50%"}, {0.004, "0%"}}) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(maxBrightnessText(row.value), row.label);
    engine::FixtureDevice device{
        "a", "Alpha", "WLED strip", 60, 40, row.value, engine::FixtureHealth::ok(), "wled 10.0.0.7:80"};
    FixtureDeviceDetails pane(pageEngine(), device);
    QStringList texts;
    for (QLabel* label : pane.knob()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(row.label)) << texts.join(',').toStdString();
  }
}

TEST_F(FixtureDevicesTabTest, AWarningWithoutTextsShowsTheIconAndNoRows) {
  store("a", "Alpha");
  setHealth("a", 2, {});
  FixtureDevices* tab = openTab();
  ASSERT_EQ(tab->devices().front().health, engine::FixtureHealth::warning({}));
  const QList<AppIcon*> icons = row(tab, "a")->findChildren<AppIcon*>();
  bool warned = false;
  for (AppIcon* icon : icons) warned = warned || icon->iconColor() == QColor::fromRgba(0xFFFF9800);
  EXPECT_TRUE(warned);
  EXPECT_TRUE(tab->details()->findChildren<AppIcon*>().isEmpty());

  // The open tab takes up the new health without refresh(). Word wrap tells the warning labels
  // from the pane's others, and comparing whole lists checks their order too.
  setHealth("a", 2, {"too hot", "fan stopped"});
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->details()->findChildren<AppIcon*>().size() == 2; },
                              testing::kWaitMs));
  QStringList shown;
  for (QLabel* label : tab->details()->findChildren<QLabel*>()) {
    if (label->wordWrap()) shown << label->text();
  }
  EXPECT_EQ(shown, (QStringList{"too hot", "fan stopped"}));
}

// The model and the health warnings come from the device: a label shows them as they
// are, never as markup.
TEST_F(FixtureDevicesTabTest, TextsFromTheDeviceShowAsPlainText) {
  const engine::FixtureDevice device{"a",
                                     "Alpha",
                                     "<b>WLED</b>",
                                     60,
                                     40,
                                     0.5,
                                     engine::FixtureHealth::warning({"<img src=\"x\">hot"}),
                                     "wled 10.0.0.7:80"};
  FixtureDeviceDetails pane(pageEngine(), device);
  QStringList outside;
  for (QLabel* label : pane.findChildren<QLabel*>()) {
    if (label->text().contains(u'<')) {
      outside << label->text();
      // In its default AutoText format a QLabel renders text that looks like markup, so the format
      // has to be set.
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
  }
  // The model and the one warning hold a `<`. Without this count the loop would pass even if
  // neither were shown.
  EXPECT_EQ(outside.size(), 2) << outside.join(',').toStdString();
}

TEST_F(FixtureDevicesTabTest, AFailedDeleteLeavesTheAlertOpenAndADeleteReloads) {
  store("a", "Alpha");
  store("b", "Bravo");
  FixtureDevices* tab = openTab();
  // One call uses the failure up: the first click on Delete meets it, the second goes through.
  injectFailure("fixture_device__fixture_device_delete", 0, "locked");
  AppIconButton* remove = row(tab, "a")->findChildren<AppIconButton*>().last();
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return testing::openDialog() != nullptr; }, testing::kWaitMs));
  AppDialog* alert = testing::openDialog();
  QStringList labels;
  for (QLabel* label : alert->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Delete Fixture?")) << labels.join('|').toStdString();
  EXPECT_TRUE(
      labels.contains("Are you sure you want to delete this fixture? This will also remove it from all "
                      "scenes that use it."));
  AppButton* confirm = testing::buttonLabelled(alert, "Delete");
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  // Delete is also enabled before the click, so waiting for the button alone could end before the
  // call was made.
  ASSERT_TRUE(waitForCalls("fixture_device__fixture_device_delete"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return testing::buttonLabelled(alert, "Delete") &&
               testing::buttonLabelled(alert, "Delete")->isEnabled();
      },
      testing::kWaitMs));
  EXPECT_EQ(testing::openDialog(), alert);
  EXPECT_EQ(stored().size(), 2U);

  QTest::mouseClick(testing::buttonLabelled(alert, "Delete"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return testing::openDialog() == nullptr; }, testing::kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->devices().size() == 1; }, testing::kWaitMs));
  EXPECT_EQ(tab->selectedDevice()->id, QStringLiteral("b"));
}

}  // namespace
}  // namespace glowmere
