/*
 * Drives the Fixtures tab and its two dialogs into the states worth a picture, once for each
 * language parameter. A test stores devices and fixtures, opens the tab, clicks its way to the
 * wanted state and hands the widget to shoot() with the texts expected in it. Loading and dialogs
 * take time, so each step waits for its result, and settle() runs before the pictures are taken.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "l10n/app_localizations.h"
#include "pages/settings/fixtures/add_fixture_dialog.h"
#include "pages/settings/fixtures/add_mapped_device_dialog.h"
#include "pages/settings/fixtures/fixture_device_list.h"
#include "pages/settings/fixtures/fixtures.h"
#include "pages/settings/fixtures_test_support.h"
#include "pages/settings/screenshot_test_support.h"
#include "widgets/kit/app_icon_button.h"
#include "widgets/kit/app_text_box.h"
#include "widgets/kit/dialog_test_support.h"

// Pictures of the Fixtures tab with its mapping editor and of both of its dialogs, in English and
// French, saved for review; each must be dark and show its texts.
namespace glowmere::testing {
namespace {

class FixturesScreenshots : public FixturesTest, public ::testing::WithParamInterface<QLocale::Language> {
 protected:
  QLocale locale() const { return QLocale(GetParam()); }

  // The language becomes part of the file name, so the two runs do not overwrite each other:
  // "fixtures_tab" gives fixtures_tab_en.png and fixtures_tab_fr.png.
  void shoot(QWidget* widget, const QString& name, const QStringList& texts) {
    const QString suffix = GetParam() == QLocale::French ? QStringLiteral("fr") : QStringLiteral("en");
    shootScreen(widget, QStringLiteral(FIXTURES_SCREENSHOT_DIR) + '/' + name + '_' + suffix + ".png", texts);
  }

  // Opens the tab in the test's language and waits for its editor, when there is a fixture.
  Fixtures* openTab() {
    auto* tab = new Fixtures(fixturesEngine());
    host(tab, locale());
    EXPECT_TRUE(QTest::qWaitFor(
        [tab] {
          // An editor is awaited only when a fixture is stored. With an empty store there is none
          // to load, and waiting for it would run into the time limit.
          return tab->loaded() && (tab->fixtures().empty() || (tab->details() && tab->details()->loaded()));
        },
        kWaitMs));
    settle();
    return tab;
  }

  // Clicks three pixels inside the right edge at half height, instead of the centre that
  // mouseClick takes when no point is given.
  static void tap(FixtureDeviceItem* item) {
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() - 3, item->height() / 2));
  }
};

TEST_P(FixturesScreenshots, TheTabWithMappings) {
  const engine::FixtureDevice porch = storeDevice("porch", "Porch strip", 60);
  const engine::FixtureDevice eaves = storeDevice("eaves", "Eaves", 30, "");
  storeFixture("Front", {porch, eaves});
  storeFixture("Hall");
  Fixtures* tab = openTab();
  tab->details()->setReversed(1, true);
  // Index 1 is the Eaves mapping. The wait is on the tab's own list, which shows the change once
  // it has been stored and read back, so the picture has the stored state.
  ASSERT_TRUE(QTest::qWaitFor([tab] { return tab->fixtures().at(0).mappedDevices.at(1).reversed; }, kWaitMs));
  settle();
  const AppLocalizations& texts = AppLocalizations::of(*tab);
  // Texts taken from the localizations follow the language; the ones written out here are expected
  // unchanged in both pictures.
  shoot(window(), "fixtures_tab",
        {texts.fixture(2), "Front", "Hall", Fixtures::fixtureInfo(tab->fixtures().at(0), texts),
         "Mapped Devices", "Porch strip", "Eaves", "reversed"});
}

TEST_P(FixturesScreenshots, BothStagesOfTheAddFixtureDialog) {
  storeDevice("porch", "Porch strip", 60);
  storeDevice("eaves", "Eaves", 30, "");
  Fixtures* tab = openTab();
  QTest::mouseClick(tab->addButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWaitMs));
  auto* dialog = openDialog()->findChild<settings::AddFixtureDialog*>();
  ASSERT_TRUE(dialog);
  const AppLocalizations& texts = AppLocalizations::of(*dialog);
  const QString title = texts.add() + ' ' + texts.fixture(1);
  settle();
  shoot(openDialog()->box(), "add_fixture_name", {title, texts.cancelButtonLabel(), texts.next()});

  QTest::keyClicks(dialog->nameField()->field(), "Front");
  QTest::mouseClick(buttonLabelled(dialog, texts.next()), Qt::LeftButton);
  // The second stage is recognised by its device items, which carry the device id as their object
  // name.
  ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->findChild<FixtureDeviceItem*>("eaves"); }, kWaitMs));
  settle();
  tap(dialog->findChild<FixtureDeviceItem*>("eaves"));
  shoot(openDialog()->box(), "add_fixture_devices",
        {title, "Porch strip", "WLED strip", "Eaves", texts.cancelButtonLabel(), texts.skip(), texts.add()});
}

TEST_P(FixturesScreenshots, TheAddMappedDeviceDialog) {
  storeDevice("porch", "Porch strip", 60);
  storeDevice("eaves", "Eaves", 30, "");
  // The button that opens this dialog belongs to the mapping editor, which needs a fixture to
  // show.
  storeFixture("Front");
  Fixtures* tab = openTab();
  QTest::mouseClick(tab->details()->addButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWaitMs));
  auto* dialog = openDialog()->findChild<AddMappedDeviceDialog*>();
  ASSERT_TRUE(dialog);
  settle();
  // Selects one device before the picture, so that it shows a chosen item beside one that is not.
  tap(dialog->findChild<FixtureDeviceItem*>("porch"));
  const AppLocalizations& texts = AppLocalizations::of(*dialog);
  shoot(openDialog()->box(), "add_mapped_device",
        {texts.addMappedDeviceTitle(), "Porch strip", "WLED strip", "Eaves", texts.cancelButtonLabel(),
         texts.add()});
}

INSTANTIATE_TEST_SUITE_P(Languages, FixturesScreenshots, ::testing::Values(QLocale::English, QLocale::French),
                         [](const auto& info) {
                           // Names the runs by language, as in TheTabWithMappings/French, instead
                           // of by index.
                           return info.param == QLocale::French ? "French" : "English";
                         });

}  // namespace
}  // namespace glowmere::testing
