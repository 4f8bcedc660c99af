/*
 * Pins how effect records print, compare, hash, copy and decode, using values built in place
 * rather than a loaded library. Text forms are compared literally, while the decoding tests
 * compare whole records and therefore rely on the equality rules tested here. Malformed replies
 * must fail with the exact message for their length or tag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/api/effect.h"
#include "bridge/dco_decode.h"
#include "bridge/reply_builders.h"

namespace glowmere::engine {
namespace {

using testing::integer;
using testing::list;
using testing::null;
using testing::real;
using testing::text;

WireValue rgb(std::int64_t r, std::int64_t g, std::int64_t b) {
  return list({integer(r), integer(g), integer(b)});
}

// The first modifier field is absent and the other two are set, so its text form shows both null
// and numbers.
const ColorReference kShifted(ColorRole::custom, ColorModifier{std::nullopt, 0.25, 180.0});

TEST(EffectRecords, TextFormsNameTheRecordAndItsFieldsInOrder) {
  // The roles are given with wash first, yet the expected text lists primary first: the printed
  // order follows the keys, not the order of insertion.
  const EffectColorScheme scheme(QStringLiteral("s1"), QStringLiteral("Night"),
                                 {{ColorRole::wash, {1, 2, 3}}, {ColorRole::primary, {255, 0, 0}}});
  // Covers the absent embeddedFrom, printed as null, and whole numbers in a float parameter,
  // printed as 1.0 and 0.0. Integer parameters print without a decimal point.
  const Effect effect(QStringLiteral("e1"), std::nullopt, QStringLiteral("Glow"), EffectRuntime::javascript,
                      QStringLiteral("src"),
                      {EffectParameter::float_(QStringLiteral("speed"), 1, 0, 2.5),
                       EffectParameter::boolean(QStringLiteral("on"), true)});
  struct Row {
    const char* name;
    QString actual;
    const char* expected;
  };
  // The trailing underscore of float_ exists because float is a C++ keyword; the text forms leave
  // it out, for the parameter type as well as for the parameter.
  const std::vector<Row> rows = {
      {"role", toString(ColorRole::custom), "ColorRole.custom"},
      {"reference without modifier", ColorReference(ColorRole::primary).toString(),
       "ColorReference(role: ColorRole.primary, modifier: null)"},
      {"reference with modifier", kShifted.toString(),
       "ColorReference(role: ColorRole.custom, modifier: ColorModifier(value: null, saturation: 0.25, hue: "
       "180.0))"},
      {"rgb colour", EffectColor::rgbColor({0, 128, 255}).toString(),
       "EffectColor.rgbColor(field0: RgbColor(r: 0, g: 128, b: 255))"},
      {"scheme", scheme.toString(),
       "EffectColorScheme(id: s1, name: Night, roles: {ColorRole.primary: RgbColor(r: 255, g: 0, b: 0), "
       "ColorRole.wash: RgbColor(r: 1, g: 2, b: 3)})"},
      {"palette",
       EffectParameter::palette(QStringLiteral("p"),
                                {EffectColor::rgbColor({1, 1, 1}), EffectColor::colorReference(kShifted)})
           .toString(),
       "EffectParameter.palette(name: p, colors: [EffectColor.rgbColor(field0: RgbColor(r: 1, g: 1, b: 1)), "
       "EffectColor.colorReference(field0: ColorReference(role: ColorRole.custom, modifier: "
       "ColorModifier(value: null, saturation: 0.25, hue: 180.0)))])"},
      {"integer", EffectParameter::integer(QStringLiteral("n"), -3, -10, 10).toString(),
       "EffectParameter.integer(name: n, value: -3, min: -10, max: 10)"},
      {"parameter type float", toString(EffectParameterType::float_), "EffectParameterType.float"},
      {"effect", effect.toString(),
       "Effect(id: e1, embeddedFrom: null, name: Glow, runtime: EffectRuntime.javascript, source: src, "
       "parameters: [EffectParameter.float(name: speed, value: 1.0, min: 0.0, max: 2.5), "
       "EffectParameter.boolean(name: on, value: true)])"},
      {"compile error",
       EffectError(EffectError_CompileError{QStringLiteral("e1"), QStringLiteral("bad"), {3, 7}}).toString(),
       "EffectError.compileError(effectId: e1, message: bad, lineNumbers: [3, 7])"},
      {"internal error",
       EffectError(EffectError_InternalError{QStringLiteral("e1"), QStringLiteral("x")}).toString(),
       "EffectError.internalError(effectId: e1, message: x)"},
      {"runtime exceeded", EffectError(EffectError_RuntimeExceeded{QStringLiteral("e1")}).toString(),
       "EffectError.runtimeExceeded(effectId: e1)"},
      {"parked", EffectError(EffectError_EffectParked{QStringLiteral("e1")}).toString(),
       "EffectError.effectParked(effectId: e1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, QString::fromUtf8(row.expected));
  }
}

// Equal records must also hash equally, or lookups in hashed containers would miss them, so
// equality checks on values with more than one representation are paired with a hash check.
TEST(EffectRecords, EqualityAndHashFollowTheValueRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Varies the value alone and keeps the name and bounds fixed, so any difference below comes from
  // that one number.
  const auto real = [](double value) { return EffectParameter::float_(QStringLiteral("f"), value, 0, 1); };
  EXPECT_EQ(real(0.0), real(-0.0));
  // The two zeros have different bit patterns, so a hash taken over the raw bytes would break
  // this.
  EXPECT_EQ(qHash(real(0.0)), qHash(real(-0.0)));
  // Plain floating-point comparison says NaN differs from itself; here a record holding NaN still
  // equals its copy.
  EXPECT_EQ(real(nan), real(nan));
  // There is no tolerance: 0.1 rounded to 32 bits and widened again is 0.10000000149011612, a
  // different double.
  EXPECT_NE(real(0.1), real(static_cast<float>(0.1)));

  const EffectColor black = EffectColor::rgbColor({0, 0, 0});
  const EffectColor white = EffectColor::rgbColor({255, 255, 255});
  // The order of a palette's colours is part of its value.
  EXPECT_NE(EffectParameter::palette(QStringLiteral("p"), {black, white}),
            EffectParameter::palette(QStringLiteral("p"), {white, black}));
  // Name and numbers agree, so only the variant separates these two.
  EXPECT_NE(EffectParameter::integer(QStringLiteral("x"), 1, 0, 1),
            EffectParameter::float_(QStringLiteral("x"), 1, 0, 1));

  const EffectColorScheme ordered(QStringLiteral("s"), QStringLiteral("n"),
                                  {{ColorRole::primary, {1, 2, 3}}, {ColorRole::spot, {4, 5, 6}}});
  // Holds the same roles as the scheme above, inserted the other way round. Unlike palette
  // colours, roles have no order of their own, so both equality and hash must ignore it.
  EffectColorScheme::Roles reversed;
  reversed.emplace(ColorRole::spot, RgbColor{4, 5, 6});
  reversed.emplace(ColorRole::primary, RgbColor{1, 2, 3});
  const EffectColorScheme other(QStringLiteral("s"), QStringLiteral("n"), reversed);
  EXPECT_EQ(ordered, other);
  EXPECT_EQ(qHash(ordered), qHash(other));

  const auto compile = [](std::vector<std::int32_t> lines) {
    return EffectError(EffectError_CompileError{QStringLiteral("e"), QStringLiteral("m"), std::move(lines)});
  };
  EXPECT_EQ(compile({}), compile({}));
  EXPECT_NE(compile({}), compile({1}));
  // Both errors carry the same id, message and lines; the kind of error alone makes them differ.
  EXPECT_NE(compile({1}),
            EffectError(EffectError_RuntimeError{QStringLiteral("e"), QStringLiteral("m"), {1}}));

  const Effect effect(QStringLiteral("e"), std::nullopt, QStringLiteral("n"), EffectRuntime::wgsl, QString(),
                      {real(1), real(2)});
  // Swaps two parameters and nothing else. The hash has to depend on position as well, which a
  // plain sum of the element hashes would not.
  const Effect swapped = effect.copyWith({.parameters = std::vector<EffectParameter>{real(2), real(1)}});
  EXPECT_NE(effect, swapped);
  EXPECT_NE(qHash(effect), qHash(swapped));
  // An embeddedFrom that is present but empty is not the same as an absent one.
  EXPECT_NE(effect, effect.copyWith({.embeddedFrom = std::optional<QString>(QString())}));
}

// A field left out of the braces keeps its value, and the copy leaves its source unchanged.
TEST(EffectRecords, CopyWithChangesReplacesOnlyTheNamedFields) {
  const Effect effect(QStringLiteral("e"), QStringLiteral("lib"), QStringLiteral("n"), EffectRuntime::wgsl,
                      QStringLiteral("s"), {EffectParameter::boolean(QStringLiteral("b"), true)});
  const Effect renamed = effect.copyWith({.name = QStringLiteral("m")});
  EXPECT_EQ(renamed.name(), QStringLiteral("m"));
  // Changing the name from n to m and back must give the original again, which shows that no other
  // field was disturbed on the way.
  EXPECT_EQ(renamed.copyWith({.name = QStringLiteral("n")}), effect);
  // For a field that is itself optional, naming it with an empty optional clears it, so "lib"
  // becomes absent. Leaving it out, as in the rename above, keeps it. The modifier at the end of
  // this test follows the same rule.
  EXPECT_FALSE(effect.copyWith({.embeddedFrom = std::optional<QString>()}).embeddedFrom().has_value());

  const EffectParameter palette =
      EffectParameter::palette(QStringLiteral("p"), {EffectColor::rgbColor({1, 2, 3})});
  // Renames through the general parameter type, without the caller naming the variant; the variant
  // and its colours must be carried over.
  const EffectParameter moved = palette.copyWithName(QStringLiteral("q"));
  EXPECT_EQ(moved.name(), QStringLiteral("q"));
  // The cast gives null for a different variant, so this stops the test before the pointer is
  // used.
  ASSERT_NE(moved.as<EffectParameter_Palette>(), nullptr);
  EXPECT_EQ(moved.as<EffectParameter_Palette>()->colors, palette.as<EffectParameter_Palette>()->colors);

  const EffectParameter bounded = EffectParameter::float_(QStringLiteral("f"), 1, 0, 2);
  const auto* real = bounded.as<EffectParameter_Float>();
  EXPECT_EQ(real->copyWith({.max = 5.0}), (EffectParameter_Float{QStringLiteral("f"), 1, 0, 5}));
  EXPECT_EQ(kShifted.copyWith({.modifier = std::optional<ColorModifier>()}),
            ColorReference(ColorRole::custom));
}

TEST(EffectRecords, DecodesEveryVariantFromItsReply) {
  // The fields come in order: id, embeddedFrom, name, runtime, source, parameters. Runtime 1 is
  // javascript, and parameter tags 0 to 4 are colour, palette, float, integer and boolean. Inside
  // a colour, tag 0 is an RGB value and tag 1 a reference, so [1, [6, [null, 0.5, null]]] is the
  // custom role with only its saturation set.
  const Effect effect = dco_decode_effect(
      list({text("e1"), null(), text("Glow"), integer(1), text("src"),
            list({list({integer(0), text("c"),
                        list({integer(1), list({integer(6), list({null(), real(0.5), null()})})})}),
                  list({integer(1), text("p"), list({list({integer(0), rgb(0, 255, 9)})})}),
                  list({integer(2), text("f"), real(0.10000000149011612), real(0), real(1)}),
                  list({integer(3), text("i"), integer(-1), integer(-5), integer(5)}),
                  list({integer(4), text("b"), WireValue{true}, text("ignored")})})}));
  // The float is expected as 0.1 rounded to 32 bits, since the plain double 0.1 would not be
  // equal. The boolean has no trace of the extra text sent after its value: surplus elements of a
  // variant are passed over, whereas a record's length must match exactly.
  const Effect expected(
      QStringLiteral("e1"), std::nullopt, QStringLiteral("Glow"), EffectRuntime::javascript,
      QStringLiteral("src"),
      {EffectParameter::color(QStringLiteral("c"),
                              EffectColor::colorReference(ColorReference(
                                  ColorRole::custom, ColorModifier{std::nullopt, 0.5, std::nullopt}))),
       EffectParameter::palette(QStringLiteral("p"), {EffectColor::rgbColor({0, 255, 9})}),
       EffectParameter::float_(QStringLiteral("f"), static_cast<float>(0.1), 0, 1),
       EffectParameter::integer(QStringLiteral("i"), -1, -5, 5),
       EffectParameter::boolean(QStringLiteral("b"), true)});
  EXPECT_EQ(effect, expected);

  // Role 0 appears twice, so one entry remains for primary and it holds the later colour, {2, 2,
  // 2}.
  const EffectColorScheme scheme = dco_decode_effect_color_scheme(list(
      {text("s"), text("n"), list({list({integer(0), rgb(1, 1, 1)}), list({integer(0), rgb(2, 2, 2)})})}));
  EXPECT_EQ(scheme.roles(), (EffectColorScheme::Roles{{ColorRole::primary, {2, 2, 2}}}));

  EXPECT_EQ(dco_decode_effect_error(list({integer(3), text("e")})),
            EffectError(EffectError_RuntimeExceeded{QStringLiteral("e")}));
  // Line numbers arrive as a typed list of 32-bit integers, not as a general list of integer
  // values.
  EXPECT_EQ(dco_decode_effect_error(
                list({integer(0), text("e"), text("m"), WireValue{TypedList(std::vector<std::int32_t>{3})}})),
            EffectError(EffectError_CompileError{QStringLiteral("e"), QStringLiteral("m"), {3}}));

  const EffectItem item =
      dco_decode_effect_item(list({text("i"), text("n"), WireValue{true}, integer(1), integer(-1)}));
  // The counts are taken over unscaled and signed, so -1 is a moment before the epoch.
  EXPECT_EQ(item.firstTime.time_since_epoch().count(), 1);
  EXPECT_EQ(item.secondTime.time_since_epoch().count(), -1);
}

// Records and pairs are refused when too short and when too long, and a union is refused for a tag
// beyond its last variant: 5 for a parameter, whose tags end at 4, and 2 for a colour, whose tags
// end at 1.
TEST(EffectRecords, MalformedRepliesFailWithTheirMessages) {
  const auto effectOf = [](std::size_t length) {
    WireList fields = {text("e"), null(), text("n"), integer(0), text("s"), list({})};
    // Cuts the valid six fields or pads them with null, so the length is the fault under test: 5
    // loses the parameter list and 7 gains a null.
    fields.resize(length, null());
    return list(fields);
  };
  testing::expectDecodingFailures({
      {"effect of five", [&] { dco_decode_effect(effectOf(5)); }, messages::unexpectedArrLength(6, 5)},
      {"effect of seven", [&] { dco_decode_effect(effectOf(7)); }, messages::unexpectedArrLength(6, 7)},
      {"effect error tag 5",
       [] {
         dco_decode_effect_error(list({integer(5), text("e")}));
       },
       messages::unreachable()},
      {"parameter tag 5", [] { dco_decode_effect_parameter(list({integer(5)})); }, messages::unreachable()},
      {"colour tag 2",
       [] {
         // The payload is a valid colour, so the tag alone causes the failure.
         dco_decode_effect_color(list({integer(2), rgb(0, 0, 0)}));
       },
       messages::unreachable()},
      {"rgb of two",
       [] {
         dco_decode_rgb_color(list({integer(1), integer(2)}));
       },
       messages::unexpectedArrLength(3, 2)},
      {"rgb of four",
       [] {
         dco_decode_rgb_color(list({integer(1), integer(2), integer(3), integer(4)}));
       },
       messages::unexpectedArrLength(3, 4)},
      {"roles entry of three",
       [] {
         // The role and colour are valid, but a third element makes the entry no longer a pair.
         // The check is on the exact size, so the surplus is not ignored as it is for a variant.
         dco_decode_effect_color_scheme(
             list({text("s"), text("n"), list({list({integer(0), rgb(1, 1, 1), null()})})}));
       },
       messages::expectedPair(3)},
      {"count pair of one", [] { dco_decode_record_i_64_i_64(list({integer(1)})); },
       messages::expectedPair(1)},
      {"item of four",
       [] {
         // The second time is missing; the record fails on its length instead of being given a
         // default.
         dco_decode_effect_item(list({text("i"), text("n"), WireValue{true}, integer(1)}));
       },
       messages::unexpectedArrLength(5, 4)},
  });
}

}  // namespace
}  // namespace glowmere::engine
