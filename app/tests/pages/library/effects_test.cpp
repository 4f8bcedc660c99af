/*
 * Runs the effects page and the effect mixes page against an engine whose failures can be injected
 * and whose file choosers are answered through files_. A test usually stores entries through the
 * api, mounts the page, waits for its list to load, acts on the page, and then checks both the
 * widgets and what the engine has stored. Chooser answers and failures have to be set before the
 * action that uses them. Most results arrive through the event loop, so the tests poll for them
 * with a time limit.
 */
#include "pages/library/effects.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include "kit/theme/app_theme.h"
#include "kit/widgets/app_import_dialog.h"
#include "kit/widgets/app_pulldown_button.h"
#include "kit/widgets/plain_text_support.h"
#include "library_stand_in.h"
#include "pages/library/effect_mixes.h"

namespace glowmere::testing {
namespace {

using engine::Effect;
using engine::EffectMix;

// Adds the steps the effects tests share: storing an effect, listing what is stored, mounting a
// loaded page and finding the import dialog.
class EffectsTest : public LibraryStandIn {
 protected:
  // Returns the very value that was written, so its id and source can later be compared with what
  // the engine holds. A failed write is recorded without stopping the test, because a fatal
  // assertion can't be used in a function that returns a value.
  Effect storeEffect(const QString& name) {
    const Effect effect = api().qxrootApiEffectEffectCreate().copyWith({.name = name});
    EXPECT_FALSE(awaitVoid(api().qxrootApiEffectEffectWrite(effect)).failure);
    return effect;
  }
  // Asks the engine and not the page, which gives the tests a second view to compare the page's
  // list with.
  std::vector<engine::EffectItem> storedEffects() {
    return *awaitTask(api().qxrootApiEffectEffectList()).value;
  }
  // Mounts the page and returns once its list has as many entries as the engine. Effects have to
  // be stored before this call if a test wants them in the list it gets. Only the counts are
  // compared, so the order and names are left to the tests.
  Effects* openEffects() {
    Effects* page = mount(new Effects(engine()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page->list().entries().size() == storedEffects().size(); }, kWait));
    return page;
  }
  // Null while no dialog is open, and also while the open dialog has no import content, as with an
  // alert. Polling conditions therefore test the pointer before they ask for its model.
  static AppImportDialog* importDialog() {
    AppDialog* dialog = openDialog();
    return dialog ? dialog->findChild<AppImportDialog*>() : nullptr;
  }
  // Milliseconds, as an upper limit only: a wait ends as soon as its condition holds.
  static constexpr int kWait = 10000;
};

// Upper-case letters have lower code units than lower-case ones: B is 0x42, a is 0x61 and b is
// 0x62, which gives B, a, b. An order that ignores case would put a first, and the order of
// storing, b, B, a, differs as well, so neither could pass by chance.
TEST_F(EffectsTest, RowsFollowTheCodeUnitOrderAndTheHeaderOffersCreateAndImport) {
  for (const char* name : {"b", "B", "a"}) storeEffect(QString::fromLatin1(name));
  Effects* page = openEffects();
  EXPECT_EQ(titles(*page), (QStringList{"B", "a", "b"}));
  EXPECT_EQ(page->panel()->heading()->text(), "Effects");
  EXPECT_NE(page->panel()->importButton(), nullptr);
  EXPECT_TRUE(page->noSelectionLabel()->isVisible());
  EXPECT_EQ(page->noSelectionLabel()->text(), "Select an effect to edit");
}

// Takes an effect through the whole round trip: export to a file, deletion from the engine, import
// from that file.
TEST_F(EffectsTest, AnExportedEffectImportsBackUnderItsName) {
  const Effect stored = storeEffect(QString::fromUtf8("Été 2024!"));
  Effects* page = openEffects();
  // The chosen name lacks the extension: the file gets it, so the import chooser lists it.
  files_.saveAnswer = path(QStringLiteral("summer"));
  ASSERT_FALSE(awaitVoid(page->exportEffect(page->list().entries().front())).failure);
  // The suggested name is a reduced form of the title: the accents and capital go, the space
  // becomes an underscore and the exclamation mark is dropped. It has no extension, which is
  // handed to the chooser separately.
  EXPECT_EQ(files_.suggestions, QStringList{"ete_2024"});
  EXPECT_EQ(files_.saveExtensions, QStringList{"gmeffect"});
  const QString file = path(QStringLiteral("summer.gmeffect"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, kWait));

  // With the effect gone from the engine, the successful read at the end can only be explained by
  // the import having stored it.
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectDeleteById(stored.id())).failure);
  files_.openAnswer = QStringList{file};
  page->importEffects();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return importDialog() && importDialog()->model().phase() == ImportPhase::finished; }, kWait));
  EXPECT_EQ(files_.openTitles, QStringList{"Please select an effect file:"});
  EXPECT_EQ(files_.openExtensions, QStringList{"gmeffect"});
  buttonLabelled(openDialog(), QStringLiteral("Finish"))->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return titles(*page) == QStringList{QString::fromUtf8("Été 2024!")}; }, kWait));
  // Uses the id from the list instead of the one from before the deletion, so the test doesn't
  // depend on the import keeping the id.
  const auto imported = awaitTask(api().qxrootApiEffectEffectRead(page->list().entries().front().id));
  ASSERT_FALSE(imported.failure);
  EXPECT_EQ(imported.value->source(), stored.source());
}

// An answer of nullopt stands for a chooser closed without a choice. Such an export still ends
// without a failure.
TEST_F(EffectsTest, ACancelledSaveChooserReadsAndWritesNothing) {
  storeEffect(QStringLiteral("Kept"));
  Effects* page = openEffects();
  files_.saveAnswer = std::nullopt;
  // Serves as a trap: an export that read the effect would use up this failure, and the read made
  // below would then succeed.
  injectFailure("effect__effect_read", QStringLiteral("must not be read"));
  ASSERT_FALSE(awaitVoid(page->exportEffect(page->list().entries().front())).failure);
  // The armed failure is still there for the next read.
  EXPECT_TRUE(awaitTask(api().qxrootApiEffectEffectRead(page->list().entries().front().id)).failure);
  // The folder is where the tests put their files, so an empty one shows that no export file was
  // left there.
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());
}

// The engine's text may hold anything: the alert shows it as it is.
TEST_F(EffectsTest, AFailedExportWriteIsShownInAnAlert) {
  storeEffect(QStringLiteral("Kept"));
  Effects* page = openEffects();
  files_.saveAnswer = path(QStringLiteral("kept.gmeffect"));
  // The message includes a name that looks like markup, so a label that rendered rich text would
  // show something else than the message.
  const QString message = QStringLiteral("disk full ") + kMarkupName;
  injectFailure("effect__effect_write_to_file", message);
  // The export is kept and not awaited here, because it has an alert to show first. It is checked
  // for completion after the alert has been dismissed.
  auto exporting = page->exportEffect(page->list().entries().front());
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWait));
  QStringList texts;
  for (QLabel* label : openDialog()->findChildren<QLabel*>()) texts << label->text();
  // All label texts are joined into the failure output, so a wrong title can be told from a
  // missing one.
  EXPECT_TRUE(texts.contains("Export failed")) << texts.join('|').toStdString();
  EXPECT_TRUE(showsAsItIs(*openDialog(), message));
  openDialog()->reject();
  EXPECT_TRUE(finishes(exporting));
}

// The valid file comes first, so the test shows that a later failure doesn't undo an import
// already done.
TEST_F(EffectsTest, ImportingAValidThenAnInvalidFileStoresTheFirstAndShowsTheSecondsError) {
  const Effect stored = storeEffect(QStringLiteral("Good"));
  Effects* page = openEffects();
  const QString good = path(QStringLiteral("good.gmeffect"));
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectWriteToFile(stored, good)).failure);
  // Removes the original so that the one effect counted at the end has to come from the imported
  // file.
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectDeleteById(stored.id())).failure);
  const QString bad = path(QStringLiteral("bad.gmeffect"));
  QFile badFile(bad);
  ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
  badFile.write("not an effect");
  // Closing flushes the text to disk before the import opens the file.
  badFile.close();
  files_.openAnswer = QStringList{good, bad};
  page->importEffects();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return importDialog() && importDialog()->model().phase() == ImportPhase::showError; }, kWait));
  // The file's name once, then the reason.
  const QString line = importDialog()->messageLine();
  EXPECT_TRUE(line.startsWith("Error importing bad.gmeffect: ") && line.contains("(not an effect file: "))
      << line.toStdString();
  // One entry, named Good: the first file was stored and the second added nothing.
  EXPECT_EQ(storedEffects().size(), 1U);
  EXPECT_EQ(storedEffects().front().name, "Good");
}

// The import recognises the stored effect by its id and not by its name, since the two names
// differ by the time the file is read.
TEST_F(EffectsTest, ImportingAnExportOfAStoredEffectReplacesItAndTheSummaryNamesIt) {
  const Effect stored = storeEffect(QStringLiteral("Sunrise"));
  storeEffect(QStringLiteral("Other"));
  const QString exported = path(QStringLiteral("sunrise.gmeffect"));
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectWriteToFile(stored, exported)).failure);
  // Renames the stored effect after the export, keeping its id. The file now says Sunrise and the
  // engine says Dawn, which makes it visible which of the two names the summary uses.
  ASSERT_FALSE(
      awaitVoid(api().qxrootApiEffectEffectWrite(stored.copyWith({.name = QStringLiteral("Dawn")}))).failure);
  Effects* page = openEffects();
  files_.openAnswer = QStringList{exported};
  page->importEffects();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return importDialog() && importDialog()->model().phase() == ImportPhase::finished; }, kWait));
  // The summary gives the name the entry had before it was replaced, because that is the one the
  // user knew it by in the list.
  EXPECT_EQ(importDialog()->messageLine(), "1 file imported.\nReplaced: Dawn");
  // Still two entries, the replaced one and Other. An import that added a new entry would make
  // three.
  EXPECT_EQ(storedEffects().size(), 2U);
  EXPECT_EQ(awaitTask(api().qxrootApiEffectEffectRead(stored.id())).value->name(), "Sunrise");
  openDialog()->reject();
}

TEST_F(EffectsTest, ACancelledImportChooserClosesTheDialogWithoutARefresh) {
  Effects* page = openEffects();
  files_.openAnswer = std::nullopt;
  page->importEffects();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWait));
  // Shows that the chooser was really asked, and once only. The missing dialog alone would also be
  // seen if the import had never started.
  EXPECT_EQ(files_.openTitles.size(), 1);
}

// Uses the same trap as the cancelled export: the injected read failure has to survive until the
// test's own read.
TEST_F(EffectsTest, CancelInTheUpdateEmbeddedAlertReadsNothing) {
  storeEffect(QStringLiteral("Kept"));
  Effects* page = openEffects();
  // Kept as a copy, so the id is at hand after the alert has closed.
  const engine::EffectItem item = page->list().entries().front();
  injectFailure("effect__effect_read", QStringLiteral("must not be read"));
  page->askToUpdateEmbedded(item);
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWait));
  buttonLabelled(openDialog(), QStringLiteral("Cancel"))->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWait));
  EXPECT_TRUE(awaitTask(api().qxrootApiEffectEffectRead(item.id)).failure);
}

// A mix carries its own copy of an effect, so changing the stored effect leaves the mix behind
// until this action is used. The test builds that situation, confirms the alert and reads the mix
// back.
TEST_F(EffectsTest, UpdateEmbeddedBringsTheCopyInAStoredMixUpToDate) {
  const Effect original = storeEffect(QStringLiteral("Wave"));
  const auto embedded = awaitTask(api().qxrootApiEffectEffectEmbed(original));
  ASSERT_FALSE(embedded.failure);
  const auto layer = awaitTask(api().qxrootApiEffectMixLayerCreate());
  ASSERT_FALSE(layer.failure);
  // The mix gets a single layer holding the embedded copy, and is written before the effect
  // changes, so it starts out with the old source.
  const EffectMix mix = api().qxrootApiEffectMixEffectMixCreate().copyWith(
      {.name = QStringLiteral("Holder"),
       .layers = std::vector<engine::Layer>{layer.value->copyWith({.effect = *embedded.value})}});
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectMixEffectMixWrite(mix)).failure);
  // Putting a comment line in front is enough to make the stored source differ from the embedded
  // one. The id stays the same, which ties the two together.
  const QString changed = QStringLiteral("// changed\n") + original.source();
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectEffectWrite(original.copyWith({.source = changed}))).failure);

  Effects* page = openEffects();
  page->askToUpdateEmbedded(page->list().entries().front());
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, kWait));
  buttonLabelled(openDialog(), QStringLiteral("Update"))->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, kWait));
  const auto updated = awaitTask(api().qxrootApiEffectMixEffectMixRead(mix.id()));
  ASSERT_FALSE(updated.failure);
  // The update has to change the effect inside the layer without adding or dropping layers.
  ASSERT_EQ(updated.value->layers().size(), 1U);
  ASSERT_TRUE(updated.value->layers().front().effect().has_value());
  EXPECT_EQ(updated.value->layers().front().effect()->source(), changed);
}

TEST_F(EffectsTest, SelectingShowsTheEditorAndDeletingTheSelectedEntryShowsTheTextAgain) {
  storeEffect(QStringLiteral("One"));
  storeEffect(QStringLiteral("Two"));
  Effects* page = openEffects();
  // A copy of the rows as they are now, with One at 0 and Two at 1. It stays valid as the list
  // changes below.
  const auto rows = page->list().rows();
  ASSERT_FALSE(awaitVoid(page->list().select(rows[0])).failure);
  ASSERT_NE(page->editor(), nullptr);
  EXPECT_EQ(page->editor()->effect().name(), "One");
  EXPECT_FALSE(page->noSelectionLabel()->isVisible());

  // Duplicating the other row adds a third entry but must not move the selection to the copy.
  ASSERT_FALSE(awaitVoid(page->list().duplicate(rows[1], QStringLiteral("Copy"))).failure);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().entries().size() == 3; }, kWait));
  EXPECT_EQ(page->list().selectedId(), rows[0].id);

  // Removing an entry that isn't selected leaves the editor open; only removing the selected one,
  // next, closes it.
  ASSERT_FALSE(awaitVoid(page->list().remove(rows[1])).failure);
  EXPECT_NE(page->editor(), nullptr);
  ASSERT_FALSE(awaitVoid(page->list().remove(rows[0])).failure);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() == nullptr; }, kWait));
  EXPECT_TRUE(page->noSelectionLabel()->isVisible());
}

// Tiles belong to positions in the list and not to entries. A refresh gives the existing tiles new
// contents, and tiles are destroyed only when the list gets shorter.
TEST_F(EffectsTest, ARefreshKeepsTheRowWidgetsAndAShorterListRemovesTheRest) {
  storeEffect(QStringLiteral("a"));
  storeEffect(QStringLiteral("b"));
  storeEffect(QStringLiteral("c"));
  Effects* page = openEffects();
  const std::vector<AppListTile*> tiles = page->panel()->tiles();
  const std::vector<AppPulldownButton*> menus = page->panel()->menus();
  ASSERT_EQ(tiles.size(), 3U);
  const auto rows = page->list().rows();
  ASSERT_FALSE(awaitVoid(page->list().select(rows[1])).failure);
  // Renaming a to d moves that entry from first to last. The tiles stay where they are, so they
  // now show b, c and d, and the selected b moves from the second tile to the first.
  ASSERT_FALSE(awaitVoid(page->list().rename(rows[0], QStringLiteral("d"))).failure);

  EXPECT_EQ(page->panel()->tiles(), tiles);
  EXPECT_EQ(page->panel()->menus(), menus);
  EXPECT_EQ(titles(*page), (QStringList{"b", "c", "d"}));
  // Reads the selection from what is painted: a pixel just inside the tile's corner, away from its
  // text, has the selection's background colour.
  const auto selected = [](AppListTile* tile) {
    return tile->grab().toImage().pixel(1, 1) == AppTheme::backgroundColorD1();
  };
  EXPECT_TRUE(selected(tiles[0]));
  EXPECT_FALSE(selected(tiles[1]));
  EXPECT_FALSE(selected(tiles[2]));
  // Looking up a tile by id has to follow the move: the renamed entry was shown by the first tile
  // and is now shown by the last.
  EXPECT_EQ(page->panel()->tile(rows[0].id), tiles[2]);
  // The kept rows act on their new entries.
  QTest::mouseClick(tiles[2], Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().selectedId() == rows[0].id; }, kWait));
  EXPECT_TRUE(selected(tiles[2]));

  // These pointers turn null when their widgets are destroyed, which raw pointers couldn't tell.
  const QPointer<AppListTile> second = tiles[1];
  const QPointer<AppListTile> third = tiles[2];
  // The rows are read afresh for each removal, and the last goes first. This takes away d, which
  // the click selected, and then c, leaving b in the first tile.
  ASSERT_FALSE(awaitVoid(page->list().remove(page->list().rows()[2])).failure);
  ASSERT_FALSE(awaitVoid(page->list().remove(page->list().rows()[1])).failure);
  EXPECT_EQ(page->panel()->tiles(), std::vector<AppListTile*>{tiles[0]});
  EXPECT_EQ(page->panel()->menus(), std::vector<AppPulldownButton*>{menus[0]});
  EXPECT_EQ(page->panel()->tile(rows[2].id), nullptr);
  EXPECT_EQ(titles(*page), QStringList{"b"});
  // The tiles have already left the panel's lists, but the widgets may be destroyed later by the
  // event loop, so this is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull() && third.isNull(); }, kWait));
}

// Only the rows in view are built: scrolling, by the scroll bar or the keyboard, hands the built
// rows the entries that came into view, and a tap acts on the entry the row shows.
TEST_F(EffectsTest, ALongListBuildsTheRowsInViewAndScrolledRowsActOnTheirEntries) {
  constexpr int kStored = 80;
  QStringList names;
  // The numbers are padded to two digits, e00 to e79, so the list's text order is also the numeric
  // order. Without padding, e10 would come before e2.
  for (int i = 0; i < kStored; ++i) names << QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0'));
  for (const QString& name : names) storeEffect(name);
  Effects* page = openEffects();
  LibraryRowList* rows = page->panel()->rowList();
  const auto built = titles(*page);
  ASSERT_FALSE(built.isEmpty());
  // The checks below mean something only if the entries don't all fit in the view, which is what
  // the 80 are for.
  ASSERT_LT(built.size(), kStored);
  EXPECT_EQ(built, names.mid(0, built.size()));

  QTest::keyClick(rows, Qt::Key_PageDown);
  const QStringList paged = titles(*page);
  ASSERT_FALSE(paged.isEmpty());
  EXPECT_GT(names.indexOf(paged.front()), 0);
  // The rows shown after paging have to be an unbroken run of names, whichever entry the page
  // starts with, so the test doesn't depend on the row height.
  EXPECT_EQ(paged, names.mid(names.indexOf(paged.front()), paged.size()));

  rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
  const QStringList last = titles(*page);
  EXPECT_EQ(last, names.mid(kStored - last.size()));
  const auto entries = page->list().rows();
  // An entry that is out of view has no tile, even though it is still in the list.
  EXPECT_EQ(page->panel()->tile(entries.front().id), nullptr);
  AppListTile* lastRow = page->panel()->tile(entries.back().id);
  ASSERT_NE(lastRow, nullptr);
  // At the end of the scroll range the last row must sit at the bottom of the view, neither cut
  // off nor a whole row above it. With a view 400 high and rows of 40, its bottom edge may lie
  // from 360 to 400.
  EXPECT_GE(lastRow->geometry().bottom(), rows->viewport()->height() - lastRow->height());
  EXPECT_LE(lastRow->geometry().bottom(), rows->viewport()->height());
  QTest::mouseClick(lastRow, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().selectedId() == entries.back().id; }, kWait));
}

class EffectMixesTest : public LibraryStandIn {};

TEST_F(EffectMixesTest, AnExportedMixImportsBackAndADuplicateBelongsToNoFixture) {
  // Both the scene and the fixture are set, so the duplicate has an owner to lose.
  const EffectMix stored = api().qxrootApiEffectMixEffectMixCreate().copyWith(
      {.name = QStringLiteral("Owned"),
       .sceneId = std::optional<std::int64_t>(4),
       .fixtureId = std::optional<QString>(QStringLiteral("f"))});
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectMixEffectMixWrite(stored)).failure);
  EffectMixes* page = mount(new EffectMixes(engine()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().entries().size() == 1; }, 10000));
  EXPECT_EQ(page->noSelectionLabel()->text(), "Select an effect mix to edit");

  ASSERT_FALSE(
      awaitVoid(page->list().duplicate(page->list().entries().front(), QStringLiteral("Copy"))).failure);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().entries().size() == 2; }, 10000));
  // Copy sorts before Owned, so the duplicate is the first row and the original the last. The
  // export below relies on this when it takes the last row.
  const auto copyItem = page->list().rows().front();
  ASSERT_EQ(copyItem.name, "Copy");
  const auto copy = awaitTask(api().qxrootApiEffectMixEffectMixRead(copyItem.id));
  ASSERT_FALSE(copy.failure);
  EXPECT_EQ(copy.value->sceneId(), std::nullopt);
  EXPECT_EQ(copy.value->fixtureId(), std::nullopt);
  // Only the ownership is dropped; the layers are carried over unchanged.
  EXPECT_EQ(copy.value->layers(), stored.layers());

  files_.saveAnswer = path(QStringLiteral("owned"));
  ASSERT_FALSE(awaitVoid(page->exportEffectMix(page->list().rows().back())).failure);
  const QString file = path(QStringLiteral("owned.gmmix"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, 10000));
  files_.openAnswer = QStringList{file};
  page->importEffectMixes();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        AppDialog* dialog = openDialog();
        auto* import = dialog ? dialog->findChild<AppImportDialog*>() : nullptr;
        return import && import->model().phase() == ImportPhase::finished;
      },
      10000));
  EXPECT_EQ(files_.openTitles, QStringList{"Please select an effect mix file:"});
  EXPECT_EQ(files_.openExtensions, QStringList{"gmmix"});
}

// A rename is stored at once, while edits in the editor wait to be saved. The test checks that
// neither disturbs the other.
TEST_F(EffectMixesTest, RenamingTheSelectedMixKeepsTheEditorsUnsavedChanges) {
  const EffectMix stored =
      api().qxrootApiEffectMixEffectMixCreate().copyWith({.name = QStringLiteral("Mix")});
  ASSERT_FALSE(awaitVoid(api().qxrootApiEffectMixEffectMixWrite(stored)).failure);
  EffectMixes* page = mount(new EffectMixes(engine()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().entries().size() == 1; }, 10000));
  ASSERT_FALSE(awaitVoid(page->list().select(page->list().entries().front())).failure);
  ASSERT_NE(page->editor(), nullptr);
  const auto layer = awaitTask(api().qxrootApiEffectMixLayerCreate());
  ASSERT_FALSE(layer.failure);
  std::vector<engine::Layer> layers = stored.layers();
  layers.push_back(*layer.value);
  // Adds a layer in the editor without saving it, so the editor and the engine now hold different
  // layers.
  page->editor()->editor().edit(page->editor()->effectMix().copyWith({.layers = layers}));
  ASSERT_TRUE(page->editor()->editor().dirty());

  ASSERT_FALSE(
      awaitVoid(page->list().rename(page->list().entries().front(), QStringLiteral("Renamed"))).failure);
  // The editor takes over the new name but keeps its extra layer and stays dirty, so the user can
  // still save the edit.
  EXPECT_EQ(page->editor()->effectMix().name(), "Renamed");
  EXPECT_EQ(page->editor()->effectMix().layers(), layers);
  EXPECT_TRUE(page->editor()->editor().dirty());
  const auto renamed = awaitTask(api().qxrootApiEffectMixEffectMixRead(stored.id()));
  ASSERT_FALSE(renamed.failure);
  EXPECT_EQ(renamed.value->name(), "Renamed");
  // The stored mix has the new name with its old layers: renaming must not save the pending edit
  // along the way.
  EXPECT_EQ(renamed.value->layers(), stored.layers());
}

}  // namespace
}  // namespace glowmere::testing
