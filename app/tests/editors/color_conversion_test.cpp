/*
 * Turns colours from one form into another and compares the outcome with exact bytes or text: Qt's
 * floating-point channels, 8-bit RGB, six-digit hex, HSV, and the role colours of an effect
 * scheme. The RGB bytes serve as the common measure, so hex and HSV results are brought back to
 * them before they are compared. The tests share no state and may run in any order.
 */
#include "editors/color_conversion.h"

#include <gtest/gtest.h>

#include "kit/l10n/app_localizations_languages.h"

namespace glowmere {
namespace {

using engine::ColorRole;
using engine::RgbColor;

TEST(ColorConversionTest, ChannelsAndHexText) {
  struct Row {
    const char* name;
    QColor color;
    RgbColor bytes;
    const char* hex;
  };
  // The half grey pins the rounding: 0.5 * 255 is 127.5 and must give 128, while 0.25 * 255 is
  // 63.75 and gives 64. Channels beyond the range end at the nearest limit, so 1.5 reads as 255
  // and -0.2 as 0.
  const Row rows[] = {
      {"half grey rounds up", QColor::fromRgbF(0.5F, 0.5F, 0.5F), {128, 128, 128}, "808080"},
      {"black keeps six digits", QColor::fromRgbF(0, 0, 0), {0, 0, 0}, "000000"},
      {"upper case", QColor::fromRgbF(1, 128 / 255.0F, 0), {255, 128, 0}, "FF8000"},
      {"leading zeros", QColor::fromRgbF(0, 10 / 255.0F, 1 / 255.0F), {0, 10, 1}, "000A01"},
      {"out of range clamps", QColor::fromRgbF(1.5F, -0.2F, 0.25F), {255, 0, 64}, "FF0040"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ColorConversion::red8(row.color), row.bytes.r);
    EXPECT_EQ(ColorConversion::green8(row.color), row.bytes.g);
    EXPECT_EQ(ColorConversion::blue8(row.color), row.bytes.b);
    EXPECT_EQ(RgbColorConversion::fromColor(row.color), row.bytes);
    EXPECT_EQ(ColorConversion::toHex(row.color), QString::fromLatin1(row.hex));
  }
}

TEST(ColorConversionTest, HexReadsEitherCaseAsAnOpaqueColour) {
  for (const char* text : {"ff8000", "FF8000", "fF8000"}) {
    SCOPED_TRACE(text);
    const QColor color = ColorConversion::fromHex(QString::fromLatin1(text));
    EXPECT_EQ(RgbColorConversion::fromColor(color), (RgbColor{255, 128, 0}));
    // Six digits carry no alpha, so the parsed colour must come out fully opaque.
    EXPECT_EQ(color.alphaF(), 1.0F);
    EXPECT_EQ(ColorConversion::toHex(color), QStringLiteral("FF8000"));
  }
}

TEST(ColorConversionTest, EveryByteRoundTrips) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<std::uint8_t>(v);
    // Green runs against the other two channels: v = 10 gives (10, 245, 10). As 255 is odd, v and
    // 255 - v are never equal, so a mix-up of green with a neighbour shows for every v.
    const RgbColor bytes{b, static_cast<std::uint8_t>(255 - v), b};
    ASSERT_EQ(RgbColorConversion::fromColor(RgbColorConversion::toColor(bytes)), bytes) << v;
    ASSERT_EQ(RgbColorConversion::fromColor(
                  ColorConversion::fromHex(ColorConversion::toHex(RgbColorConversion::toColor(bytes)))),
              bytes)
        << v;
  }
}

TEST(ColorConversionTest, HsvForms) {
  struct Row {
    const char* name;
    RgbColor bytes;
    HsvColor hsv;
  };
  // Greys have no hue, so 0 is expected, and black also needs saturation 0 although its largest
  // channel is 0. For (255, 0, 51) the raw hue is 60 * (0 - 51) / 255 = -12, which must wrap to
  // 348.
  const Row rows[] = {
      {"black", {0, 0, 0}, {1, 0, 0, 0}},
      {"grey", {128, 128, 128}, {1, 0, 0, 128 / 255.0}},
      {"white", {255, 255, 255}, {1, 0, 0, 1}},
      {"red", {255, 0, 0}, {1, 0, 1, 1}},
      {"magenta side of red wraps into 0..360", {255, 0, 51}, {1, 348, 1, 1}},
      {"green", {0, 255, 0}, {1, 120, 1, 1}},
      {"blue", {0, 0, 255}, {1, 240, 1, 1}},
      {"dim orange", {128, 64, 0}, {1, 30, 1, 128 / 255.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HsvColor hsv = HsvColor::fromColor(RgbColorConversion::toColor(row.bytes));
    EXPECT_NEAR(hsv.hue, row.hsv.hue, 1e-3);
    EXPECT_NEAR(hsv.saturation, row.hsv.saturation, 1e-4);
    EXPECT_NEAR(hsv.value, row.hsv.value, 1e-4);
    // Going back must hit the bytes exactly; rounding to 8 bits absorbs the small errors allowed
    // above.
    EXPECT_EQ(RgbColorConversion::fromColor(hsv.toColor()), row.bytes);
  }
}

TEST(ColorConversionTest, SchemeColoursFillMissingRolesWithBlack) {
  // The roles are listed out of order on purpose: the result must follow the enum's order, not the
  // scheme's.
  const engine::EffectColorScheme scheme(
      QStringLiteral("s"), QStringLiteral("Scheme"),
      {{ColorRole::custom, {9, 9, 9}}, {ColorRole::primary, {1, 2, 3}}, {ColorRole::spot, {4, 5, 6}}});
  const auto pairs = EffectColorSchemeHelper::colors(scheme);
  ASSERT_EQ(pairs.size(), engine::kColorRoleCount);
  for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first, static_cast<ColorRole>(i));
  EXPECT_EQ(pairs[0].second, (RgbColor{1, 2, 3}));
  EXPECT_EQ(pairs[4].second, (RgbColor{4, 5, 6}));
  // The scheme gives no colour for the role at index 5, so its pair holds a default RgbColor.
  EXPECT_EQ(pairs[5].second, RgbColor{});
  EXPECT_EQ(pairs[6].second, (RgbColor{9, 9, 9}));
}

TEST(ColorConversionTest, PlainEffectColoursNeedNoScheme) {
  // A plain effect colour brings its own bytes, so a scheme without colours is enough to resolve
  // it.
  const engine::EffectColorScheme empty(QStringLiteral("s"), QStringLiteral("Scheme"), {});
  const QColor color = EffectColorConversion::toColor(engine::EffectColor::rgbColor({10, 20, 30}), empty);
  EXPECT_EQ(RgbColorConversion::fromColor(color), (RgbColor{10, 20, 30}));
  EXPECT_EQ(EffectColorConversion::fromColor(color), engine::EffectColor::rgbColor({10, 20, 30}));
}

TEST(ColorConversionTest, RoleNamesInBothLanguages) {
  const AppLocalizationsEn english;
  const AppLocalizationsFr french;
  EXPECT_EQ(ColorRoleLocalization::displayName(ColorRole::wash, english), QStringLiteral("Wash"));
  EXPECT_EQ(ColorRoleLocalization::displayName(ColorRole::wash, french), QStringLiteral("Lavage"));
  EXPECT_EQ(ColorRoleLocalization::displayName(ColorRole::custom, french), QStringLiteral("Personnalisée"));
  // This role reads the same in both languages, so the two names are compared with each other.
  EXPECT_EQ(ColorRoleLocalization::displayName(ColorRole::spot, english),
            ColorRoleLocalization::displayName(ColorRole::spot, french));
}

}  // namespace
}  // namespace glowmere
