#include <gtest/gtest.h>

#include <QTest>

#include "kit/l10n/app_localizations.h"
#include "kit/widgets/app_checkbox.h"
#include "kit/widgets/app_dialog.h"
#include "kit/widgets/dialog_test_support.h"
#include "pages/fixture_devices/add_fixture_devices_dialog.h"
#include "pages/fixture_devices/fixture_devices.h"
#include "pages/fixture_devices/fixture_devices_test_support.h"
#include "pages/settings/screenshot_test_support.h"

// Pictures of the Devices tab and of each stage of the discovery dialog, in English and French,
// saved for review; each must be dark and show its texts.
namespace glowmere {
namespace {

using Stage = AddFixtureDevicesDialog::Stage;

QWidget* box(AddFixtureDevicesDialog* dialog) {
  return static_cast<AppDialog*>(dialog->window())->box();
}

class FixtureDevicesScreenshots : public testing::FixtureDevicesTest,
                                  public ::testing::WithParamInterface<QLocale::Language> {
 protected:
  QLocale locale() const { return QLocale(GetParam()); }
  QString suffix() const {
    return GetParam() == QLocale::French ? QStringLiteral("fr") : QStringLiteral("en");
  }

  // Opens the discovery dialog over the window in the row's language.
  AddFixtureDevicesDialog* openDiscovery() {
    auto* anchor = new QWidget;
    host(anchor, locale());
    AddFixtureDevicesDialog* dialog = showAddFixtureDevicesDialog(
        anchor, pageEngine(), [] {}, 500, 600);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    return dialog;
  }

  static QString titleOf(const AppLocalizations& texts) { return texts.add() + ' ' + texts.fixture(2); }
  static bool listsEveryDeviceFound(AddFixtureDevicesDialog* dialog) {
    return QTest::qWaitFor(
        [&] { return dialog->newFixtures().size() == std::size_t(testing::kDiscoveredIds.size()); },
        testing::kWaitMs);
  }

  // Saves the picture of `widget` and checks that it is dark and that it shows every text.
  void shoot(QWidget* widget, const QString& name, const QStringList& texts) {
    testing::shootScreen(
        widget, QStringLiteral(FIXTURE_DEVICES_SCREENSHOT_DIR) + '/' + name + '_' + suffix() + ".png", texts);
  }
};

TEST_P(FixtureDevicesScreenshots, TheTabWithASelection) {
  store("a", "Alpha");
  store("b", "Bravo");
  setHealth("b", 2, {"Running hot"});
  auto* tab = new FixtureDevices(pageEngine());
  host(tab, locale());
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->loaded(); }, testing::kWaitMs));
  const AppLocalizations& texts = AppLocalizations::of(*tab);
  shoot(window(), "devices_tab",
        {texts.deviceNoun(2), "Alpha", "Bravo", texts.modelLabel(), texts.lightNoun(2), texts.fpsLabel(),
         "IP Address", "Refresh Device", texts.maxBrightnessLabel(), "100%"});
}

TEST_P(FixtureDevicesScreenshots, EachStageOfTheDiscoveryDialog) {
  AddFixtureDevicesDialog* dialog = openDiscovery();
  const AppLocalizations& texts = AppLocalizations::of(*dialog);
  const QString title = titleOf(texts);
  ASSERT_TRUE(listsEveryDeviceFound(dialog));
  for (const QString& id : testing::kDiscoveredIds) {
    if (id != "a" && id != "busy") QTest::mouseClick(dialog->checkboxOf(id)->box(), Qt::LeftButton);
  }
  shoot(box(dialog), "dialog_select", {title, "Alpha", "Busy", "WLED", texts.add()});

  // The first pairing (Busy, from the end of the list) is held, so its progress stays on screen.
  testing::Gate pairing;
  bool hold = true;
  spy_.beforePair = [&pairing, &hold]() -> QCoro::Task<> {
    if (hold) co_await pairing.wait();
  };
  ASSERT_TRUE(testing::pressEnter(dialog->window()));
  ASSERT_EQ(dialog->stage(), Stage::addingFixtures);
  shoot(box(dialog), "dialog_adding", {title, texts.addingFixtureProgress(1, 2)});
  hold = false;
  pairing.open();

  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::showError; }, testing::kWaitMs));
  shoot(box(dialog), "dialog_error",
        {title, texts.addingFixtureError("Busy", "PairingError.pairingFailed(field0: busy)"),
         texts.cancelButtonLabel(), texts.skip(), texts.continueLabel()});

  QTest::mouseClick(testing::buttonLabelled(dialog, texts.skip()), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->stage() == Stage::finished; }, testing::kWaitMs));
  shoot(box(dialog), "dialog_finished", {title, texts.fixturesAdded(1), texts.finish()});
}

// Every device found already stored: the empty list says the search goes on, then why it is empty.
TEST_P(FixtureDevicesScreenshots, TheDiscoveryDialogSaysWhyItsListIsEmpty) {
  for (const QString& id : testing::kDiscoveredIds) store(id, id);
  // The stored devices are read once every device found is listed, which they then leave.
  testing::Gate gate;
  spy_.beforeAll = [&gate]() -> QCoro::Task<> { co_await gate.wait(); };
  AddFixtureDevicesDialog* dialog = openDiscovery();
  const AppLocalizations& texts = AppLocalizations::of(*dialog);
  const QString title = titleOf(texts);
  ASSERT_TRUE(listsEveryDeviceFound(dialog));
  gate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->newFixtures().empty(); }, testing::kWaitMs));
  shoot(box(dialog), "dialog_searching", {title, texts.discoverySearching(), texts.add()});
  clock_.advanceTo(AddFixtureDevicesDialog::kDiscoveryTime);
  shoot(box(dialog), "dialog_all_added", {title, texts.discoveryAllAdded(), texts.add()});
}

INSTANTIATE_TEST_SUITE_P(Languages, FixtureDevicesScreenshots,
                         ::testing::Values(QLocale::English, QLocale::French), [](const auto& info) {
                           return info.param == QLocale::French ? "French" : "English";
                         });

}  // namespace
}  // namespace glowmere
