#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <ostream>

#include "kit/widgets/app_button.h"
#include "pages/scenes/scenes_page_stand_in.h"

// One story on the stand-in, in each language: select, play, rename, duplicate, delete, reorder,
// and a MIDI binding that plays its scene.
namespace glowmere {
namespace {

using engine::MidiEvent;
using testing::PageHarness;

struct Language {
  const char* name;
  QLocale::Language language;
  QString title;
  QString renameTitle;
  QString deleteTitle;
  QString eventLines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Language; a failure then prints the language's name, not raw bytes.
void PrintTo(const Language& language, std::ostream* out) {
  *out << language.name;
}

class ScenesPageStory : public testing::ScenesPageStandIn, public ::testing::WithParamInterface<Language> {};

TEST_P(ScenesPageStory, SelectPlayRenameDuplicateDeleteReorderAndBind) {
  const Language& language = GetParam();
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon", "Dusk"});
  const std::int64_t dawn = scenes[0].id();
  const std::int64_t noon = scenes[1].id();
  const std::int64_t dusk = scenes[2].id();
  openPage(QLocale(language.language));
  EXPECT_EQ(list()->title()->text(), language.title);
  harness().setGuard(PageHarness::GuardAnswer::yes);

  clickRow(noon);
  ASSERT_TRUE(opens(noon));

  clickPlay(dusk);
  ASSERT_TRUE(opens(dusk));
  EXPECT_EQ(engineActiveScene(), dusk);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return row(dusk)->playColor() == QColor::fromRgba(SceneRow::kActiveColor); }));

  chooseFromMenu(dusk, kRename);
  AppDialog* rename = shownDialog();
  EXPECT_EQ(titleOf(rename), language.renameTitle);
  submitText(rename, QStringLiteral("Night"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return row(dusk)->params().scene.name == QStringLiteral("Night"); }));
  EXPECT_EQ(value(api().qxrootApiSceneSceneRead(dusk)).name(), QStringLiteral("Night"));

  chooseFromMenu(dawn, kDuplicate);
  AppDialog* duplicate = shownDialog();
  // Compared with the same English text in both languages, so Language has no field for it.
  EXPECT_EQ(titleOf(duplicate), QStringLiteral("Duplicate Scene"));
  submitText(duplicate, QStringLiteral("Dawn again"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedIds().size() == 4; }));
  const std::vector<std::int64_t> stored = storedIds();
  // Four ids are stored and three are known, so the search finds a new one and its result can be
  // dereferenced.
  const std::int64_t copy = *std::find_if(
      stored.begin(), stored.end(), [&](std::int64_t id) { return id != dawn && id != noon && id != dusk; });
  ASSERT_TRUE(opens(copy));
  EXPECT_EQ(controller().openScene()->name(), QStringLiteral("Dawn again"));
  EXPECT_EQ(row(copy)->params().scene.name, QStringLiteral("Dawn again"));

  EXPECT_EQ(deleteThroughMenu(noon), language.deleteTitle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !list()->row(noon); }));
  EXPECT_EQ(controller().openSceneId(), copy);

  const std::vector<std::int64_t> before = rowIds();
  dragRow(0, 2);
  ASSERT_EQ(before.size(), 3U);
  // Row 0 dropped at index 2 turns [a, b, c] into [b, c, a]; the size check above keeps these
  // indexes in range.
  const std::vector<std::int64_t> after{before[1], before[2], before[0]};
  EXPECT_EQ(rowIds(), after);
  EXPECT_TRUE(QTest::qWaitFor([&] { return storedIds() == after; }));

  // Channel 0 here is channel 1 in the expected text, while note 36 is shown unchanged.
  const MidiEvent note{connectPad(), 0, 36};
  AddMidiBindingDialog* bind = openBindingDialog(dawn);
  injectMidi(note);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bind->messageText() == language.eventLines; }))
      << bind->messageText().toStdString();
  AppDialog* shown = testing::openDialog();
  QTest::mouseClick(bind->addButton(), Qt::LeftButton);
  ASSERT_TRUE(closes(shown));
  // The first event only filled in the dialog; the same note now has a binding to play. Unlike the
  // click on play, it leaves the copy open in the editor.
  injectMidi(note);
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller().activeSceneId() == dawn; }));
  EXPECT_EQ(engineActiveScene(), dawn);
  EXPECT_EQ(controller().openSceneId(), copy);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScenesPageStory,
    ::testing::Values(Language{"English", QLocale::English, "Scenes", "Rename Scene", "Delete Scene?",
                               "Pad\nChannel 1\nNote 36"},
                      Language{"French", QLocale::French, QString::fromUtf8("Scènes"),
                               QString::fromUtf8("Renommer Scène"), QString::fromUtf8("Supprimer Scène?"),
                               "Pad\nCanal 1\nNote 36"}),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glowmere
