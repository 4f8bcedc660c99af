/*
 * Runs the add-devices dialog from discovery through ticking and pairing to its summary or error
 * screen. The helpers read only what is visible and act through clicks and the Enter key, while
 * the spy, the injected failures and the recorded operations show or steer what the engine does.
 * Two kinds of time are in play: qWaitFor waits in real time for engine replies, whereas the
 * discovery's own time limit follows clock_, which moves when a test advances it. Tests with
 * several rows or languages reset the store, the recorded operations or the spy between rounds,
 * because the fixture object lives through the whole loop.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <chrono>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/app_list_tile.h"
#include "kit/widgets/dialog_test_support.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/plain_text_support.h"
#include "pages/fixture_devices/add_fixture_devices_dialog.h"
#include "pages/fixture_devices/fixture_devices_test_support.h"

// The discovery and pairing dialog against the stand-in's simulated network.
namespace glowmere {
namespace {

using namespace std::chrono_literals;
using Stage = AddFixtureDevicesDialog::Stage;

// Operation names as the engine records them; counting calls and injecting failures both match on
// this text.
constexpr const char* kPair = "fixture_discovery__fixture_result_pair";
constexpr const char* kStart = "fixture_discovery__start_discovery";
constexpr const char* kStop = "fixture_discovery__stop_discovery";

// Clicks the inner box, at its center because no position is given.
void toggle(AppCheckbox* box) {
  QTest::mouseClick(box->box(), Qt::LeftButton);
}

class AddFixtureDevicesDialogTest : public testing::FixtureDevicesTest {
 protected:
  // Opens the dialog over the window; `finished` counts the completion callbacks.
  AddFixtureDevicesDialog* open(const QLocale& locale = QLocale(QLocale::English)) {
    // The anchor is hosted with the locale before the dialog opens from it, which the rows in
    // French rely on.
    auto* anchor = new QWidget;
    host(anchor, locale);
    QPointer<AddFixtureDevicesDialog> dialog = showAddFixtureDevicesDialog(
        anchor, pageEngine(), [this] { ++finished_; }, 500, 600);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    return dialog;
  }

  // Waits until every device of the world not stored is listed, then leaves only `ids` ticked.
  void tickOnly(AddFixtureDevicesDialog* dialog, const QStringList& ids) {
    // The expected list is the discovered ids minus the stored ones, and it is the number of
    // entries that is awaited. With one discovered device stored, for example, one entry fewer is
    // expected.
    QStringList listed;
    for (const QString& id : testing::kDiscoveredIds) listed << id;
    for (const engine::FixtureDevice& device : stored()) listed.removeAll(device.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->newFixtures().size() == std::size_t(listed.size()); },
                                testing::kWaitMs));
    for (const QString& id : listed) {
      AppCheckbox* box = dialog->checkboxOf(id);
      ASSERT_NE(box, nullptr) << id.toStdString();
      // Clicks only where the shown tick differs from the wanted one, so it works from any
      // starting state. With ids {"a"}, a ticked "b" is clicked off and a ticked "a" is left
      // alone.
      if (box->shownValue() != ids.contains(id)) toggle(box);
    }
    // Needs at least one listed id in ids, as Add stays disabled without a tick.
    ASSERT_TRUE(dialog->addEnabled());
  }

  // Collects the visible labels that wrap, which here carry the messages. Labels on a hidden stage
  // are skipped, and a second message would show up after a '|' and fail an exact comparison.
  static QString shownText(AddFixtureDevicesDialog* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->isVisible() && label->wordWrap()) texts << label->text();
    }
    return texts.join(QLatin1Char('|'));
  }

  // Matches the exact text among visible buttons only, so a button of another stage is not found.
  // Gives null when there is none.
  static AppButton* button(AddFixtureDevicesDialog* dialog, const QString& label) {
    for (AppButton* candidate : dialog->findChildren<AppButton*>()) {
      if (candidate->isVisible() && candidate->text() == label) return candidate;
    }
    return nullptr;
  }

  // Sorted, so expectations are written alphabetically and do not depend on the order of the child
  // widgets.
  static QStringList buttons(AddFixtureDevicesDialog* dialog) {
    QStringList labels;
    for (AppButton* candidate : dialog->findChildren<AppButton*>()) {
      if (candidate->isVisible()) labels << candidate->text();
    }
    labels.sort();
    return labels;
  }

  // A missing or disabled button fails here with its label, rather than later as a timeout with no
  // visible cause.
  static void press(AddFixtureDevicesDialog* dialog, const QString& label) {
    AppButton* target = button(dialog, label);
    ASSERT_NE(target, nullptr) << label.toStdString();
    ASSERT_TRUE(target->isEnabled()) << label.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
  }

  // Each pairing as it starts: the device and the progress shown at that moment.
  void watchPairings(AddFixtureDevicesDialog* dialog) {
    // The spy keeps this callback beyond the dialog's life. Once the dialog is gone the QPointer
    // is null and the entry ends after the colon.
    QPointer<AddFixtureDevicesDialog> watched(dialog);
    spy_.onPair = [this, watched](const engine::FixtureResult& result) {
      pairings_ << result.id + QLatin1Char(':') + (watched ? shownText(watched) : QString());
    };
  }

  // Not reset between the rows of a test, so a loop has to compare it with an earlier value.
  int finished_ = 0;
  QStringList pairings_;
};

TEST_F(AddFixtureDevicesDialogTest, TickedDevicesArePairedFromTheEndOfTheListWithTheirProgress) {
  AddFixtureDevicesDialog* dialog = open();
  watchPairings(dialog);
  tickOnly(dialog, {"a", "b", "c"});
  // Add is what Enter presses.
  EXPECT_TRUE(testing::pressEnter(dialog->window()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::finished; }, testing::kWaitMs));
  // The last ticked device goes first, while the progress counts upwards from 1.
  EXPECT_EQ(pairings_, (QStringList{"c:Adding fixture 1 of 3.", "b:Adding fixture 2 of 3.",
                                    "a:Adding fixture 3 of 3."}));
  EXPECT_EQ(shownText(dialog), QStringLiteral("Added 3 fixtures."));
  QStringList ids;
  for (const engine::FixtureDevice& device : stored()) ids << device.id;
  // Sorted because the order in the store is not what this test checks.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));

  // Taken before the click, since the plain pointer must not be used once the dialog is deleted.
  // The callback is expected during the click, the deletion some time later.
  QPointer<AddFixtureDevicesDialog> alive(dialog);
  press(dialog, "Finish");
  EXPECT_EQ(finished_, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, testing::kWaitMs));
}

TEST_F(AddFixtureDevicesDialogTest, AFailedPairingIsSkippedOrTriedAgain) {
  struct Row {
    const char* name;
    // The device that fails. It is ticked between "a" and "c" and is therefore paired second.
    QString middle;
    const char* choice;
    QStringList pairings;
    QString summary;
  };
  // Skip moves on after one attempt and leaves the device out of the count, giving 2. Continue
  // pairs the same device again, so "2 of 3" appears twice and all 3 are counted.
  const std::vector<Row> rows = {
      {"skip",
       "busy",
       "Skip",
       {"c:Adding fixture 1 of 3.", "busy:Adding fixture 2 of 3.", "a:Adding fixture 3 of 3."},
       "Added 2 fixtures."},
      {"continue",
       "flaky",
       "Continue",
       {"c:Adding fixture 1 of 3.", "flaky:Adding fixture 2 of 3.", "flaky:Adding fixture 2 of 3.",
        "a:Adding fixture 3 of 3."},
       "Added 3 fixtures."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Devices stored by the previous row would no longer be listed, so they could not be ticked
    // again.
    clearStore();
    pairings_.clear();
    AddFixtureDevicesDialog* dialog = open();
    watchPairings(dialog);
    tickOnly(dialog, {"a", row.middle, "c"});
    press(dialog, "Add");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::showError; }, testing::kWaitMs));
    const QString name = row.middle == "busy" ? QStringLiteral("Busy") : QStringLiteral("Flaky");
    // Both devices fail with the same error text; only the name differs.
    EXPECT_EQ(shownText(dialog),
              "Error adding fixture " + name + ": PairingError.pairingFailed(field0: busy)");
    EXPECT_EQ(buttons(dialog), (QStringList{"Cancel", "Continue", "Skip"}));
    if (QString::fromLatin1(row.choice) == QStringLiteral("Continue")) {
      // Continue is what Enter presses.
      EXPECT_TRUE(testing::pressEnter(dialog->window()));
    } else {
      press(dialog, row.choice);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::finished; }, testing::kWaitMs));
    EXPECT_EQ(pairings_, row.pairings);
    EXPECT_EQ(shownText(dialog), row.summary);
    // The finished dialog is still open here and has to go before the next row opens its own.
    testing::closeDialogs();
  }
}

TEST_F(AddFixtureDevicesDialogTest, TheSummaryCountsTheDevicesAdded) {
  struct Row {
    const char* name;
    QLocale locale;
    QString device;
    QString summary;
  };
  const std::vector<Row> rows = {
      {"all skipped", QLocale(QLocale::English), "busy", "No fixtures added."},
      {"all skipped, French", QLocale(QLocale::French), "busy", "Aucun dispositif ajouté."},
      {"one added", QLocale(QLocale::English), "a", "Added 1 fixture."},
      {"one added, French", QLocale(QLocale::French), "a", "1 dispositif ajouté."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearStore();
    AddFixtureDevicesDialog* dialog = open(row.locale);
    // Button labels come from the dialog's own localization, so the same steps work in both
    // languages.
    const AppLocalizations& texts = AppLocalizations::of(*dialog);
    tickOnly(dialog, {row.device});
    press(dialog, texts.add());
    // Ends on either outcome: showError for "busy", finished for "a". It relies on press having
    // already moved the stage to addingFixtures, because selectFixtures would end the wait at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() != Stage::addingFixtures; }, testing::kWaitMs));
    if (dialog->stage() == Stage::showError) press(dialog, texts.skip());
    // No wait after Skip: with a single device ticked, skipping it must lead straight to the
    // summary.
    ASSERT_EQ(dialog->stage(), Stage::finished);
    EXPECT_EQ(shownText(dialog), row.summary);
    // Finish is what Enter presses: the callback, then the dialog closes.
    const int before = finished_;
    QPointer<AddFixtureDevicesDialog> alive(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(dialog, texts.finish()) != nullptr; }, testing::kWaitMs));
    EXPECT_TRUE(testing::pressEnter(dialog->window()));
    EXPECT_EQ(finished_, before + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, testing::kWaitMs));
  }
}

TEST_F(AddFixtureDevicesDialogTest, AStoredDeviceIsNotListedAndAddWaitsForTheStoredDevices) {
  store("b", "Bravo");
  testing::Gate gate;
  // Suspends the reading of the stored devices until the test opens the gate.
  spy_.beforeAll = [&gate]() -> QCoro::Task<> { co_await gate.wait(); };
  AddFixtureDevicesDialog* dialog = open();
  // While the stored devices are unknown, "b" is still listed although it is stored. That is why
  // Add has to stay disabled despite the entries.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return dialog->checkboxOf("b") && dialog->checkboxOf("a"); }, testing::kWaitMs));
  EXPECT_FALSE(dialog->addEnabled());
  EXPECT_FALSE(button(dialog, "Add")->isEnabled());

  gate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->addEnabled(); }, testing::kWaitMs));
  EXPECT_TRUE(button(dialog, "Add")->isEnabled());
  EXPECT_EQ(dialog->checkboxOf("b"), nullptr);
  for (const auto& item : dialog->newFixtures()) EXPECT_NE(item->result.id, QStringLiteral("b"));

  // Clearing every tick disables Add again.
  tickOnly(dialog, {"a"});
  // "a" was the only tick left, so this click leaves none.
  toggle(dialog->checkboxOf("a"));
  EXPECT_FALSE(dialog->addEnabled());
  EXPECT_FALSE(button(dialog, "Add")->isEnabled());
}

// With every device found already stored the list is empty: it says it is still searching, and
// once the search has stopped that every device found is added; a device listed hides the reason.
TEST_F(AddFixtureDevicesDialogTest, AnEmptyListSaysItIsSearchingOrThatEveryDeviceFoundIsAdded) {
  for (const QLocale::Language language : {QLocale::English, QLocale::French}) {
    const QLocale locale(language);
    SCOPED_TRACE(locale.name().toStdString());
    const AppLocalizations& texts = lookupAppLocalizations(locale);
    // The stop calls are counted per language further down, so each round starts from zero.
    clearOperations();
    // The stored devices are read only once every device is listed, and stored meanwhile.
    testing::Gate gate;
    spy_.beforeAll = [&gate]() -> QCoro::Task<> { co_await gate.wait(); };
    AddFixtureDevicesDialog* dialog = open(locale);
    // The clock keeps its time from one round to the next, so the end of the search is reckoned
    // from here.
    const std::chrono::milliseconds opened = clock_.now();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->newFixtures().size() == std::size_t(testing::kDiscoveredIds.size()); },
        testing::kWaitMs));
    EXPECT_FALSE(shownText(dialog).contains(texts.discoverySearching()));
    // Every discovered device is stored while the read is held back. Opening the gate then empties
    // a list that was full a moment ago.
    for (const QString& id : testing::kDiscoveredIds) store(id, id);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->newFixtures().empty(); }, testing::kWaitMs));
    // The clock has not moved since the dialog opened, so the search still counts as running.
    EXPECT_EQ(shownText(dialog), texts.discoverySearching());
    EXPECT_FALSE(dialog->addEnabled());
    EXPECT_FALSE(button(dialog, texts.add())->isEnabled());

    clock_.advanceTo(opened + AddFixtureDevicesDialog::kDiscoveryTime);
    EXPECT_EQ(shownText(dialog), texts.discoveryAllAdded());
    EXPECT_FALSE(button(dialog, texts.add())->isEnabled());
    press(dialog, texts.cancelButtonLabel());
    // Two stops are expected: one when the discovery time ran out, one when the dialog was closed.
    ASSERT_TRUE(waitForCalls(kStop, 2));
    // The hook refers to this round's gate, which ends with the loop body, so it is removed first.
    spy_.beforeAll = nullptr;
  }
}

// A network without devices.
class EmptyNetworkTest : public AddFixtureDevicesDialogTest {
 protected:
  // Replaces the simulated network of the base fixture; opening and the other helpers stay the
  // same.
  const char* simulatedWorld() const override { return R"({"devices": [], "timings": {"discoveryMs": 10}})"; }
};

TEST_F(EmptyNetworkTest, AnEmptyListSaysItIsSearchingAndThenThatNoDeviceWasFound) {
  for (const QLocale::Language language : {QLocale::English, QLocale::French}) {
    const QLocale locale(language);
    SCOPED_TRACE(locale.name().toStdString());
    const AppLocalizations& texts = lookupAppLocalizations(locale);
    clearOperations();
    AddFixtureDevicesDialog* dialog = open(locale);
    const std::chrono::milliseconds opened = clock_.now();
    // The search has to have started before its message is checked.
    ASSERT_TRUE(waitForCalls(kStart));
    EXPECT_EQ(shownText(dialog), texts.discoverySearching());
    clock_.advanceTo(opened + AddFixtureDevicesDialog::kDiscoveryTime);
    // The list is empty here as well, but nothing was found at all, so the message differs from
    // the one for devices already added.
    EXPECT_EQ(shownText(dialog), texts.discoveryFoundNone());
    EXPECT_FALSE(button(dialog, texts.add())->isEnabled());
    press(dialog, texts.cancelButtonLabel());
    ASSERT_TRUE(waitForCalls(kStop, 2));
  }
}

// Elided labels come first, then plain ones, joined by '/', as in "Twin renamed/WLED".
QString titleOf(AppCheckbox* box) {
  QStringList texts;
  for (ElidedLabel* label : box->findChildren<ElidedLabel*>()) texts << label->text();
  for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
  return texts.join(QLatin1Char('/'));
}

TEST_F(AddFixtureDevicesDialogTest, ADeviceReportedAgainKeepsItsTickAndShowsTheNewerName) {
  AddFixtureDevicesDialog* dialog = open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->checkboxOf("twin") != nullptr; }, testing::kWaitMs));
  AppCheckbox* twin = dialog->checkboxOf("twin");
  // Unticked before the second report arrives, so an entry rebuilt with a fresh tick would be
  // noticed.
  toggle(twin);
  ASSERT_FALSE(twin->shownValue());
  ASSERT_TRUE(QTest::qWaitFor([&] { return titleOf(twin).startsWith("Twin renamed"); }, testing::kWaitMs));
  EXPECT_FALSE(twin->shownValue());
  // The second report must update the entry in place, not add another under the same object name.
  // The pointer taken above is used throughout for the same reason.
  EXPECT_EQ(dialog->findChildren<AppCheckbox*>(QStringLiteral("twin")).size(), 1);
  EXPECT_EQ(titleOf(twin), QStringLiteral("Twin renamed/WLED"));
}

TEST_F(AddFixtureDevicesDialogTest, ClosingStopsTheDiscoveryAndItsDelayedStopWithIt) {
  AddFixtureDevicesDialog* first = open();
  ASSERT_TRUE(waitForCalls(kStart));
  // Still before the 5-second stop, so the stop that follows can only come from closing the
  // dialog.
  clock_.advanceTo(2s);
  EXPECT_EQ(operations().count(kStop), 0);
  press(first, "Cancel");
  ASSERT_TRUE(waitForCalls(kStop));
  EXPECT_EQ(finished_, 0);

  clearOperations();
  AddFixtureDevicesDialog* second = open();
  ASSERT_TRUE(waitForCalls(kStart));
  // The second dialog opened at 2 s, so its own stop is due at 2 + 5 = 7 s. At 6 s only the first
  // dialog's stop, due at 5 s, could have fired.
  clock_.advanceTo(6s);
  // The first dialog's 5-second stop is gone with it: the second dialog's search goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->checkboxOf("twin") != nullptr; }, testing::kWaitMs));
  // The name may be the old or the new one at this point; a change in either case proves that the
  // discovery still delivers reports.
  const QString before = titleOf(second->checkboxOf("twin"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return titleOf(second->checkboxOf("twin")) != before; }, testing::kWaitMs));
  EXPECT_EQ(operations().count(kStop), 0);

  clock_.advanceTo(7s);
  EXPECT_TRUE(waitForCalls(kStop));
}

TEST_F(AddFixtureDevicesDialogTest, FailuresShowTheErrorScreenWithItsThreeButtons) {
  struct Row {
    const char* name;
    // Run after ticking and just before Add, so a failure meets the pairing or storing and not the
    // listing.
    std::function<void()> arrange;
    QString device;
    QString text;
  };
  // The result is captured by value because the spy calls the inner lambda after this one has
  // returned.
  const auto answer = [this](engine::PairingResult result) {
    spy_.pairAnswer = [result](const engine::FixtureResult&) { return std::optional(result); };
  };
  const std::vector<Row> rows = {
      {"pairing fails in the engine", [this] { injectFailure(kPair, 1, "radio jammed"); }, "a",
       "Error adding fixture Alpha: radio jammed"},
      {"storing fails in the engine",
       [this] { injectFailure("fixture_device__fixture_device_add", 0, "disk full"); }, "a",
       "Error adding fixture Alpha: disk full"},
      {"a Nanoleaf not in pairing mode", [] {}, "nano",
       "Please put Nanoleaf Hall into pairing\nmode by holding down the power for 5 seconds\nuntil the "
       "lights "
       "start flashing."},
      {"a WLED not in pairing mode",
       [&] {
         answer({std::nullopt, engine::PairingError::notInPairingMode()});
       },
       "a", "Error adding fixture Alpha: PairingError.notInPairingMode()"},
      {"neither device nor error", [&] { answer({}); }, "a",
       "Error adding fixture Alpha: no device returned"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearStore();
    // Drops the answer set by an earlier row, which would otherwise decide this row's pairing too.
    spy_.pairAnswer = {};
    AddFixtureDevicesDialog* dialog = open();
    tickOnly(dialog, {row.device});
    row.arrange();
    press(dialog, "Add");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::showError; }, testing::kWaitMs));
    EXPECT_EQ(shownText(dialog), row.text);
    EXPECT_EQ(buttons(dialog), (QStringList{"Cancel", "Continue", "Skip"}));
    testing::closeDialogs();
  }
}

// The engine's errors may hold anything: the error screen shows them as they are, never as markup.
TEST_F(AddFixtureDevicesDialogTest, AnErrorLikeMarkupShowsAsItIs) {
  AddFixtureDevicesDialog* dialog = open();
  tickOnly(dialog, {"a"});
  // Injected after ticking, so the failure is met by the pairing that Add starts.
  injectFailure(kPair, 1, testing::kMarkupName);
  press(dialog, "Add");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::showError; }, testing::kWaitMs));
  EXPECT_TRUE(
      testing::showsAsItIs(*dialog, QStringLiteral("Error adding fixture Alpha: ") + testing::kMarkupName));
}

TEST_F(AddFixtureDevicesDialogTest, AnErrorOnTheDiscoveryStreamIsShownAndSkippedBackToTheList) {
  AddFixtureDevicesDialog* dialog = open();
  // An entry must be listed before the stream fails, so that the end of the test can show that it
  // was kept.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->checkboxOf("a") != nullptr; }, testing::kWaitMs));
  failDiscovery("network down");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::showError; }, testing::kWaitMs));
  // No device was being added, so the place of the name between "fixture " and the colon is empty.
  EXPECT_EQ(shownText(dialog), QStringLiteral("Error adding fixture : network down"));
  EXPECT_EQ(buttons(dialog), (QStringList{"Cancel", "Continue", "Skip"}));
  press(dialog, "Skip");
  // With no pairing under way, Skip leads back to the selection instead of on to a next device.
  EXPECT_EQ(dialog->stage(), Stage::selectFixtures);
  EXPECT_NE(dialog->checkboxOf("a"), nullptr);
}

}  // namespace
}  // namespace glowmere
