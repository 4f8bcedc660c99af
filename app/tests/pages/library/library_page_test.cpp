#include "pages/library/library.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include "editors/color_scheme_preview.h"
#include "kit/navigation/app_tab_bar.h"
#include "kit/navigation/app_tab_bar_view.h"
#include "kit/navigation/tab_controller.h"
#include "kit/widgets/app_pulldown_button.h"
#include "library_stand_in.h"
#include "pages/library/effect_color_schemes.h"
#include "pages/library/effect_mixes.h"
#include "pages/library/effects.h"

namespace glowmere::testing {
namespace {

using engine::ColorRole;
using engine::EffectColorScheme;
using engine::RgbColor;

// Upper limit in milliseconds for each wait; qWaitFor returns as soon as its condition holds, so a
// passing test does not spend it.
constexpr int kWait = 10000;
// Has to differ from the primary colour of a newly created scheme, otherwise the checks could not
// tell an edited scheme from the stored one.
const RgbColor kEdited{1, 2, 3};

class ColorSchemesTest : public LibraryStandIn {
 protected:
  // The scheme is in the store before this returns, so a page mounted afterwards can list it. The
  // returned copy serves as the baseline for later id and colour checks. EXPECT is used because a
  // function that returns a value cannot hold ASSERT.
  EffectColorScheme storeScheme(const QString& name) {
    const EffectColorScheme scheme =
        api().qxrootApiEffectColorEffectColorSchemeCreate().copyWith({.name = name});
    EXPECT_FALSE(awaitVoid(api().qxrootApiEffectColorEffectColorSchemeWrite(scheme)).failure);
    return scheme;
  }
  // Reads the store again on each call and never asks the page, so it also shows what an unsaved
  // edit has left untouched.
  std::vector<EffectColorScheme> storedSchemes() {
    return *awaitTask(api().qxrootApiEffectColorEffectColorSchemeReadAll()).value;
  }
  // The list fills asynchronously. Waiting until it equals the store, order included, lets callers
  // look up tiles at once.
  EffectColorSchemes* openSchemes() {
    EffectColorSchemes* page = mount(new EffectColorSchemes(engine()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->list().entries() == storedSchemes(); }, kWait));
    return page;
  }
  // Selects through the list as a tap does; the guard may open the unsaved-changes alert.
  static void tap(EffectColorSchemes& page, const EffectColorScheme& scheme) {
    // The click returns before the selection is complete, so callers wait for the editor or answer
    // the alert next.
    QTest::mouseClick(page.panel()->tile(scheme.id()), Qt::LeftButton);
  }
  // Finds the button by its visible text, which is English under the default locale of mount().
  // The last wait ensures that a later call meets a new alert and not this one still closing. A
  // failing ASSERT leaves only this helper, not the calling test.
  static void answerAlert(const QString& button) {
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWait));
    AppButton* pressed = buttonLabelled(openDialog(), button);
    ASSERT_NE(pressed, nullptr) << button.toStdString();
    pressed->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWait));
  }
};

TEST_F(ColorSchemesTest, RowsKeepTheEngineOrderAndEndWithAPreview) {
  // The names differ by case and are not in alphabetical order, so a page that sorted for itself
  // could show. The expected order is read from the store, not worked out here.
  for (const char* name : {"b", "B", "a"}) storeScheme(QString::fromLatin1(name));
  EffectColorSchemes* page = openSchemes();
  QStringList expected;
  for (const EffectColorScheme& scheme : storedSchemes()) expected << scheme.name();
  EXPECT_EQ(titles(*page), expected);
  for (AppListTile* tile : page->panel()->tiles()) EXPECT_NE(tile->findChild<ColorSchemePreview*>(), nullptr);
  EXPECT_EQ(page->panel()->importButton(), nullptr);
  EXPECT_EQ(page->noSelectionLabel()->text(), "Select a color scheme to edit");
}

TEST_F(ColorSchemesTest, SelectingAnotherSchemeWithUnsavedEditsAsksFirst) {
  const EffectColorScheme first = storeScheme(QStringLiteral("First"));
  const EffectColorScheme second = storeScheme(QStringLiteral("Second"));
  EffectColorSchemes* page = openSchemes();
  tap(*page, first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() != nullptr; }, kWait));
  page->editor()->updateColorRole(ColorRole::primary, kEdited);
  // The alert appears only for a dirty editor, so this is the precondition for both answers below.
  ASSERT_TRUE(page->editor()->editor().dirty());

  tap(*page, second);
  answerAlert(QStringLiteral("Cancel"));
  // Cancel has to leave three things alone: the selected row, the scheme in the editor and the
  // edit itself.
  EXPECT_EQ(page->list().selectedId(), first.id());
  EXPECT_EQ(page->editor()->colorScheme().id(), first.id());
  EXPECT_EQ(page->editor()->colorScheme().roles().at(ColorRole::primary), kEdited);

  tap(*page, second);
  answerAlert(QStringLiteral("Don't Save"));
  // The switch completes some time after the alert has closed, hence a wait on the selection and
  // not a direct check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().selectedId() == second.id(); }, kWait));
  EXPECT_EQ(page->editor()->colorScheme().id(), second.id());
  EXPECT_FALSE(page->editor()->editor().dirty());
  // The discarded edit must not have reached the store: the first scheme still has the colours it
  // was written with.
  EXPECT_EQ(storedSchemes().front().roles(), first.roles());
}

TEST_F(ColorSchemesTest, CreatingWhileAnotherSchemeIsDirtyAsksAndCancelKeepsTheOldOneButStoresTheNew) {
  const EffectColorScheme first = storeScheme(QStringLiteral("First"));
  EffectColorSchemes* page = openSchemes();
  tap(*page, first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() != nullptr; }, kWait));
  page->editor()->updateColorRole(ColorRole::primary, kEdited);

  // The task is kept and not awaited here, because it cannot finish until the alert is answered;
  // awaiting it first would block the test.
  auto creating = page->list().create(QStringLiteral("Fresh"));
  answerAlert(QStringLiteral("Cancel"));
  ASSERT_TRUE(finishes(creating));
  // Cancel refuses only the change of selection. The new scheme is already stored, so First and
  // Fresh give two stored schemes and two rows while First stays selected and dirty.
  EXPECT_EQ(page->list().selectedId(), first.id());
  EXPECT_TRUE(page->editor()->editor().dirty());
  EXPECT_EQ(storedSchemes().size(), 2U);
  EXPECT_EQ(titles(*page).size(), 2);
  EXPECT_TRUE(titles(*page).contains("Fresh"));
}

TEST_F(ColorSchemesTest, RenameUsesTheListedColoursAndDeleteOfTheSelectionShowsTheText) {
  const EffectColorScheme first = storeScheme(QStringLiteral("First"));
  const EffectColorScheme second = storeScheme(QStringLiteral("Second"));
  EffectColorSchemes* page = openSchemes();
  tap(*page, first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() != nullptr; }, kWait));
  page->editor()->updateColorRole(ColorRole::primary, kEdited);

  // The copy passed in has the stored colours, not the edited primary. The store therefore gets
  // the new name with the old colours, and the unsaved edit is not saved by the rename.
  ASSERT_FALSE(awaitVoid(page->list().rename(first, QStringLiteral("Renamed"))).failure);
  EXPECT_EQ(storedSchemes().front().name(), "Renamed");
  EXPECT_EQ(storedSchemes().front().roles(), first.roles());
  // The editor takes the name and keeps its edits.
  EXPECT_EQ(page->editor()->colorScheme().name(), "Renamed");
  EXPECT_EQ(page->editor()->colorScheme().roles().at(ColorRole::primary), kEdited);

  // Second is not the selected scheme, so its removal must leave the open editor in place.
  ASSERT_FALSE(awaitVoid(page->list().remove(second)).failure);
  EXPECT_NE(page->editor(), nullptr);
  // The selected entry is read from the list again because it has been renamed since the first
  // copy was taken. The editor is still dirty, yet no alert is answered here: a deletion has to go
  // through without one.
  ASSERT_FALSE(awaitVoid(page->list().remove(page->list().selected().value())).failure);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() == nullptr; }, kWait));
  EXPECT_TRUE(page->noSelectionLabel()->isVisible());
}

TEST_F(ColorSchemesTest, ARefreshKeepsTheRowsAndMenusAndShowsOneFreshPreviewPerRow) {
  const EffectColorScheme first = storeScheme(QStringLiteral("First"));
  storeScheme(QStringLiteral("Second"));
  EffectColorSchemes* page = openSchemes();
  // Widget pointers are kept so that the comparison after the rename checks identity: the same
  // rows and menus must survive, not equal new ones.
  const std::vector<AppListTile*> tiles = page->panel()->tiles();
  const std::vector<AppPulldownButton*> menus = page->panel()->menus();
  ASSERT_EQ(tiles.size(), 2U);
  // A QPointer turns null when its widget is destroyed, which lets the test prove that the old
  // preview is gone and not merely hidden.
  const QPointer<ColorSchemePreview> before = tiles[0]->findChild<ColorSchemePreview*>();

  ASSERT_FALSE(awaitVoid(page->list().rename(first, QStringLiteral("Renamed"))).failure);
  EXPECT_EQ(page->panel()->tiles(), tiles);
  EXPECT_EQ(page->panel()->menus(), menus);
  EXPECT_EQ(titles(*page), (QStringList{"Renamed", "Second"}));
  EXPECT_TRUE(before.isNull());
  for (AppListTile* tile : tiles) EXPECT_EQ(tile->findChildren<ColorSchemePreview*>().size(), 1);
}

// Adds nothing to the fixture; it gives the tests of the whole Library their own suite while they
// share the scheme helpers.
class LibraryTest : public ColorSchemesTest {};

TEST_F(LibraryTest, TabsAreNamedInTheLanguageAndOnlyTheCurrentListExists) {
  struct Row {
    QLocale locale;
    QStringList labels;
  };
  for (const Row& row : {Row{QLocale(QLocale::English), {"Effect Mixes", "Effects", "Color Schemes"}},
                         Row{QLocale(QLocale::French),
                             {"Mix d'effets", "Effets", QString::fromUtf8("Schémas de couleurs")}}}) {
    SCOPED_TRACE(row.locale.name().toStdString());
    // The locale is given to the harness when it is built, so each language needs a new mount.
    Library* library = mount(new Library(engine()), row.locale);
    EXPECT_EQ(library->tabLabels(), row.labels);
    EXPECT_NE(qobject_cast<EffectMixes*>(library->tabView()->currentPage()), nullptr);
    // Counts list pages of every kind below the Library; one means that the other two tabs have
    // not built theirs.
    EXPECT_EQ(library->findChildren<LibraryListPage*>().size(), 1);
  }
}

TEST_F(LibraryTest, SwitchingTabsWithUnsavedEditsAsksAndAReturnShowsNoSelection) {
  const EffectColorScheme scheme = storeScheme(QStringLiteral("Stage"));
  Library* library = mount(new Library(engine()));
  // Tab indices start at 0, so 2 is Color Schemes. The controller is moved directly here, while
  // the guarded switches below go through the tab bar.
  library->controller()->animateTo(2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return qobject_cast<EffectColorSchemes*>(library->tabView()->currentPage()) != nullptr; },
      kWait));
  auto* schemes = qobject_cast<EffectColorSchemes*>(library->tabView()->currentPage());
  // The tile exists only once the list has been read, which is later than the page becoming
  // current.
  ASSERT_TRUE(QTest::qWaitFor([&] { return schemes->panel()->tile(scheme.id()) != nullptr; }, kWait));
  tap(*schemes, scheme);
  ASSERT_TRUE(QTest::qWaitFor([&] { return schemes->editor() != nullptr; }, kWait));
  schemes->editor()->updateColorRole(ColorRole::primary, kEdited);

  auto leaving = library->tabBar()->selectTab(1);
  answerAlert(QStringLiteral("Cancel"));
  ASSERT_TRUE(finishes(leaving));
  EXPECT_EQ(library->controller()->index(), 2);
  // Compares pointers: after Cancel it must be the same page with its edit, not a rebuilt one.
  EXPECT_EQ(library->tabView()->currentPage(), schemes);
  EXPECT_TRUE(schemes->editor()->editor().dirty());

  auto leavingAgain = library->tabBar()->selectTab(1);
  answerAlert(QStringLiteral("Don't Save"));
  ASSERT_TRUE(finishes(leavingAgain));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return qobject_cast<Effects*>(library->tabView()->currentPage()) != nullptr; }, kWait));

  library->controller()->animateTo(2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return qobject_cast<EffectColorSchemes*>(library->tabView()->currentPage()) != nullptr; },
      kWait));
  // Only the current tab's page exists, so the earlier pointer must not be used after the tab was
  // left; the page is looked up again.
  schemes = qobject_cast<EffectColorSchemes*>(library->tabView()->currentPage());
  // Waits for a filled list first, so that the missing selection is checked with a row there to be
  // selected.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !schemes->list().entries().empty(); }, kWait));
  EXPECT_EQ(schemes->list().selectedId(), std::nullopt);
  EXPECT_EQ(schemes->editor(), nullptr);
}

}  // namespace
}  // namespace glowmere::testing
