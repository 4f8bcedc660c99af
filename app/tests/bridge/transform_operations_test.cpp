/*
 * Pins down the memory layout in which layer transforms are handed to the engine, then checks the
 * engine's curve functions. The first test reads encoded fields at fixed byte offsets and
 * afterwards echoes the same list through the engine, so both the layout and the decoding are
 * covered. The second derives a curve from parameters, samples it and compares it with what a
 * newly created transform contains.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "bridge/api/transform_api.h"
#include "bridge/engine_module_fixture.h"

namespace glowmere::engine {
namespace {

using TransformOperations = testing::EngineModuleTest;

constexpr double kOperationNaN = std::numeric_limits<double>::quiet_NaN();

// Mixes the cases that encode differently: curves with and without keys, interpolations and
// bindings with and without a payload, and a NaN parameter. The NaN means that the final
// comparison relies on parameter equality treating NaN as equal to itself.
std::vector<LayerTransform> threeTransforms() {
  return {LayerTransform(Curve({Key{0.0, 0.5, Interpolation::strokeBezier(0.25, 0.75)},
                                Key{1.0, 1.0, Interpolation::cosine()}}),
                         CurveParameters::bandPass(0.1, 0.2, 0.6, 0.2, 0.0, 1.0),
                         Binding::eqLow(EqBindingOption::average5), Target::hue),
          LayerTransform(Curve(), CurveParameters::lowPass(0.5, kOperationNaN, 0.0, 1.0), Binding::lows(),
                         Target::opacity),
          LayerTransform(Curve({Key{0.0, 0.0, Interpolation::step(0.5)}}), CurveParameters::custom(),
                         Binding::eqHigh(EqBindingOption::instant), Target::saturation)};
}

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble. T
// must be trivially copyable.
template <typename T>
T at(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

TEST_F(TransformOperations, TransformsLieEightyBytesApartAndComeBackEqual) {
  const std::vector<LayerTransform> transforms = threeTransforms();
  wire_cst_list_layer_transform* list = cst_encode_list_layer_transform(api().platform(), transforms);

  ASSERT_EQ(list->len, 3);
  // The stride between elements is 80 bytes: the target at 72 ends at 76, and alignment to 8
  // rounds that up.
  const auto* second = reinterpret_cast<const char*>(list->ptr) + 80;
  // The curve's pointer fills the first 8 bytes, so the parameters begin at 8. Their 4-byte tag is
  // padded to 8, which puts the six doubles at 16 to 56.
  EXPECT_EQ(at<std::int32_t>(list->ptr, 8), 3);   // bandPass tag
  EXPECT_EQ(at<double>(list->ptr, 8 + 8), 0.1);   // frequencyA
  EXPECT_EQ(at<double>(list->ptr, 8 + 48), 1.0);  // max
  EXPECT_EQ(at<std::int32_t>(list->ptr, 64), 5);  // eqLow
  EXPECT_EQ(at<std::int32_t>(list->ptr, 68), 5);  // average5
  EXPECT_EQ(at<std::int32_t>(list->ptr, 72), 3);  // hue
  EXPECT_EQ(at<std::int32_t>(second, 64), 9);     // lows
  EXPECT_EQ(at<std::int32_t>(second, 72), 0);     // opacity
  const wire_cst_key& key = list->ptr[0].curve.field0->ptr[0];
  // Two doubles, t and value, come before the interpolation, so its tag sits at 16 and, after
  // padding, its payload starts at 24.
  EXPECT_EQ(at<std::int32_t>(&key, 16), 5);
  EXPECT_EQ(at<double>(&key, 24), 0.25);
  EXPECT_EQ(at<double>(&key, 32), 0.75);

  EXPECT_EQ(dco_decode_list_layer_transform(echo(LUMEN_WIRE_LIST_LAYER_TRANSFORM, list)), transforms);
}

TEST_F(TransformOperations, TheEngineDoesTheCurveMathematics) {
  LumenLibApiImpl& engine = api();
  const CurveParameters low_pass = engine.qxrootApiTransformCurveParametersFromType(CurveType::lowPass);
  EXPECT_NE(low_pass.as<CurveParameters_LowPass>(), nullptr);
  EXPECT_EQ(engine.qxrootApiTransformCurveParametersCurveType(low_pass), CurveType::lowPass);
  EXPECT_EQ(engine.qxrootApiTransformCurveParametersCurveType(CurveParameters::custom()), CurveType::custom);

  const Curve curve = engine.qxrootApiTransformCurveFromParameters(low_pass);
  ASSERT_FALSE(curve.field0().empty());
  EXPECT_EQ(curve.field0().front().t, 0.0);
  EXPECT_EQ(curve.field0().back().t, 1.0);

  // Both ends of the range count among the 100 samples, so the first lies at 0.0 and the last at
  // 1.0.
  const std::vector<Sample> samples = await(engine.qxrootApiTransformCurveInterpolate(curve, 0.0, 1.0, 100));
  ASSERT_EQ(samples.size(), 100u);
  EXPECT_EQ(samples.front().t, 0.0);
  EXPECT_EQ(samples.back().t, 1.0);
  // The first sample falls exactly on the first key, so no interpolation error is allowed for.
  EXPECT_EQ(samples.front().value, curve.field0().front().value);

  // Creation receives parameters but no curve, so the engine has to derive it; the result must
  // match the curve computed directly from the same parameters.
  const LayerTransform created =
      await(engine.qxrootApiTransformLayerTransformCreate(CurveParameters::custom()));
  EXPECT_EQ(created.curveParameters(), CurveParameters::custom());
  EXPECT_EQ(created.curve(), engine.qxrootApiTransformCurveFromParameters(CurveParameters::custom()));
}

}  // namespace
}  // namespace glowmere::engine
