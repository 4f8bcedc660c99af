/*
 * Plays MIDI events into the engine and follows them through the real page, from the binding
 * dialog's message to the stored binding and the active scene. Each test stores scenes and
 * connects the port before it opens the dialog from a row's menu. The dialog hears an injected
 * event asynchronously, so tests wait for its message before they press a button.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "kit/widgets/app_button.h"
#include "kit/widgets/plain_text_support.h"
#include "pages/scenes/scenes_page_stand_in.h"

// The MIDI binding dialog opened from the scene list, on the stand-in's simulated port "Pad".
namespace glowmere {
namespace {

using engine::MidiAction;
using engine::MidiBinding;
using engine::MidiEvent;

class ScenesPageMidiTest : public testing::ScenesPageStandIn {};

TEST_F(ScenesPageMidiTest, ABindingAddedInTheDialogActivatesItsSceneAndLeavesTheEditorAlone) {
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon"});
  openPage();
  // Opens Dawn first, so that the later checks can tell activating Noon from opening it in the
  // editor.
  clickRow(scenes[0].id());
  ASSERT_TRUE(opens(scenes[0].id()));
  const MidiEvent note{connectPad(), 0, 36};

  AddMidiBindingDialog* dialog = openBindingDialog(scenes[1].id());
  EXPECT_EQ(controller().openSceneId(), scenes[0].id()) << "the menu item does not select its row";
  EXPECT_EQ(dialog->messageText(), "Press the button on your MIDI controller to bind to this action.");
  EXPECT_FALSE(dialog->addButton()->isEnabled());

  injectMidi(note);
  // The event's channel 0 is shown as Channel 1, while the note number is shown unchanged.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->messageText() == "Pad\nChannel 1\nNote 36"; }))
      << dialog->messageText().toStdString();
  ASSERT_TRUE(dialog->addButton()->isEnabled());
  AppDialog* shown = testing::openDialog();
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  ASSERT_TRUE(closes(shown));
  EXPECT_EQ(value(api().qxrootApiMidiMidiBindingForEvent(note)),
            MidiBinding({note, MidiAction::activateScene(scenes[1].id())}));

  // The same note again, now with the dialog closed: this time it must activate the scene bound to
  // it.
  injectMidi(note);
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller().activeSceneId() == scenes[1].id(); }));
  EXPECT_EQ(engineActiveScene(), scenes[1].id());
  EXPECT_EQ(row(scenes[1].id())->playColor(), QColor::fromRgba(SceneRow::kActiveColor));
  EXPECT_EQ(row(scenes[0].id())->playColor(), QColor::fromRgba(SceneRow::kInactiveColor));
  EXPECT_EQ(controller().openSceneId(), scenes[0].id());
}

TEST_F(ScenesPageMidiTest, TheDialogWarnsOfTheBindingItWouldReplaceAndHearsNothingOnceClosed) {
  const std::vector<engine::Scene> scenes = storeScenes({"Dawn", "Noon"});
  const engine::MidiPortId pad = connectPad();
  const MidiEvent bound{pad, 3, 36};
  const MidiEvent free{pad, 3, 40};
  // Bound before the dialog opens, so that its lookup for this note finds Dawn.
  done(api().qxrootApiMidiMidiBindingAdd({bound, MidiAction::activateScene(scenes[0].id())}));
  openPage();

  AddMidiBindingDialog* dialog = openBindingDialog(scenes[1].id());
  injectMidi(bound);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return dialog->messageText() == "Pad\nChannel 4\nNote 36\nThis will replace binding to Scene Dawn.";
  })) << dialog->messageText().toStdString();
  // An unbound note must also take the warning line of the previous note away.
  injectMidi(free);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->messageText() == "Pad\nChannel 4\nNote 40"; }))
      << dialog->messageText().toStdString();

  // Turns null when the dialog's content is destroyed, where the plain pointer would be left
  // dangling.
  QPointer<AddMidiBindingDialog> content(dialog);
  AppDialog* shown = testing::openDialog();
  QTest::mouseClick(testing::buttonLabelled(shown, "Cancel"), Qt::LeftButton);
  ASSERT_TRUE(closes(shown));
  injectMidi(bound);
  // The bound scene becoming active proves that the event was delivered, so the checks below run
  // after the closed dialog could have heard it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller().activeSceneId() == scenes[0].id(); }));
  testing::settle();
  EXPECT_TRUE(content.isNull());
  // Still only the binding stored at the start: cancelling added none.
  EXPECT_EQ(value(api().qxrootApiMidiMidiBindingList()).size(), 1U);
}

// Scene names come from the user: the warning names the bound scene as it is, never as markup.
TEST_F(ScenesPageMidiTest, TheReplaceWarningShowsASceneNamedLikeMarkupAsItIs) {
  const std::vector<engine::Scene> scenes = storeScenes({testing::kMarkupName, "Noon"});
  const MidiEvent bound{connectPad(), 3, 36};
  done(api().qxrootApiMidiMidiBindingAdd({bound, MidiAction::activateScene(scenes[0].id())}));
  openPage();

  AddMidiBindingDialog* dialog = openBindingDialog(scenes[1].id());
  injectMidi(bound);
  const QString warning = QStringLiteral("This will replace binding to Scene ") + testing::kMarkupName + ".";
  // Compares only the end, because the port, channel and note lines come before the warning.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->messageText().endsWith(warning); }))
      << dialog->messageText().toStdString();
  EXPECT_TRUE(testing::showsAsItIs(*dialog, warning));
  AppDialog* shown = testing::openDialog();
  QTest::mouseClick(testing::buttonLabelled(shown, "Cancel"), Qt::LeftButton);
  EXPECT_TRUE(closes(shown));
}

}  // namespace
}  // namespace glowmere
