/*
 * Builds the swatch rows around a colour reference and checks the candidates and the one marked as
 * closest. A small fake scheme stands in for the engine and resolves references by plain HSV
 * arithmetic, so the expected saturations can be worked out by hand. It is passed by std::ref,
 * which lets a test read its call count and switch its hue handling on the same object.
 */
#include "editors/color_reference_swatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editors/color_conversion.h"

namespace glowmere {
namespace {

using engine::ColorModifier;
using engine::ColorReference;
using engine::ColorRole;
using engine::RgbColor;

// A scheme whose primary colour has saturation 0.5; modifiers add saturation and turn the hue.
class FakeScheme {
 public:
  // Ignores the role and starts from saturation 0.5: a shift of 0.34 gives 0.84, and sums outside
  // 0..1 are cut off.
  RgbColor operator()(const ColorReference& reference) {
    ++calls;
    HsvColor hsv{1, 0, 0.5, 200 / 255.0};  // (200, 100, 100)
    if (const auto& modifier = reference.modifier()) {
      hsv.saturation = std::clamp(hsv.saturation + modifier->saturation.value_or(0), 0.0, 1.0);
      // fmod keeps the sign of its argument, so 360 is added first: a turn of -120 becomes 240.
      if (turnsHue) hsv.hue = std::fmod(hsv.hue + modifier->hue.value_or(0) + 360, 360);
    }
    return RgbColorConversion::fromColor(hsv.toColor());
  }
  int calls = 0;
  bool turnsHue = true;
};

TEST(ColorReferenceSwatchesTest, CandidatesAimAtFixedSaturationsAndCarryTheValue) {
  FakeScheme scheme;
  const ColorReference reference(ColorRole::primary, ColorModifier{0.7, 0.1, 0});
  const ColorReferenceSwatches swatches(reference, std::ref(scheme));
  // Added to the plain colour's saturation of 0.5, these shifts aim at 0.2, 0.36, 0.52, 0.68, 0.84
  // and 1. The reference's own shift of 0.1 must not count, or they would start from 0.6.
  const double shifts[] = {-0.3, -0.14, 0.02, 0.18, 0.34, 0.5};
  const struct {
    ModifierSwatch swatch;
    double turn;
  } rows[] = {{ModifierSwatch::saturation, 0},
              {ModifierSwatch::complementary, 180},
              {ModifierSwatch::triad1, 120},
              {ModifierSwatch::triad2, -120}};
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < 6; ++k) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(row.swatch) << " " << k);
      const ColorReference& candidate = swatches.row(row.swatch)[k];
      EXPECT_EQ(candidate.role(), ColorRole::primary);
      ASSERT_TRUE(candidate.modifier());
      EXPECT_NEAR(*candidate.modifier()->saturation, shifts[k], 1e-9);
      EXPECT_EQ(candidate.modifier()->hue, row.turn);
      EXPECT_EQ(candidate.modifier()->value, 0.7);
    }
  }
}

TEST(ColorReferenceSwatchesTest, WithoutModifierMarksNoneAndCarriesNoValue) {
  FakeScheme scheme;
  const ColorReferenceSwatches swatches(ColorReference(ColorRole::primary), std::ref(scheme));
  EXPECT_EQ(swatches.mark(), (ColorReferenceSwatches::Mark{ModifierSwatch::none, 0}));
  EXPECT_FALSE(swatches.row(ModifierSwatch::triad1)[0].modifier()->value);
  // Four calls are far fewer than the 24 candidates: without a modifier there is no closest one to
  // search for.
  EXPECT_EQ(scheme.calls, 4);
}

TEST(ColorReferenceSwatchesTest, MarksTheClosestCandidateTiesGoingToTheTriadRows) {
  struct Row {
    const char* name;
    ColorModifier modifier;
    ColorReferenceSwatches::Mark mark;
    bool turnsHue = true;
  };
  // The expected index is the place of the saturation shift among the six candidates: -0.14 is 1,
  // 0.34 is 4 and 0.5 is 5. The hue turn picks the row.
  const Row rows[] = {
      {"a saturation candidate", {std::nullopt, 0.34, 0}, {ModifierSwatch::saturation, 4}},
      {"a complementary candidate", {std::nullopt, -0.14, 180}, {ModifierSwatch::complementary, 1}},
      {"upper triad", {std::nullopt, 0.5, 120}, {ModifierSwatch::triad1, 5}},
      // Hue turns ignored: every row holds the same colours, so the lower Triad row wins.
      {"tie", {std::nullopt, 0.34, 0}, {ModifierSwatch::triad2, 4}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeScheme scheme;
    scheme.turnsHue = row.turnsHue;
    const ColorReferenceSwatches swatches(ColorReference(ColorRole::primary, row.modifier), std::ref(scheme));
    EXPECT_EQ(swatches.mark(), row.mark);
  }
}

}  // namespace
}  // namespace glowmere
