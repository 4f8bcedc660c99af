/*
 * Checks how Transform turns curve keys into samples and filter parameters into keys. Expected
 * numbers are worked out independently of the engine and kept in parameter tables, one row per
 * interpolation kind or filter case, which the two TEST_P bodies run through. The remaining tests
 * cover sampling at and beyond the ends, the mapping between curve types and parameter kinds, and
 * what a newly created layer transform contains.
 */
#include "engine/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lumen {
namespace {

using K = Interpolation::Kind;

Key key(double t, double value, Interpolation interpolation = {}) {
  return Key{t, value, interpolation};
}

struct KindRow {
  // Also becomes the suffix of the generated test's name, so it must be unique in its table and
  // hold no spaces or punctuation.
  std::string name;
  Interpolation first;
  // Levels at u = 0.25 and u = 0.5 of the first segment, worked out by hand.
  double quarter;
  double half;
};

class SampledCurve : public ::testing::TestWithParam<KindRow> {};

// The first segment runs from (0, 0) to (0.5, 1) by the row's interpolation, the second from
// (0.5, 1) to (1, 0.5) linearly; nine samples put t = 0.125 and 0.25 inside the first segment.
TEST_P(SampledCurve, FollowsTheKeysInterpolationWithTRising) {
  // A segment follows the interpolation of the key it starts at, so only the first key carries the
  // row's kind.
  const Curve curve{{key(0.0, 0.0, GetParam().first), key(0.5, 1.0), key(1.0, 0.5)}};

  const std::vector<Sample> samples = Transform::interpolate(curve, 0.0, 1.0, 9);

  // Stops the test here on a wrong count, because the lines below index up to samples[8].
  ASSERT_EQ(samples.size(), 9u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_DOUBLE_EQ(samples[i].t, static_cast<double>(i) / 8.0);
  }
  EXPECT_DOUBLE_EQ(samples[0].value, 0.0);
  // Sample 1 has t = 0.125 in a segment 0.5 long, so u = 0.25; sample 2 has u = 0.5.
  EXPECT_NEAR(samples[1].value, GetParam().quarter, 1e-12);
  EXPECT_NEAR(samples[2].value, GetParam().half, 1e-12);
  EXPECT_DOUBLE_EQ(samples[4].value, 1.0);
  // t = 0.75 is halfway along the second segment, and halfway from 1 to 0.5 is 0.75.
  EXPECT_DOUBLE_EQ(samples[6].value, 0.75);
  EXPECT_DOUBLE_EQ(samples[8].value, 0.5);
}

// The cosine level is (1 - cos(pi u)) / 2, which at u = 0.25 gives (1 - sqrt(0.5)) / 2. The cubic
// is 3u(1-u)^2 0.2 + 3u^2(1-u) 0.9 + u^3: at u = 0.5 that is 0.075 + 0.3375 + 0.125 = 0.5375.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, SampledCurve,
    ::testing::Values(KindRow{"step", Interpolation{K::step, 0.6, 0.0}, 0.0, 0.0},
                      KindRow{"linear", Interpolation{K::linear, 0.0, 0.0}, 0.25, 0.5},
                      KindRow{"cosine", Interpolation{K::cosine, 0.0, 0.0}, (1.0 - std::sqrt(0.5)) / 2.0,
                              0.5},
                      // Catmull-Rom through 0 (repeated before the start), 0, 1 and 0.5.
                      KindRow{"catmullRom", Interpolation{K::catmullRom, 0.0, 0.0}, 0.21484375, 0.53125},
                      // Quadratic with control level 0.8: 2u(1-u)0.8 + u^2.
                      KindRow{"bezier", Interpolation{K::bezier, 0.8, 0.0}, 0.3625, 0.65},
                      // Cubic with control levels 0.2 and 0.9.
                      KindRow{"strokeBezier", Interpolation{K::strokeBezier, 0.2, 0.9}, 0.2265625, 0.5375}),
    [](const ::testing::TestParamInfo<KindRow>& info) { return info.param.name; });

TEST(CurveSampling, HundredSamplesSpanStartToEndAndHoldTheEndLevelsOutside) {
  const Curve curve{{key(0.2, 0.3), key(0.8, 0.7)}};

  const std::vector<Sample> samples = Transform::interpolate(curve, 0.0, 1.0, 100);

  ASSERT_EQ(samples.size(), 100u);
  EXPECT_EQ(samples.front().t, 0.0);
  // Compared exactly: the step is 1/99, which a double cannot hold, yet the last sample must land
  // on the end itself.
  EXPECT_EQ(samples.back().t, 1.0);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    EXPECT_LT(samples[i - 1].t, samples[i].t);
  }
  EXPECT_DOUBLE_EQ(samples.front().value, 0.3);
  EXPECT_DOUBLE_EQ(samples.back().value, 0.7);
  // 0.5 is midway between the keys at 0.2 and 0.8, so the level is midway between 0.3 and 0.7.
  EXPECT_DOUBLE_EQ(Transform::valueAt(curve, 0.5), 0.5);
  EXPECT_TRUE(Transform::interpolate(curve, 0.0, 1.0, 0).empty());
  // A curve without keys has level 0 everywhere it is sampled here; two samples are just the two
  // ends.
  EXPECT_EQ(Transform::interpolate(Curve{}, 0.0, 1.0, 2), (std::vector<Sample>{{0.0, 0.0}, {1.0, 0.0}}));
}

// ts and levels run in parallel, one entry per expected key. The test compares the key count with
// ts alone, so levels must be given the same length.
struct FilterRow {
  std::string name;
  CurveParameters parameters;
  std::vector<double> ts;
  std::vector<double> levels;
};

class FilterCurve : public ::testing::TestWithParam<FilterRow> {};

TEST_P(FilterCurve, PlacesTheEdgesAroundTheControlPoints) {
  const Curve curve = Transform::curveFromParameters(GetParam().parameters);

  ASSERT_EQ(curve.keys.size(), GetParam().ts.size());
  for (std::size_t i = 0; i < curve.keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(curve.keys[i].t, GetParam().ts[i], 1e-12);
    EXPECT_DOUBLE_EQ(curve.keys[i].value, GetParam().levels[i]);
  }
}

// An edge lies half a width to either side of its point: 0.5 with width 0.2 gives 0.4 and 0.6.
// Edges are held within 0 and 1, so 0.05 - 0.1 becomes 0. They also never run backwards: two bands
// at 0.5 with width 0.4 would give 0.3, 0.7, 0.3, 0.7, and the third is raised to 0.7. Swapped
// band points give the same keys as ordered ones.
INSTANTIATE_TEST_SUITE_P(
    EveryFilter, FilterCurve,
    ::testing::Values(
        FilterRow{"custom", CurveParameters{}, {0.0, 1.0}, {0.0, 1.0}},
        FilterRow{"lowPass",
                  CurveParameters{CurveParameters::Kind::lowPass, {0.5, 0.2, 0.1, 0.9}},
                  {0.0, 0.4, 0.6, 1.0},
                  {0.9, 0.9, 0.1, 0.1}},
        FilterRow{"highPass",
                  CurveParameters{CurveParameters::Kind::highPass, {0.05, 0.2, 0.1, 0.9}},
                  {0.0, 0.0, 0.15, 1.0},
                  {0.1, 0.1, 0.9, 0.9}},
        FilterRow{"bandPass",
                  CurveParameters{CurveParameters::Kind::bandPass, {0.3, 0.2, 0.7, 0.2, 0.0, 1.0}},
                  {0.0, 0.2, 0.4, 0.6, 0.8, 1.0},
                  {0.0, 0.0, 1.0, 1.0, 0.0, 0.0}},
        FilterRow{"bandPassPointsSwapped",
                  CurveParameters{CurveParameters::Kind::bandPass, {0.7, 0.2, 0.3, 0.2, 0.0, 1.0}},
                  {0.0, 0.2, 0.4, 0.6, 0.8, 1.0},
                  {0.0, 0.0, 1.0, 1.0, 0.0, 0.0}},
        FilterRow{"bandPassOverlapping",
                  CurveParameters{CurveParameters::Kind::bandPass, {0.5, 0.4, 0.5, 0.4, 0.0, 1.0}},
                  {0.0, 0.3, 0.7, 0.7, 0.7, 1.0},
                  {0.0, 0.0, 1.0, 1.0, 0.0, 0.0}},
        FilterRow{"nanFrequencyStaysInTheSquare",
                  CurveParameters{CurveParameters::Kind::lowPass,
                                  {std::numeric_limits<double>::quiet_NaN(), 0.2, 0.0, 1.0}},
                  {0.0, 1.0, 1.0, 1.0},
                  {1.0, 1.0, 0.0, 0.0}}),
    [](const ::testing::TestParamInfo<FilterRow>& info) { return info.param.name; });

TEST(CurveParametersByType, DefaultsNameTheirOwnTypeAndBuildAUsableCurve) {
  for (CurveType type : {CurveType::lowPass, CurveType::highPass, CurveType::bandPass, CurveType::custom}) {
    SCOPED_TRACE(static_cast<int>(type));
    const CurveParameters defaults = Transform::parametersFromType(type);
    EXPECT_EQ(Transform::curveType(defaults), type);
    const Curve curve = Transform::curveFromParameters(defaults);
    EXPECT_EQ(curve.keys.front().t, 0.0);
    EXPECT_EQ(curve.keys.back().t, 1.0);
  }
  // The union tags and the type indices are two numberings.
  EXPECT_EQ(static_cast<int>(Transform::parametersFromType(CurveType::custom).kind), 0);
  // Custom is 0 as a union tag but 3 as a type index, so casting one enumeration to the other
  // would pick the wrong curve.
  EXPECT_EQ(static_cast<int>(Transform::curveType(CurveParameters{})), 3);
}

TEST(LayerTransformCreate, FollowsTheBeatWithTheCurveOfItsParameters) {
  const LayerTransform created = Transform::createLayerTransform(CurveParameters{});

  EXPECT_EQ(created.curveParameters, CurveParameters{});
  // The transform holds both the parameters and the curve built from them, and the two must agree
  // from the start.
  EXPECT_EQ(created.curve, Transform::curveFromParameters(CurveParameters{}));
  EXPECT_EQ(created.binding.kind, Binding::Kind::beat);
  EXPECT_EQ(created.target, Target::opacity);
}

}  // namespace
}  // namespace lumen
