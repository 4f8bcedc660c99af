/*
 * Builds engine replies by hand and checks how they decode into transform records, then checks
 * equality, hashing, copying and printing of those records. No engine runs here: replies are
 * nested lists made by small builder functions, and the decoders either return a value or fail
 * with a message that the tests compare. Expected values come from the same constructors the
 * application uses, so the decoding tests depend on the equality rules tested further down.
 */
#include <gtest/gtest.h>

#include <limits>

#include "bridge/api/transform.h"
#include "bridge/dco_decode.h"
#include "bridge/reply_builders.h"

namespace glowmere::engine {
namespace {

using testing::integer;
using testing::list;
using testing::real;

constexpr double kRecordNaN = std::numeric_limits<double>::quiet_NaN();

// A union arrives as a list with its variant tag first and its fields after it, while a plain enum
// arrives as a bare integer.
TEST(TransformDecoding, ReadsEveryUnionFormAndEnumIndex) {
  EXPECT_EQ(dco_decode_curve_parameters(
                list({integer(3), real(0.1), real(0.2), real(0.6), real(0.2), real(0.0), real(1.0)})),
            CurveParameters::bandPass(0.1, 0.2, 0.6, 0.2, 0.0, 1.0));
  EXPECT_EQ(dco_decode_curve_parameters(list({integer(0)})), CurveParameters::custom());
  EXPECT_EQ(dco_decode_binding(list({integer(9)})), Binding::lows());
  // The two fives mean different things: the first selects the binding variant, the second is the
  // index of the option it carries.
  EXPECT_EQ(dco_decode_binding(list({integer(5), integer(5)})), Binding::eqLow(EqBindingOption::average5));
  EXPECT_EQ(dco_decode_interpolation(list({integer(5), real(0.25), real(0.75)})),
            Interpolation::strokeBezier(0.25, 0.75));
  EXPECT_EQ(dco_decode_interpolation(list({integer(2)})), Interpolation::cosine());
  // The outer list is the record and the inner one its single field, here a list of no keys.
  EXPECT_EQ(dco_decode_curve(list({list({})})), Curve());
  // The enum and the union number their variants differently: custom is 3 here but tag 0 in the
  // parameters, and lowPass is 0 here but tag 1 there.
  EXPECT_EQ(dco_decode_curve_type(integer(3)), CurveType::custom);
  EXPECT_EQ(dco_decode_curve_type(integer(0)), CurveType::lowPass);

  // Four fields in order: curve, parameters, binding and target. The curve nests three levels,
  // from record to key list to key, and the key ends with its own interpolation union.
  const LayerTransform decoded = dco_decode_layer_transform(
      list({list({list({list({real(0.0), real(0.5), list({integer(4), real(0.5)})})})}),
            list({integer(1), real(0.5), real(0.2), real(0.0), real(1.0)}), list({integer(2), integer(0)}),
            integer(3)}));
  EXPECT_EQ(decoded, LayerTransform(Curve({Key{0.0, 0.5, Interpolation::bezier(0.5)}}),
                                    CurveParameters::lowPass(0.5, 0.2, 0.0, 1.0),
                                    Binding::eqHigh(EqBindingOption::instant), Target::hue));
}

TEST(TransformDecoding, MalformedRepliesFailWithTheirMessages) {
  // Length messages take the expected count first and the received count second. The bad tags 6, 4
  // and 10 lie one past the highest tags decoded above, 5, 3 and 9. Likewise, target index 4 is
  // the first one beyond an enum of four values, whose valid range is 0 to 3.
  testing::expectDecodingFailures({
      {"layer transform of three",
       [] {
         // These integers would not do as fields either, yet the length is what gets reported, so
         // the count is checked before the fields are decoded.
         dco_decode_layer_transform(list({integer(0), integer(0), integer(0)}));
       },
       messages::unexpectedArrLength(4, 3)},
      {"key of two",
       [] {
         dco_decode_key(list({real(0.0), real(1.0)}));
       },
       messages::unexpectedArrLength(3, 2)},
      {"sample of three",
       [] {
         dco_decode_sample(list({real(0.0), real(1.0), real(2.0)}));
       },
       messages::unexpectedArrLength(2, 3)},
      {"curve of two",
       [] {
         dco_decode_curve(list({list({}), list({})}));
       },
       messages::unexpectedArrLength(1, 2)},
      {"interpolation tag 6", [] { dco_decode_interpolation(list({integer(6)})); }, messages::unreachable()},
      {"parameters tag 4", [] { dco_decode_curve_parameters(list({integer(4)})); }, messages::unreachable()},
      {"binding tag 10", [] { dco_decode_binding(list({integer(10)})); }, messages::unreachable()},
      {"target index 4", [] { dco_decode_target(integer(4)); }, messages::enumOutOfRange(4, 4)},
      {"option index 6",
       [] {
         // Tag 3 is accepted and the failure comes from the option inside it, whose last valid
         // index is 5.
         dco_decode_binding(list({integer(3), integer(6)}));
       },
       messages::enumOutOfRange(6, 6)},
  });
}

TEST(TransformValues, CompareByVariantAndFieldsWithNaNMatchingItselfOnlyInFullValues) {
  const Key a{0.0, 0.0, Interpolation::linear()};
  const Key b{1.0, 1.0, Interpolation::step(0.5)};
  EXPECT_EQ(Curve({a, b}), Curve({a, b}));
  EXPECT_EQ(qHash(Curve({a, b})), qHash(Curve({a, b})));
  // Key order is part of a curve's value.
  EXPECT_NE(Curve({a, b}), Curve({b, a}));

  // Parameters with NaN in the same field count as equal, and their hashes must then agree, or
  // hashed lookups would miss equal values.
  EXPECT_EQ(CurveParameters::lowPass(0.5, kRecordNaN, 0.0, 1.0),
            CurveParameters::lowPass(0.5, kRecordNaN, 0.0, 1.0));
  EXPECT_EQ(qHash(CurveParameters::lowPass(0.5, kRecordNaN, 0.0, 1.0)),
            qHash(CurveParameters::lowPass(0.5, kRecordNaN, 0.0, 1.0)));
  // The numbers are identical, so only the variant can tell these apart.
  EXPECT_NE(CurveParameters::lowPass(0.5, 0.2, 0.0, 1.0), CurveParameters::highPass(0.5, 0.2, 0.0, 1.0));
  // Key follows ordinary floating-point comparison instead, where NaN differs from itself, so a
  // key with a NaN time doesn't even equal an identical one.
  EXPECT_NE((Key{kRecordNaN, 0.0, Interpolation::linear()}), (Key{kRecordNaN, 0.0, Interpolation::linear()}));
  EXPECT_NE(Binding::eqLow(EqBindingOption::instant), Binding::eqLow(EqBindingOption::average1));

  const LayerTransform transform(Curve({a, b}), CurveParameters::custom(), Binding::beat(), Target::opacity);
  // Fields left out of the initialiser keep their old values, and the source transform stays as it
  // was.
  const LayerTransform retargeted = transform.copyWith({.target = Target::hue});
  EXPECT_EQ(retargeted.curve(), transform.curve());
  EXPECT_EQ(retargeted.target(), Target::hue);
  EXPECT_NE(retargeted, transform);
}

TEST(TransformValues, PrintAsRecordsVariantsAndEnumValues) {
  EXPECT_EQ(CurveParameters::custom().toString(), "CurveParameters.custom()");
  EXPECT_EQ(Interpolation::catmullRom().toString(), "Interpolation.catmullRom()");
  EXPECT_EQ(Binding::downbeat().toString(), "Binding.downbeat()");
  EXPECT_EQ(toString(Target::hue), "Target.hue");
  EXPECT_EQ(toString(EqBindingOption::average3), "EqBindingOption.average3");
  // Payloads without a name of their own print as field0, and whole doubles keep their decimal, as
  // in 1.0.
  EXPECT_EQ(Binding::eqMidLow(EqBindingOption::average3).toString(),
            "Binding.eqMidLow(field0: EqBindingOption.average3)");
  EXPECT_EQ(CurveParameters::bandPass(0.1, 0.2, 0.6, 0.2, 0.0, 1.0).toString(),
            "CurveParameters.bandPass(frequencyA: 0.1, widthA: 0.2, frequencyB: 0.6, widthB: 0.2, min: 0.0, "
            "max: 1.0)");
  const LayerTransform transform(Curve({Key{0.0, 1.0, Interpolation::step(0.5)}}), CurveParameters::custom(),
                                 Binding::beat(), Target::brightness);
  EXPECT_EQ(transform.toString(),
            "LayerTransform(curve: Curve(field0: [Key(t: 0.0, value: 1.0, interpolation: "
            "Interpolation.step(field0: 0.5))]), curveParameters: CurveParameters.custom(), binding: "
            "Binding.beat(), "
            "target: Target.brightness)");
}

}  // namespace
}  // namespace glowmere::engine
