/*
 * Encodes effects and related records into their wire form, has the loaded library echo them, and
 * compares the decoded reply with what was sent. The fixture loads the library and hides the call
 * behind echoed(), which ties an encoder, a kind number and a decoder together. One test expects
 * exact equality for values that fit the wire; the other shows what becomes of numbers that do not
 * fit 32 bits.
 */
#include <gtest/gtest.h>

#include "lumen/bridge_test_support.h"
#include "src/lumen/api/effect.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {
namespace {

using testing::awaitTask;
using testing::failureMessage;

// Sets the first and last modifier fields and leaves saturation, the middle one, absent, so a mix
// of present and absent fields is tested.
const EffectColor kShifted = EffectColor::colorReference(
    ColorReference(ColorRole::tertiary, ColorModifier{0.25, std::nullopt, -120.0}));

// Every parameter variant and every optional field, with reals a 32-bit real holds exactly.
Effect everyVariant(std::optional<QString> embedded_from) {
  // The numbers are picked to survive the trip: 0.5, -2.25 and 1e6 are exact as 32-bit reals, and
  // the integer limits are the smallest and largest 32-bit values. Empty and filled palettes,
  // references with and without a modifier, a non-ASCII name and line breaks in the source are
  // covered too.
  return Effect(
      QStringLiteral("e-1"), std::move(embedded_from), QStringLiteral("Every variant \u2728"),
      EffectRuntime::javascript, QStringLiteral("function render() {\n  return [1, 0, 0];\n}\n"),
      {EffectParameter::color(QStringLiteral("fixed"), EffectColor::rgbColor({0, 128, 255})),
       EffectParameter::color(QStringLiteral("shifted"), kShifted),
       EffectParameter::color(QStringLiteral("hue only"),
                              EffectColor::colorReference(ColorReference(
                                  ColorRole::custom, ColorModifier{std::nullopt, std::nullopt, 180.0}))),
       EffectParameter::color(QStringLiteral("plain"),
                              EffectColor::colorReference(ColorReference(ColorRole::primary))),
       EffectParameter::palette(QStringLiteral("empty"), {}),
       EffectParameter::palette(QStringLiteral("two"), {EffectColor::rgbColor({255, 0, 0}), kShifted}),
       EffectParameter::float_(QStringLiteral("speed"), 0.5, -2.25, 1e6),
       EffectParameter::integer(QStringLiteral("count"), -1, -2147483648LL, 2147483647),
       EffectParameter::boolean(QStringLiteral("on"), true),
       EffectParameter::boolean(QStringLiteral("off"), false)});
}

// The records encoded by the app, read back by the stand-in and sent back in their reply form.
class EffectEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stays in place until SetUp ends, so it covers the whole of initLib().
    testing::LibraryDirScope scope(LUMEN_LIBRARY_DIR);
    const auto init = awaitTask(initLib());
    ASSERT_FALSE(init.failure) << failureMessage(init.failure).toStdString();
  }

  QCoro::Task<int> initLib() {
    // Wraps init() in a task with a value for awaitTask(); the 0 has no meaning, as SetUp looks
    // just at the failure.
    co_await lib_.init();
    co_return 0;
  }

  // The tree travels as an untyped pointer, so the compiler cannot check it: kind, the encoder
  // that built the tree and the decoder must all belong to the same T.
  template <typename T, typename Decode>
  T echoed(std::int32_t kind, void* tree, Decode decode) {
    // Starts the echo with the port that the handler supplies for the reply, then waits until the
    // reply has been decoded or has failed.
    const auto reply = awaitTask(lib_.api().handler().executeNormal(
        NormalCall<T>{[this, kind, tree](std::int64_t port) {
                        lib_.api().wire().call<void(std::int64_t, std::int32_t, void*)>(
                            "wire__qxroot__api__testing__echo_wire", port, kind, tree);
                      },
                      {decode, decodeEngineError}}));
    EXPECT_TRUE(reply.value) << failureMessage(reply.failure).toStdString();
    return *reply.value;
  }

  Effect echoEffect(const Effect& effect) {
    return echoed<Effect>(LUMEN_WIRE_BOX_EFFECT, cst_encode_box_autoadd_effect(platform(), effect),
                          dco_decode_effect);
  }

  LumenLibApiImplPlatform& platform() { return lib_.api().platform(); }

 private:
  LumenLib lib_;
};

TEST_F(EffectEncodingTest, EveryVariantAndOptionalFieldComesBackEqual) {
  // Present, empty and absent are three different cases: an empty string must come back as a value
  // and not as a missing field.
  for (const std::optional<QString>& embedded_from :
       {std::optional<QString>(QStringLiteral("library-1")), std::optional<QString>(QString()),
        std::optional<QString>()}) {
    SCOPED_TRACE(embedded_from.value_or(QStringLiteral("(absent)")).toStdString());
    const Effect effect = everyVariant(embedded_from);
    EXPECT_EQ(echoEffect(effect), effect);
  }
  // Replaces just the parameters, to cover an effect with an empty list.
  const Effect bare = everyVariant(std::nullopt).copyWith({.parameters = std::vector<EffectParameter>()});
  EXPECT_EQ(echoEffect(bare), bare);

  // One microsecond either side of zero shows that neither the sign nor the finest digit of a time
  // is lost.
  const EffectItem item{QStringLiteral("i"), QStringLiteral("n"), true, UtcTime(std::chrono::microseconds(1)),
                        UtcTime(std::chrono::microseconds(-1))};
  EXPECT_EQ(echoed<EffectItem>(LUMEN_WIRE_BOX_EFFECT_ITEM,
                               cst_encode_box_autoadd_effect_item(platform(), item), dco_decode_effect_item),
            item);

  // The colors use both ends of the channel range, 0 and 255; the second scheme has an empty name
  // and no colors.
  for (const EffectColorScheme& scheme :
       {EffectColorScheme(QStringLiteral("s"), QStringLiteral("Night"),
                          {{ColorRole::primary, {0, 0, 0}}, {ColorRole::custom, {255, 255, 255}}}),
        EffectColorScheme(QStringLiteral("s"), QString(), {})}) {
    EXPECT_EQ(echoed<EffectColorScheme>(LUMEN_WIRE_BOX_EFFECT_COLOR_SCHEME,
                                        cst_encode_box_autoadd_effect_color_scheme(platform(), scheme),
                                        dco_decode_effect_color_scheme),
              scheme);
  }
  // The counterpart of kShifted: here saturation alone is present, so a mix-up of the modifier's
  // fields would show.
  const ColorReference reference(ColorRole::wash, ColorModifier{std::nullopt, 0.5, std::nullopt});
  EXPECT_EQ(echoed<ColorReference>(LUMEN_WIRE_BOX_COLOR_REFERENCE,
                                   cst_encode_box_autoadd_color_reference(platform(), reference),
                                   dco_decode_color_reference),
            reference);
}

// Reals are rounded to the nearest 32-bit value and integers keep their low 32 bits, without an
// error. Callers that compare a returned effect with the one they sent must allow for this.
TEST_F(EffectEncodingTest, NumbersCrossAs32BitValues) {
  const Effect effect =
      everyVariant(std::nullopt)
          .copyWith({.parameters = std::vector<EffectParameter>{
                         EffectParameter::float_(QStringLiteral("f"), 0.1, 0, 1),
                         EffectParameter::integer(QStringLiteral("wrapped"), 4294967301LL, -1, 0),
                         EffectParameter::color(
                             QStringLiteral("c"),
                             EffectColor::colorReference(ColorReference(
                                 ColorRole::spot, ColorModifier{std::nullopt, 0.16, std::nullopt})))}});
  const Effect back = echoEffect(effect);
  // The change is real and not just a matter of display: the returned effect no longer equals the
  // one sent.
  EXPECT_NE(back, effect);
  ASSERT_EQ(back.parameters().size(), 3U);
  // 0.1 has no exact binary form; this is the 32-bit value nearest to it, widened to a double
  // again.
  EXPECT_EQ(back.parameters()[0].get<EffectParameter_Float>()->value, 0.10000000149011612);
  const auto* wrapped = back.parameters()[1].get<EffectParameter_Integer>();
  // 4294967301 is 2^32 + 5, so 5 is left. That is above the parameter's maximum of 0, which shows
  // that the value is not clamped to its range on the way.
  EXPECT_EQ(wrapped->value, 5);
  EXPECT_EQ(wrapped->min, -1);
  // A real inside an optional modifier is narrowed in the same way as a plain parameter.
  EXPECT_EQ(back.parameters()[2]
                .get<EffectParameter_Color>()
                ->value.get<EffectColor_ColorReference>()
                ->field0.modifier()
                ->saturation,
            static_cast<double>(0.16F));
}

}  // namespace
}  // namespace glowmere::engine
