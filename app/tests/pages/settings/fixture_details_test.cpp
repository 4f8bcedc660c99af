/*
 * Checks how a fixture's devices are mapped: first the functions that turn a knob value into a
 * range, then the editor inside the Fixtures tab over stored fixtures. A knob turn waits for a
 * delay on clock_ before it becomes a strip write, after which the tab reads the fixture list
 * again. That delay passes only when a test advances clock_, while engine calls are waited for in
 * real time with qWaitFor. Tests therefore advance the clock first, then wait for the writes, and
 * then compare the store with the editor.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <optional>

#include "pages/settings/fixtures/drag_handle.h"
#include "pages/settings/fixtures/fixture_details.h"
#include "pages/settings/fixtures/fixtures.h"
#include "pages/settings/fixtures/mapping_range.h"
#include "pages/settings/fixtures_test_support.h"
#include "widgets/kit/app_checkbox.h"
#include "widgets/kit/app_icon_button.h"
#include "widgets/kit/app_knob.h"
#include "widgets/kit/plain_text_support.h"

namespace glowmere::testing {
namespace {

using namespace std::chrono_literals;

class FixtureDetailsTest : public FixturesTest {
 protected:
  // Opens the tab on the stored fixtures and waits for the editor of the first.
  FixtureDetails* openEditor() {
    tab_ = new Fixtures(fixturesEngine());
    host(tab_);
    EXPECT_TRUE(QTest::qWaitFor([this] { return tab_->details() && tab_->details()->loaded(); }, kWaitMs));
    // Drops the calls made while opening, so that later counts start from zero and cover just what
    // the test does.
    clearOperations();
    return tab_->details();
  }
  void closeTab() {
    delete tab_;
    // Carries out pending deleteLater() calls now instead of leaving them to an event loop, so
    // nothing of the old tab lingers into the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The fixture as stored now.
  engine::Fixture storedNow(const QString& id) {
    for (const engine::Fixture& fixture : storedFixtures()) {
      if (fixture.id == id) return fixture;
    }
    // A missing id fails the test but does not stop it. The empty fixture returned then makes a
    // caller's mappedDevices.at(0) throw instead of reading past the end.
    ADD_FAILURE() << "no fixture " << id.toStdString();
    return {};
  }
  void passDelay() { clock_.advanceTo(clock_.now() + FixtureDetails::kKnobDelay); }
  bool waitForWrites(int times) { return waitForCalls(kStripWrite, times); }
  // Waits until every write handed on so far has been stored and the tab has re-read its list.
  bool settledWrites(int times) {
    // Both counts start at the clearOperations() in openEditor(). This needs a living tab, since
    // it is the tab that reads the list again; after closeTab() wait for the write and poll the
    // store instead.
    return waitForWrites(times) &&
           QTest::qWaitFor([&] { return operations().count(kFixtureAll) >= times; }, kWaitMs);
  }

  QPointer<Fixtures> tab_;
};

// A start knob moves the left edge and keeps the end: 30.5 becomes 31, and with the end at 100 the
// width is 69. It stops one light before the end, so 130 gives 99 with width 1. An end knob keeps
// the start and stays between start + 1 and the light count: 10 with a start of 30 gives an end of
// 31, so width 1.
TEST(MappingRangeTest, KnobsRoundAndClampTheRange) {
  struct Row {
    const char* name;
    // True tests rangeForStart, false rangeForEnd; lightCount matters to the second alone.
    bool start;
    double value;
    engine::Rect rect;
    std::int64_t lightCount;
    // Start and width. There is no range when not even one light can be mapped: an end of 0 for
    // the start knob, a light count of 0 for the end knob.
    std::optional<MappingRange> range;
  };
  const engine::Rect whole{0, 0, 100, 1};
  const std::vector<Row> rows = {
      {"start 30.4", true, 30.4, whole, 100, MappingRange{30, 70}},
      {"start 30.5 rounds away from zero", true, 30.5, whole, 100, MappingRange{31, 69}},
      {"start at the end", true, 100, whole, 100, MappingRange{99, 1}},
      {"start past the end", true, 130, whole, 100, MappingRange{99, 1}},
      {"start below 0", true, -3, whole, 100, MappingRange{0, 100}},
      {"start with an end of 0", true, 0, engine::Rect{0, 0, 0, 1}, 100, std::nullopt},
      {"end 80.5", false, 80.5, whole, 100, MappingRange{0, 81}},
      {"end at the start", false, 30, engine::Rect{30, 0, 70, 1}, 100, MappingRange{30, 1}},
      {"end below the start", false, 10, engine::Rect{30, 0, 70, 1}, 100, MappingRange{30, 1}},
      {"end past the light count", false, 130, whole, 100, MappingRange{0, 100}},
      {"end on a device without lights", false, 1, engine::Rect{0, 0, 0, 1}, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<MappingRange> range =
        row.start ? rangeForStart(row.value, row.rect) : rangeForEnd(row.value, row.rect, row.lightCount);
    EXPECT_EQ(range, row.range);
  }
}

TEST_F(FixtureDetailsTest, AKnobTurnIsStoredOnceHalfASecondAfterTheLastTurn) {
  struct Row {
    const char* name;
    bool start;
    double value;
    std::uint64_t x;
    std::uint64_t width;
  };
  const std::vector<Row> rows = {
      {"start to 30.4", true, 30.4, 30, 70},
      {"end to 80.5", false, 80.5, 0, 81},
      {"start past the end", true, 120, 99, 1},
      {"end at the start", false, 0, 0, 1},
      {"end past the light count", false, 140, 0, 100},
  };
  const engine::FixtureDevice device = storeDevice("d", "Hundred", 100);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own fixture and deletes it at the end, so openEditor(), which shows the
    // first stored fixture, always lands on an untouched mapping of 0 to 100.
    const engine::Fixture fixture = storeFixture("F", {device});
    FixtureDetails* editor = openEditor();
    ASSERT_TRUE(editor);
    if (row.start) {
      editor->turnStart(0, row.value);
    } else {
      editor->turnEnd(0, row.value);
    }
    // One millisecond short of the 500 ms delay nothing may be written; the next millisecond makes
    // the turn due.
    clock_.advanceTo(clock_.now() + 499ms);
    EXPECT_EQ(operations().count(kStripWrite), 0);
    clock_.advanceTo(clock_.now() + 1ms);
    ASSERT_TRUE(settledWrites(1));
    const engine::Rect rect = storedNow(fixture.id).mappedDevices.at(0).deviceRect;
    EXPECT_EQ(rect.x, row.x);
    EXPECT_EQ(rect.width, row.width);
    closeTab();
    ASSERT_TRUE(settled(api().qxrootApiFixtureFixtureDelete(fixture)));
  }
}

TEST_F(FixtureDetailsTest, FiveTurnsWithinTheDelayStoreOnlyTheLast) {
  const engine::FixtureDevice device = storeDevice("d", "Hundred", 100);
  const engine::Fixture fixture = storeFixture("F", {device});
  FixtureDetails* editor = openEditor();
  for (int turn = 1; turn <= 5; ++turn) {
    // The turns go to 10, 20, 30, 40 and 50, each 100 ms after the one before and so within the
    // 500 ms delay. A new turn takes the place of the one still waiting.
    editor->turnStart(0, 10 * turn);
    clock_.advanceTo(clock_.now() + 100ms);
  }
  passDelay();
  ASSERT_TRUE(settledWrites(1));
  // Gives a timer left over from an earlier turn time to fire, which would show as a second write.
  clock_.advanceTo(clock_.now() + 2s);
  EXPECT_EQ(operations().count(kStripWrite), 1);
  EXPECT_EQ(storedNow(fixture.id).mappedDevices.at(0).deviceRect.x, 50U);
}

// A turn still waiting is stored first, and the immediate change is made on top of it, so the
// later timer cannot bring back what the immediate change undid.
TEST_F(FixtureDetailsTest, ATurnWaitingIsStoredBeforeAnImmediateChange) {
  const engine::FixtureDevice one = storeDevice("d1", "One", 100);
  const engine::FixtureDevice two = storeDevice("d2", "Two", 50);
  struct Row {
    const char* name;
    std::function<void(FixtureDetails&)> change;
    // How many mappings are left: removing mapping 1 leaves one, reversing leaves both.
    std::size_t mappings;
    bool reversed;
  };
  const std::vector<Row> rows = {
      {"reverse", [](FixtureDetails& editor) { editor.setReversed(0, true); }, 2, true},
      {"remove", [](FixtureDetails& editor) { editor.removeMapping(1); }, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const engine::Fixture fixture = storeFixture("F", {one, two});
    FixtureDetails* editor = openEditor();
    editor->turnStart(0, 20);
    clock_.advanceTo(clock_.now() + 100ms);
    row.change(*editor);
    // The change does not wait for the clock, which stands at 100 ms after the turn. Two writes
    // are due at once: the turn to 20, then the change itself.
    ASSERT_TRUE(settledWrites(2));
    passDelay();
    // Passes the moment at which the turn would have been due by itself. A third write here would
    // mean that its timer survived the early store.
    clock_.advanceTo(clock_.now() + 2s);
    EXPECT_EQ(operations().count(kStripWrite), 2);
    const engine::Fixture stored = storedNow(fixture.id);
    ASSERT_EQ(stored.mappedDevices.size(), row.mappings);
    EXPECT_EQ(stored.mappedDevices[0].deviceRect.x, 20U);
    EXPECT_EQ(stored.mappedDevices[0].reversed, row.reversed);
    // The editor must hold the same mappings as the store, or its next write would put old values
    // back.
    EXPECT_EQ(editor->mappedDevices(), stored.mappedDevices);
    closeTab();
    ASSERT_TRUE(settled(api().qxrootApiFixtureFixtureDelete(fixture)));
  }
}

TEST_F(FixtureDetailsTest, ATurnIsStoredForItsOwnFixtureWhenAnotherIsSelectedOrTheTabCloses) {
  const engine::FixtureDevice device = storeDevice("d", "Hundred", 100);
  const engine::Fixture a = storeFixture("A", {device});
  const engine::Fixture b = storeFixture("B", {device});
  FixtureDetails* editor = openEditor();
  editor->turnEnd(0, 40);
  // Selecting another fixture stores the waiting turn at once, with the clock standing still. The
  // write must go to A, whose width becomes 40, although the editor now shows B, whose width stays
  // 100.
  tab_->selectFixture(b);
  ASSERT_TRUE(settledWrites(1));
  EXPECT_EQ(storedNow(a.id).mappedDevices.at(0).deviceRect.width, 40U);
  EXPECT_EQ(storedNow(b.id).mappedDevices.at(0).deviceRect.width, 100U);
  EXPECT_EQ(editor->stripFixture().fixture.id, b.id);
  EXPECT_EQ(editor->mappedDevices().at(0).deviceRect.width, 100U);

  editor->turnEnd(0, 60);
  closeTab();
  // The write has to outlive the tab that started it. With the tab gone no list is read again, so
  // the store itself is polled for the new width.
  ASSERT_TRUE(waitForWrites(2));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return storedNow(b.id).mappedDevices.at(0).deviceRect.width == 60U; }, kWaitMs));
  // No timer may stay on the clock after the editor is gone, as it would fire for a deleted
  // object.
  EXPECT_EQ(clock_.running(), 0U);

  // The mapping made in the editor is what a new tab shows.
  FixtureDetails* reopened = openEditor();
  // A new tab starts on the first fixture, A, so B at index 1 has to be selected. The editor
  // follows a moment later, hence the wait for its fixture id.
  tab_->selectFixture(tab_->fixtures().at(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reopened->stripFixture().fixture.id == b.id; }, kWaitMs));
  EXPECT_EQ(reopened->mappedDevices().at(0).deviceRect.width, 60U);
}

TEST_F(FixtureDetailsTest, DraggingTheFirstRowBelowTheThirdMovesItToTheEnd) {
  const engine::FixtureDevice one = storeDevice("d1", "One", 10);
  const engine::FixtureDevice two = storeDevice("d2", "Two", 20);
  const engine::FixtureDevice three = storeDevice("d3", "Three", 30);
  const engine::Fixture fixture = storeFixture("F", {one, two, three});
  FixtureDetails* editor = openEditor();
  ASSERT_EQ(editor->rows().size(), 3U);
  auto* handle = editor->rows()[0]->findChild<DragHandle*>();
  ASSERT_TRUE(handle);
  // A drop in place changes nothing.
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 3));
  // The pointer moves by one pixel and stays on the row it started from, so the order is unchanged
  // and no write may follow.
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(3, 4));
  clock_.advanceTo(clock_.now() + 1s);
  EXPECT_EQ(operations().count(kStripWrite), 0);

  QWidget* third = editor->rows()[2];
  // The last pixel line of the third row, converted to the handle's coordinates because the mouse
  // events are sent to the handle.
  const QPoint below = handle->mapFromGlobal(third->mapToGlobal(QPoint(0, third->height() - 1)));
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseMove(handle, below);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, below);
  ASSERT_TRUE(settledWrites(1));
  const engine::Fixture stored = storedNow(fixture.id);
  ASSERT_EQ(stored.mappedDevices.size(), 3U);
  // The moved row is taken out and put in last, while the others keep their order: d1, d2, d3
  // becomes d2, d3, d1.
  EXPECT_EQ(stored.mappedDevices[0].deviceId, "d2");
  EXPECT_EQ(stored.mappedDevices[1].deviceId, "d3");
  EXPECT_EQ(stored.mappedDevices[2].deviceId, "d1");
}

// Device names come from the devices: a row names its device as it is, never as markup.
TEST_F(FixtureDetailsTest, ARowShowsADeviceNamedLikeMarkupAsItIs) {
  storeFixture("F", {storeDevice("a", kMarkupName, 60)});
  FixtureDetails* details = openEditor();
  ASSERT_EQ(details->rows().size(), 1U);
  EXPECT_TRUE(showsAsItIs(*details, kMarkupName));
}

TEST_F(FixtureDetailsTest, EachRowCaptionsItsKnobsAndShowsAReversedBoxThatCanBeSeen) {
  storeFixture("F", {storeDevice("a", "Porch strip", 60)});
  const std::vector<std::pair<QLocale, QStringList>> rows{
      {QLocale(QLocale::English), {"Start", "End"}},
      {QLocale(QLocale::French), {"Début", "Fin"}},
  };
  for (const auto& [locale, captions] : rows) {
    SCOPED_TRACE(locale.name().toStdString());
    tab_ = new Fixtures(fixturesEngine());
    host(tab_, locale);
    ASSERT_TRUE(QTest::qWaitFor([this] { return tab_->details() && tab_->details()->loaded(); }, kWaitMs));
    ASSERT_EQ(tab_->details()->rows().size(), 1U);
    QWidget* row = tab_->details()->rows()[0];
    const QList<AppKnob*> knobs = row->findChildren<AppKnob*>();
    ASSERT_EQ(knobs.size(), 2);
    for (int index = 0; index < 2; ++index) {
      AppKnob* knob = knobs[index];
      // True when a visible label with the expected caption ends at or above the top of the dial.
      // Both positions are converted to the knob's coordinates, as label and dial may have
      // different parents.
      const auto captionAboveDial = [&] {
        for (QLabel* label : knob->findChildren<QLabel*>()) {
          if (label->isVisible() && label->text() == captions[index] &&
              label->mapTo(knob, QPoint(0, label->height())).y() <=
                  knob->dial()->mapTo(knob, QPoint(0, 0)).y())
            return true;
        }
        return false;
      };
      // Polled, because the layout may not have settled when the tab reports that it is loaded.
      EXPECT_TRUE(QTest::qWaitFor(captionAboveDial)) << captions[index].toStdString();
    }
    auto* reversed = row->findChild<AppCheckbox*>();
    ASSERT_NE(reversed, nullptr);
    // The box must be at least as high as the mini size and lie wholly within the row; a squeezed
    // or cut off box would fail one of the two.
    EXPECT_GE(reversed->box()->height(), checkboxSideOf(CheckboxSize::mini));
    EXPECT_TRUE(
        row->rect().contains(QRect(reversed->box()->mapTo(row, QPoint(0, 0)), reversed->box()->size())));
    closeTab();
  }
}

TEST_F(FixtureDetailsTest, AMappedDeviceNoLongerStoredShowsItsIdWithTheKnobsOff) {
  const engine::FixtureDevice gone = storeDevice("gone", "Gone", 40);
  const engine::Fixture fixture = storeFixture("F", {gone});
  // Deleted after the fixture was stored, so the fixture still maps an id for which there is no
  // device.
  ASSERT_TRUE(settled(api().qxrootApiFixtureDeviceFixtureDeviceDelete(gone)));
  FixtureDetails* editor = openEditor();
  ASSERT_EQ(editor->rows().size(), 1U);
  QWidget* row = editor->rows()[0];
  bool named = false;
  // The device was named "Gone" and its id is "gone"; the comparison respects case, so the name
  // would not pass for the id.
  for (QLabel* label : row->findChildren<QLabel*>()) named |= label->text() == "gone";
  EXPECT_TRUE(named);
  for (AppKnob* knob : row->findChildren<AppKnob*>()) EXPECT_FALSE(knob->isEnabled());
  // Called directly, past the disabled knobs. Without a device there is no light count to map to,
  // so the turn is dropped: x stays 0 below, while reversing, which needs no light count, is still
  // stored.
  editor->turnStart(0, 10);
  passDelay();
  editor->setReversed(0, true);
  ASSERT_TRUE(settledWrites(1));
  EXPECT_TRUE(storedNow(fixture.id).mappedDevices.at(0).reversed);
  EXPECT_EQ(storedNow(fixture.id).mappedDevices.at(0).deviceRect.x, 0U);
}

}  // namespace
}  // namespace glowmere::testing
