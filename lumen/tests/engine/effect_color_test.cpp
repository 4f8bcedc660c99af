/*
 * Checks how a colour reference turns into RGB through a table of hue, saturation and value
 * shifts, then how repeated roles resolve and what a newly created scheme holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/effect_color.h"
#include "engine/effect_color_module.h"

namespace lumen {
namespace {

EffectColorScheme schemeOf(std::vector<std::pair<ColorRole, RgbColor>> roles) {
  return EffectColorScheme{"s", "scheme", std::move(roles)};
}

TEST(EffectColorGetColor, ResolvesAReferenceWithItsShifts) {
  // In HSV terms primary is hue 0 with saturation and value 1, secondary has saturation (128 - 64)
  // / 128 = 0.5, and wash is black with value 0. The custom role is left out on purpose for the
  // last row.
  const EffectColorScheme scheme = schemeOf({{ColorRole::primary, {255, 0, 0}},
                                             {ColorRole::secondary, {128, 64, 64}},
                                             {ColorRole::wash, {0, 0, 0}}});
  struct Row {
    const char* name;
    ColorRole role;
    std::optional<ColorModifier> modifier;
    RgbColor expected;
  };
  // A modifier lists value, saturation and hue in that order, each added to the base colour, with
  // hue in degrees. From red, -120 wraps to 240, which is blue, and 480 wraps to 120, which is
  // green. Saturation 1 - 1 = 0 leaves value at 1, so the result is white; 0.5 + 5 clamps to 1 and
  // turns {128, 64, 64} into {128, 0, 0}.
  const std::vector<Row> rows = {
      {"no modifier", ColorRole::primary, std::nullopt, {255, 0, 0}},
      {"empty modifier", ColorRole::primary, ColorModifier{}, {255, 0, 0}},
      {"complementary hue",
       ColorRole::primary,
       ColorModifier{std::nullopt, std::nullopt, 180.0F},
       {0, 255, 255}},
      {"triad hue", ColorRole::primary, ColorModifier{std::nullopt, std::nullopt, 120.0F}, {0, 255, 0}},
      {"negative hue wraps",
       ColorRole::primary,
       ColorModifier{std::nullopt, std::nullopt, -120.0F},
       {0, 0, 255}},
      {"hue past a full turn",
       ColorRole::primary,
       ColorModifier{std::nullopt, std::nullopt, 480.0F},
       {0, 255, 0}},
      {"saturation down to grey",
       ColorRole::primary,
       ColorModifier{std::nullopt, -1.0F, std::nullopt},
       {255, 255, 255}},
      {"saturation to reach one half",
       ColorRole::secondary,
       ColorModifier{std::nullopt, 0.0F, std::nullopt},
       {128, 64, 64}},
      {"saturation clamps at one",
       ColorRole::secondary,
       ColorModifier{std::nullopt, 5.0F, std::nullopt},
       {128, 0, 0}},
      {"value down to black",
       ColorRole::primary,
       ColorModifier{-1.0F, std::nullopt, std::nullopt},
       {0, 0, 0}},
      {"value up from black",
       ColorRole::wash,
       ColorModifier{1.0F, std::nullopt, std::nullopt},
       {255, 255, 255}},
      {"not-a-number shifts nothing", ColorRole::primary, ColorModifier{NAN, NAN, NAN}, {255, 0, 0}},
      {"role the scheme lacks takes its default", ColorRole::custom, std::nullopt,
       defaultRoles().at(static_cast<std::size_t>(ColorRole::custom)).second},
  };
  for (const Row& row : rows) {
    // Adds the row's name to a failure message, as all rows share one expectation.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(getColor(scheme, ColorReference{row.role, row.modifier}), row.expected);
  }
}

TEST(EffectColorGetColor, ARoleGivenTwiceResolvesToItsLaterColour) {
  // Roles are a list of pairs and not a map, so a scheme can hold the same role twice and the
  // lookup has to choose.
  const EffectColorScheme scheme = schemeOf({{ColorRole::spot, {1, 1, 1}}, {ColorRole::spot, {9, 9, 9}}});
  EXPECT_EQ(getColor(scheme, ColorReference{ColorRole::spot, std::nullopt}), (RgbColor{9, 9, 9}));
}

TEST(EffectColorModuleCreate, GivesEveryRoleAColourAndAFreshId) {
  const EffectColorScheme first = EffectColorModule::create();
  const EffectColorScheme second = EffectColorModule::create();
  EXPECT_NE(first.id, second.id);
  // Stops the test on a wrong size, so the loop below cannot index past the end of the list.
  ASSERT_EQ(first.roles.size(), static_cast<std::size_t>(kColorRoleCount));
  for (std::int32_t role = 0; role < kColorRoleCount; ++role) {
    // Role number n stands at index n, so a role's number also serves as its index into the list.
    EXPECT_EQ(first.roles[static_cast<std::size_t>(role)].first, static_cast<ColorRole>(role));
  }
}

}  // namespace
}  // namespace lumen
