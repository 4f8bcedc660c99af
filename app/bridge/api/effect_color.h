#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "bridge/engine_union.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// The colour records of the engine's effect_color module: fixed colours, references to the roles
// of a colour scheme, and the stored schemes themselves.
namespace glowmere::engine {

// A colour of three 8-bit channels.
struct RgbColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const RgbColor&) const = default;
};

// The role of a colour in a scheme; the position is the wire value.
enum class ColorRole : std::int32_t { primary, secondary, tertiary, strobe, spot, wash, custom };
inline constexpr std::size_t kColorRoleCount = 7;

// Shifts the engine applies to a role's colour: value (carried, never set by the application),
// saturation on the 0 to 1 scale, hue in degrees. Each crosses the bridge as a 32-bit real.
struct ColorModifier {
  std::optional<double> value;
  std::optional<double> saturation;
  std::optional<double> hue;

  bool operator==(const ColorModifier&) const = default;
};

// A colour taken from the scheme in force, optionally shifted.
class ColorReference {
 public:
  struct Changes {
    std::optional<ColorRole> role{};
    std::optional<std::optional<ColorModifier>> modifier{};
  };

  explicit ColorReference(ColorRole role, std::optional<ColorModifier> modifier = std::nullopt)
      : role_(role), modifier_(modifier) {}

  ColorRole role() const { return role_; }
  const std::optional<ColorModifier>& modifier() const { return modifier_; }

  ColorReference copyWith(const Changes& changes) const;
  QString toString() const;
  bool operator==(const ColorReference&) const = default;

 private:
  ColorRole role_;
  std::optional<ColorModifier> modifier_;
};

struct EffectColor_RgbColor {
  RgbColor field0;
  bool operator==(const EffectColor_RgbColor&) const = default;
};

struct EffectColor_ColorReference {
  ColorReference field0;
  bool operator==(const EffectColor_ColorReference&) const = default;
};

// A fixed colour (tag 0) or a colour of the scheme in force (tag 1).
class EffectColor : public EngineUnion<EffectColor_RgbColor, EffectColor_ColorReference> {
 public:
  static EffectColor rgbColor(RgbColor field0) { return EffectColor(EffectColor_RgbColor{field0}); }
  static EffectColor colorReference(ColorReference field0) {
    return EffectColor(EffectColor_ColorReference{field0});
  }

  std::int32_t tag() const { return static_cast<std::int32_t>(variant().index()); }

  QString toString() const;
  bool operator==(const EffectColor&) const = default;

  // The engine's colour for these channels.
  static QCoro::Task<EffectColor> fromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

 private:
  using EngineUnion::EngineUnion;
};

// A named, stored colour scheme: at most one colour per role; the order of roles carries no
// meaning, so two schemes with the same pairs are equal whatever order they were built in.
class EffectColorScheme {
 public:
  using Roles = std::map<ColorRole, RgbColor>;
  struct Changes {
    std::optional<QString> id{};
    std::optional<QString> name{};
    std::optional<Roles> roles{};
  };

  EffectColorScheme(QString id, QString name, Roles roles)
      : id_(std::move(id)), name_(std::move(name)), roles_(std::move(roles)) {}

  const QString& id() const { return id_; }
  const QString& name() const { return name_; }
  const Roles& roles() const { return roles_; }

  EffectColorScheme copyWith(const Changes& changes) const;
  QString toString() const;
  bool operator==(const EffectColorScheme&) const = default;

  // A new, unstored scheme with a fresh id and the engine's colours for the roles; synchronous.
  static EffectColorScheme create();
  // Every stored scheme.
  static QCoro::Task<std::vector<EffectColorScheme>> readAll();
  // Stores this scheme under its id, replacing a stored one with that id.
  QCoro::Task<void> write() const;
  // Removes the stored scheme with this scheme's id.
  QCoro::Task<void> delete_() const;
  // The colour of the reference in this scheme; synchronous.
  RgbColor getColor(const ColorReference& reference) const;

 private:
  QString id_;
  QString name_;
  Roles roles_;
};

QString toString(ColorRole role);

std::size_t qHash(const RgbColor& color, std::size_t seed = 0);
std::size_t qHash(const ColorModifier& modifier, std::size_t seed = 0);
std::size_t qHash(const ColorReference& reference, std::size_t seed = 0);
std::size_t qHash(const EffectColor& color, std::size_t seed = 0);
std::size_t qHash(const EffectColorScheme& scheme, std::size_t seed = 0);

// Reply decoders.
RgbColor dco_decode_rgb_color(const WireValue& raw);
ColorRole dco_decode_color_role(const WireValue& raw);
ColorModifier dco_decode_color_modifier(const WireValue& raw);
ColorReference dco_decode_color_reference(const WireValue& raw);
EffectColor dco_decode_effect_color(const WireValue& raw);
EffectColorScheme dco_decode_effect_color_scheme(const WireValue& raw);
std::vector<EffectColor> dco_decode_list_effect_color(const WireValue& raw);
std::vector<RgbColor> dco_decode_list_rgb_color(const WireValue& raw);
std::vector<EffectColorScheme> dco_decode_list_effect_color_scheme(const WireValue& raw);

// Argument encoders.
void cst_api_fill_to_wire_effect_color(LumenLibApiImplPlatform& platform, const EffectColor& color,
                                       wire_cst_effect_color& wire);
void cst_api_fill_to_wire_effect_color_scheme(LumenLibApiImplPlatform& platform,
                                              const EffectColorScheme& scheme,
                                              wire_cst_effect_color_scheme& wire);
wire_cst_color_reference* cst_encode_box_autoadd_color_reference(LumenLibApiImplPlatform& platform,
                                                                 const ColorReference& reference);
wire_cst_effect_color* cst_encode_box_autoadd_effect_color(LumenLibApiImplPlatform& platform,
                                                           const EffectColor& color);
wire_cst_list_effect_color* cst_encode_list_effect_color(LumenLibApiImplPlatform& platform,
                                                         const std::vector<EffectColor>& colors);
wire_cst_effect_color_scheme* cst_encode_box_autoadd_effect_color_scheme(LumenLibApiImplPlatform& platform,
                                                                         const EffectColorScheme& scheme);

}  // namespace glowmere::engine
