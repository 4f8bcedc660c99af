/*
 * Checks what the model shows and allows when binding lookups end in order, late or after closing,
 * with a mock in place of the engine. Handling an event starts a task that asks the engine for an
 * existing binding; a Gate holds an answer back until the test opens it, which fixes the order of
 * the answers. The mock is strict, so a call without an expectation fails the test. The last test
 * needs no engine and checks only the channel text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "bridge/bridge_test_support.h"
#include "bridge/mock_engine.h"
#include "kit/l10n/app_localizations.h"
#include "kit/widgets/dialog_test_support.h"
#include "pages/scenes/midi_binding_dialog_model.h"
#include "pages/scenes/midi_display.h"

// The MIDI binding dialog's state against the fake engine: lookups answered late, and answers
// after the dialog closed.
namespace glowmere {
namespace {

using engine::MidiAction;
using engine::MidiBinding;
using engine::MidiEvent;
using engine::MidiPortId;
using engine::MidiPortUniqueId;
using engine::Scene;
using engine::testing::MockEngine;
using engine::testing::resolved;
using ::testing::StrictMock;

// A task that is complete as soon as it is awaited, for engine calls that answer no value.
QCoro::Task<> stored() {
  co_return;
}

const MidiPortId kPad{QStringLiteral("Pad"), MidiPortUniqueId::number(7)};
const MidiEvent kBoundNote{kPad, 0, 36};
const MidiEvent kFreeNote{kPad, 9, 40};

class MidiBindingDialogModelTest : public ::testing::Test {
 protected:
  // Must stay declared before model_, which is constructed with it and has to be destroyed first.
  StrictMock<MockEngine> engine_;
  const AppLocalizations& english_ = lookupAppLocalizations(QLocale(QLocale::English));
  MidiBindingDialogModel model_{engine_, engine_, MidiAction::activateScene(5)};
};

TEST_F(MidiBindingDialogModelTest, ALookupAnsweredAfterANewerEventIsDropped) {
  testing::Gate firstLookup;
  const std::optional<MidiBinding> bound = MidiBinding{kBoundNote, MidiAction::activateScene(3)};
  EXPECT_CALL(engine_, qxrootApiMidiMidiBindingForEvent(kBoundNote)).WillOnce([&] {
    return testing::heldUntil(firstLookup, bound);
  });
  EXPECT_CALL(engine_, qxrootApiMidiMidiBindingForEvent(kFreeNote)).WillOnce([] {
    return resolved(std::optional<MidiBinding>());
  });
  // Expects the free note with the model's own action, scene 5. Had the late answer brought the
  // bound note back, addBinding would pass a different binding and the strict mock would refuse
  // it.
  EXPECT_CALL(engine_, qxrootApiMidiMidiBindingAdd(MidiBinding{kFreeNote, MidiAction::activateScene(5)}))
      .WillOnce([] { return stored(); });

  auto first = model_.handleMidiEvent(kBoundNote);
  auto second = model_.handleMidiEvent(kFreeNote);
  ASSERT_TRUE(testing::finishes(second));
  // Opened only once the second lookup is done, so the older answer is certain to arrive last.
  firstLookup.open();
  ASSERT_TRUE(testing::finishes(first));

  EXPECT_EQ(model_.lastEvent(), kFreeNote);
  EXPECT_EQ(model_.boundActionText(english_), std::nullopt);
  const auto added = engine::testing::awaitTask(model_.addBinding());
  EXPECT_EQ(added.value, true);
}

TEST_F(MidiBindingDialogModelTest, ABoundEventNamesItsSceneAndAnUnboundOneClearsIt) {
  EXPECT_CALL(engine_, qxrootApiMidiMidiBindingForEvent(kBoundNote)).WillOnce([] {
    return resolved(std::optional<MidiBinding>(MidiBinding{kBoundNote, MidiAction::activateScene(3)}));
  });
  // The binding holds only scene id 3; the name in the text comes from this second read.
  EXPECT_CALL(engine_, qxrootApiSceneSceneRead(3)).WillOnce([] {
    return resolved(
        Scene(3, QStringLiteral("Finale"), {}, {}, engine::EffectColorScheme(QString(), QString(), {})));
  });
  EXPECT_CALL(engine_, qxrootApiMidiMidiBindingForEvent(kFreeNote)).WillOnce([] {
    return resolved(std::optional<MidiBinding>());
  });
  // Without an event there is nothing to bind yet.
  EXPECT_FALSE(model_.canAdd());

  ASSERT_FALSE(engine::testing::awaitVoid(model_.handleMidiEvent(kBoundNote)).failure);
  EXPECT_EQ(model_.boundActionText(english_), QStringLiteral("Scene Finale"));
  EXPECT_TRUE(model_.canAdd());
  ASSERT_FALSE(engine::testing::awaitVoid(model_.handleMidiEvent(kFreeNote)).failure);
  EXPECT_EQ(model_.lastEvent(), kFreeNote);
  EXPECT_EQ(model_.boundActionText(english_), std::nullopt);
}

TEST_F(MidiBindingDialogModelTest, AnAnswerAfterTheDialogClosedChangesNothing) {
  testing::Gate lookup;
  EXPECT_CALL(engine_, qxrootApiMidiMidiBindingForEvent(kFreeNote)).WillOnce([&] {
    return testing::heldUntil(lookup, std::optional<MidiBinding>());
  });
  int changes = 0;
  QObject::connect(&model_, &MidiBindingDialogModel::changed, [&changes] { ++changes; });

  auto pending = model_.handleMidiEvent(kFreeNote);
  // Closes while the lookup is still held. The task must still run to its end, but without
  // recording the event or emitting changed.
  model_.close();
  lookup.open();
  ASSERT_TRUE(testing::finishes(pending));

  EXPECT_EQ(model_.lastEvent(), std::nullopt);
  EXPECT_EQ(changes, 0);
}

TEST(MidiEventDisplay, ChannelsCountFromOne) {
  // The event stores channels from 0 and the text adds one, so 0 shows as 1, 9 as 10 and 15 as 16.
  for (const auto& [channel, shown] : {std::pair{0, "1"}, std::pair{9, "10"}, std::pair{15, "16"}}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(MidiEventDisplay::channelString(MidiEvent{kPad, static_cast<std::uint8_t>(channel), 36}),
              QString::fromLatin1(shown));
  }
}

}  // namespace
}  // namespace glowmere
