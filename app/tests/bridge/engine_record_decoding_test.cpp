/*
 * Feeds hand-built engine replies to the dco_decode functions and checks the records that come
 * out, without loading an engine. The reply helpers build well-formed nested lists, and a test
 * varies the one part it cares about. Bad replies go through a table that pairs a decoder call
 * with its exact message, while good replies are checked by field, equality, hash and text form.
 * Wide unsigned fields travel as signed 64-bit integers, so a -1 in a reply has to come out as the
 * largest unsigned value.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <limits>

#include "bridge/api/audio.h"
#include "bridge/api/audio_levels.h"
#include "bridge/api/fixture_device.h"
#include "bridge/api/fixture_discovery.h"
#include "bridge/api/midi.h"
#include "bridge/api/signal_data.h"
#include "bridge/api/strip_fixture.h"
#include "bridge/bridge_test_support.h"
#include "bridge/reply_builders.h"

namespace glowmere::engine {
namespace {

using testing::integer;
using testing::list;
using testing::real;
using testing::text;

WireValue boolean(bool value) {
  return {value};
}

// Takes signed numbers because the wire integer is signed; pass -1 to get the largest unsigned
// value in the decoded rectangle.
WireValue rectReply(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return list({integer(x), integer(y), integer(width), integer(height)});
}

// Health is the one part that varies, so two replies built with equal health must decode into
// equal devices. The brightness 0.5 is exact in both float and double, so a narrowing on the way
// cannot change it.
WireValue deviceReply(WireValue health) {
  return list({text("dev-1"), text("Desk"), text("Strip"), integer(60), integer(30), real(0.5),
               std::move(health), text("wled")});
}

// The three lower readings are fixed; the first one identifies the reply, which lets a test tell
// which list position it was decoded from.
WireValue eqReply(double high) {
  return list({real(high), real(2), real(3), real(4)});
}

// Three leading fields plus eq_count readings: seven readings give the ten fields the decoder
// wants, six give nine and a length failure.
WireValue signalReply(std::size_t eq_count) {
  // One frame list is empty and the other holds 9, so a decoder that swapped beats and downbeats
  // would be noticed.
  WireList fields{integer(-1), WireValue{TypedList{std::vector<std::uint64_t>{}}},
                  WireValue{TypedList{std::vector<std::uint64_t>{9}}}};
  for (std::size_t i = 0; i < eq_count; ++i) {
    // Reading i carries i as its high value, so the seventh and last one has 6.
    fields.push_back(eqReply(static_cast<double>(i)));
  }
  return list(std::move(fields));
}

TEST(EngineRecordDecoding, MalformedRepliesFailWithTheirMessages) {
  // In the length messages the first number is what the decoder wants and the second is what it
  // got. The tag rows use the first value past the last variant, so adding a variant to one of
  // these types means moving its row up by one.
  testing::expectDecodingFailures({
      {"strip fixture of two",
       [] {
         // Neither element is a fixture, yet the length message is expected, so the length has to
         // be checked before the elements are decoded.
         dco_decode_strip_fixture(list({integer(1), integer(2)}));
       },
       messages::unexpectedArrLength(1, 2)},
      {"rect of three",
       [] {
         dco_decode_rect(list({integer(1), integer(2), integer(3)}));
       },
       messages::unexpectedArrLength(4, 3)},
      {"health tag 4", [] { dco_decode_fixture_health(list({integer(4)})); }, messages::unreachable()},
      {"pairing error tag 2", [] { dco_decode_pairing_error(list({integer(2)})); }, messages::unreachable()},
      {"fixture type 2", [] { dco_decode_fixture_type(integer(2)); }, messages::enumOutOfRange(2, 2)},
      {"port above 16 bits",
       [] {
         // All five fields are present, so the length check passes and the port is what fails.
         // 65536 is one more than 16 bits can hold and must be refused, not wrapped to 0.
         dco_decode_fixture_address(list({text("a"), text("n"), text("h"), text("1.2.3.4"), integer(65536)}));
       },
       messages::wrongKind("u16", "65536")},
      {"unique id tag 2",
       [] {
         dco_decode_midi_port_unique_id(list({integer(2), integer(1)}));
       },
       messages::unreachable()},
      {"midi action tag 1",
       [] {
         dco_decode_midi_action(list({integer(1), integer(1)}));
       },
       messages::unreachable()},
      {"audio config of two",
       [] {
         dco_decode_audio_config(list({text("a"), text("b")}));
       },
       messages::unexpectedArrLength(3, 2)},
      {"signal frame of nine", [] { dco_decode_signal_data(signalReply(6)); },
       messages::unexpectedArrLength(10, 9)},
      {"four-band reading of three",
       [] {
         dco_decode_four_band_eq(list({real(1), real(2), real(3)}));
       },
       messages::unexpectedArrLength(4, 3)},
  });
}

TEST(EngineRecordDecoding, AFixtureKeepsEveryUnsignedFieldAndItsMappingOrder) {
  // Despite its name this is -1: all 64 bits are set, which reads as 18446744073709551615 once
  // taken as unsigned.
  const auto max = static_cast<std::int64_t>(-1);
  const WireValue mapped_a =
      list({text("a"), rectReply(0, 0, 5, 1), rectReply(0, 0, 5, 1), boolean(true), boolean(true)});
  // The first rectangle becomes deviceRect. Unlike in mapped_a, the two rectangles differ here, so
  // mixing them up would show.
  const WireValue mapped_b =
      list({text("b"), rectReply(max, max, max, max), rectReply(5, 0, 3, 1), boolean(false), boolean(false)});
  // The strip reply is a list of one element, the fixture, which is itself a list of five fields.
  const StripFixture strip = dco_decode_strip_fixture(
      list({list({text("f-1"), text("Shelf"), integer(max), integer(1), list({mapped_a, mapped_b})})}));

  const auto all_bits = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(strip.fixture.width, all_bits);
  ASSERT_EQ(strip.fixture.mappedDevices.size(), 2U);
  EXPECT_EQ(strip.fixture.mappedDevices[1].deviceRect, (Rect{all_bits, all_bits, all_bits, all_bits}));
  EXPECT_TRUE(strip.fixture.mappedDevices[0].secondFlag);
  // Compares just the start of the text, up to the first mapped device. The width must print as an
  // unsigned number, not as -1.
  EXPECT_TRUE(strip.fixture.toString().startsWith(QStringLiteral(
      "Fixture(id: f-1, name: Shelf, width: 18446744073709551615, height: 1, mappedDevices: [MappedDevice(")))
      << strip.fixture.toString().toStdString();

  // The same two entries in another order make a different fixture, so equality must not treat the
  // mapping as a set.
  Fixture swapped = strip.fixture;
  std::swap(swapped.mappedDevices[0], swapped.mappedDevices[1]);
  EXPECT_NE(swapped, strip.fixture);
  MappedDevice other_flag = strip.fixture.mappedDevices[0];
  // The flag was decoded as true, so this is a real change and the sole difference between the two
  // values.
  other_flag.secondFlag = false;
  EXPECT_NE(other_flag, strip.fixture.mappedDevices[0]);
  EXPECT_EQ(
      dco_decode_fixture(list({text("f"), text("n"), integer(0), integer(0), list({})})).mappedDevices.size(),
      0U);
}

TEST(EngineRecordDecoding, DeviceHealthComparesByVariantAndPayloadInOrder) {
  // Tag 2 with an empty message list is still a warning, not ok.
  const FixtureDevice device = dco_decode_fixture_device(deviceReply(list({integer(2), list({})})));
  EXPECT_EQ(device.health, FixtureHealth::warning({}));
  EXPECT_FLOAT_EQ(static_cast<float>(device.maxBrightness), 0.5F);

  const FixtureHealth ab = FixtureHealth::warning({QStringLiteral("a"), QStringLiteral("b")});
  const FixtureHealth ba = FixtureHealth::warning({QStringLiteral("b"), QStringLiteral("a")});
  EXPECT_NE(ab, ba);
  // The text is the same on both sides, so the variant alone has to make them unequal.
  EXPECT_NE(FixtureHealth::unreachable(QStringLiteral("x")), FixtureHealth::error(QStringLiteral("x")));
  EXPECT_EQ(ab.toString(), QStringLiteral("FixtureHealth.warning(field0: [a, b])"));
  EXPECT_EQ(FixtureHealth::ok().toString(), QStringLiteral("FixtureHealth.ok()"));
  EXPECT_EQ(dco_decode_fixture_health(list({integer(3), text("down")})).toString(),
            QStringLiteral("FixtureHealth.error(field0: down)"));

  // The lookup uses a second, separately decoded device, so it succeeds only if equal devices also
  // hash alike, nested health included.
  QSet<FixtureDevice> chosen{device};
  EXPECT_TRUE(chosen.contains(dco_decode_fixture_device(deviceReply(list({integer(2), list({})})))));
}

TEST(EngineRecordDecoding, APairingResultHoldsTheDeviceOrTheError) {
  // The reply is a pair, device first and error second, with an empty wire value on the absent
  // side.
  const PairingResult paired =
      dco_decode_pairing_result(list({deviceReply(list({integer(0)})), WireValue{}}));
  ASSERT_TRUE(paired.device.has_value());
  EXPECT_FALSE(paired.error.has_value());

  const PairingResult failed =
      dco_decode_pairing_result(list({WireValue{}, list({integer(1), text("wrong token")})}));
  ASSERT_TRUE(failed.error.has_value());
  EXPECT_EQ(failed.error->toString(), QStringLiteral("PairingError.pairingFailed(field0: wrong token)"));
  EXPECT_EQ(dco_decode_pairing_error(list({integer(0)})), PairingError::notInPairingMode());

  // 65535 is the largest port that decodes, the counterpart of the refused 65536 in the failure
  // table.
  const FixtureResult found = dco_decode_fixture_result(
      list({text("n-1"), integer(0),
            list({text("a"), text("Hall"), text("h"), text("10.0.0.2"), integer(65535)})}));
  EXPECT_EQ(found.type, FixtureType::nanoleaf);
  EXPECT_EQ(found.address.port, 65535);
  EXPECT_EQ(toString(found.type), QStringLiteral("FixtureType.nanoleaf"));
}

TEST(EngineRecordDecoding, PortIdsOfTwoListingsAreEqualAndHashAlike) {
  // The unique id is a tagged list: tag 0 carries text and tag 1 a number.
  const auto port = [](WireValue unique) { return list({text("Pad"), std::move(unique)}); };
  const MidiPortId first = dco_decode_midi_port_id(port(list({integer(1), integer(-1)})));
  const MidiPortId again = dco_decode_midi_port_id(port(list({integer(1), integer(-1)})));
  EXPECT_EQ(first, again);
  EXPECT_EQ(qHash(first), qHash(again));
  EXPECT_EQ(first.uniqueId.numberValue(), std::numeric_limits<std::uint64_t>::max());

  // The text "12" and the number 12 are different variants and must not compare equal.
  const MidiPortUniqueId spelled = dco_decode_midi_port_unique_id(list({integer(0), text("12")}));
  EXPECT_NE(spelled, MidiPortUniqueId::number(12));
  EXPECT_EQ(spelled.toString(), QStringLiteral("MidiPortUniqueId.string(field0: 12)"));
  EXPECT_NE(dco_decode_midi_port_id(port(list({integer(1), integer(2)}))), first);

  // The reply nests two lists: the event with its port, channel 0 and 36, then the action, whose
  // tag 0 carries 7.
  const MidiBinding binding =
      dco_decode_midi_binding(list({list({port(list({integer(0), text("p")})), integer(0), integer(36)}),
                                    list({integer(0), integer(7)})}));
  EXPECT_EQ(binding.event.channel, 0);
  EXPECT_EQ(binding.action, MidiAction::activateScene(7));
  EXPECT_EQ(binding.action.toString(), QStringLiteral("MidiAction.activateScene(field0: 7)"));
  EXPECT_EQ(dco_decode_opt_box_autoadd_midi_binding(WireValue{}), std::nullopt);
}

TEST(EngineRecordDecoding, AudioRecordsKeepChannelOrderAndFrameLists) {
  const AudioConfig config = dco_decode_audio_config(
      list({text("in"), text("Input"),
            list({list({text("L"), boolean(true)}), list({text("R"), boolean(false)})})}));
  ASSERT_EQ(config.channels.size(), 2U);
  EXPECT_EQ(config.channels[1], (Channel{QStringLiteral("R"), false}));

  // Seven readings give the exact length of ten; the normaliser is the last of them, hence the
  // high value of 6 below.
  const SignalData frame = dco_decode_signal_data(signalReply(7));
  EXPECT_TRUE(frame.beats.empty());
  EXPECT_EQ(frame.downbeats, (std::vector<std::uint64_t>{9}));
  EXPECT_EQ(frame.sampleCounter, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(frame.normaliser.high, 6.0);
}

// The levels and the normaliser come from outside: a short companion list and a zero normaliser
// must neither read out of range nor draw an infinity.
TEST(EngineRecordDecoding, ShortExtraLevelsAndAZeroNormaliserAreSafeToShow) {
  const AudioLevels levels =
      dco_decode_audio_levels(list({WireValue{TypedList{std::vector<float>{-10.0F, -70.0F}}},
                                    WireValue{TypedList{std::vector<float>{-7.0F}}}}));
  EXPECT_EQ(levels.extraLevelAt(0), -7.0F);
  EXPECT_EQ(levels.extraLevelAt(1), std::nullopt);
  // The meter spans -60 to 0: -10 gives about 83.3 percent, while -70 and 6 lie outside and are
  // held at 0 and 100.
  EXPECT_DOUBLE_EQ(levelMeterPercent(levels.levels[0]), 100.0 * (1.0 - 10.0 / 60.0));
  EXPECT_DOUBLE_EQ(levelMeterPercent(levels.levels[1]), 0.0);
  EXPECT_DOUBLE_EQ(levelMeterPercent(6.0F), 100.0);

  // Each band is divided by its own normaliser: 5/0 gives 0, 5/10 gives 0.5, 5/2 is 2.5 and is
  // capped at 1, and 0/0 gives 0.
  const FourBandEq shown = normalised(FourBandEq{5, 5, 5, 0}, FourBandEq{0, 10, 2, 0});
  EXPECT_EQ(shown, (FourBandEq{0.0, 0.5, 1.0, 0.0}));
  EXPECT_EQ(normalisedBand(1.0, std::numeric_limits<double>::quiet_NaN()), 0.0);
  // The quotient overflows a double to infinity, so the cap at 1 has to cope with that too.
  EXPECT_EQ(normalisedBand(1e308, 1e-308), 1.0);
}

}  // namespace
}  // namespace glowmere::engine
