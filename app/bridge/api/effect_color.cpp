/*
 * Gives colours, scheme roles and colour schemes their text, hash and wire forms. The dco_decode
 * functions build values from positional WireValue lists, with schemes and references relying on
 * the smaller decoders for their parts. The encoders run the opposite way through fill functions
 * that write into a given wire struct, so that boxes and lists can share them. An EffectColor
 * carries a tag that both directions must read alike: 0 for a fixed colour, 1 for a reference to a
 * role.
 */
#include "bridge/api/effect_color.h"

#include <QHashFunctions>

#include <array>

#include "bridge/api/engine_operations.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

// Qt's own overloads beside the records' ones.
using ::qHash;

namespace {

// Indexed by the enum value, so the order must follow ColorRole. Too many names fail to compile,
// but a missing one leaves a null pointer at the end.
constexpr std::array<const char*, kColorRoleCount> kRoleNames = {"primary", "secondary", "tertiary", "strobe",
                                                                 "spot",    "wash",      "custom"};

// RgbColor and ColorModifier have no text form of their own; records that hold them write them
// in the same "Type(field: value)" shape.
QString rgbText(const RgbColor& color) {
  return QStringLiteral("RgbColor(r: %1, g: %2, b: %3)").arg(color.r).arg(color.g).arg(color.b);
}

// Separates no modifier, written as null, from a modifier whose three shifts are all absent, which
// is still written as a ColorModifier.
QString modifierText(const std::optional<ColorModifier>& modifier) {
  if (!modifier) {
    return QStringLiteral("null");
  }
  return QStringLiteral("ColorModifier(value: ") + optionalRealText(modifier->value) +
         QStringLiteral(", saturation: ") + optionalRealText(modifier->saturation) +
         QStringLiteral(", hue: ") + optionalRealText(modifier->hue) + QLatin1Char(')');
}

}  // namespace

QString toString(ColorRole role) {
  // The at call checks the index: a role value outside the enum, such as 7, throws
  // std::out_of_range instead of reading past the table. A negative one becomes a huge size_t and
  // throws too.
  return QStringLiteral("ColorRole.") + QLatin1String(kRoleNames.at(static_cast<std::size_t>(role)));
}

// The modifier has two optional layers. With an empty outer one the copy keeps the present
// modifier; with an outer one holding an empty inner one it has none. Changing only the role
// therefore carries the old modifier along.
ColorReference ColorReference::copyWith(const Changes& changes) const {
  return ColorReference(changes.role.value_or(role_), changes.modifier.value_or(modifier_));
}

QString ColorReference::toString() const {
  return QStringLiteral("ColorReference(role: ") + engine::toString(role_) + QStringLiteral(", modifier: ") +
         modifierText(modifier_) + QLatin1Char(')');
}

// EffectColor has just two alternatives, so after the first test fails the second pointer is used
// without a check. A third alternative would need its own branch here, in qHash and in the wire
// fill function.
QString EffectColor::toString() const {
  if (const auto* rgb = as<EffectColor_RgbColor>()) {
    return QStringLiteral("EffectColor.rgbColor(field0: ") + rgbText(rgb->field0) + QLatin1Char(')');
  }
  return QStringLiteral("EffectColor.colorReference(field0: ") +
         as<EffectColor_ColorReference>()->field0.toString() + QLatin1Char(')');
}

// Passing roles replaces the whole map rather than merging: a change holding only strobe leaves a
// scheme with that one role.
EffectColorScheme EffectColorScheme::copyWith(const Changes& changes) const {
  return EffectColorScheme(changes.id.value_or(id_), changes.name.value_or(name_),
                           changes.roles.value_or(roles_));
}

QString EffectColorScheme::toString() const {
  QStringList entries;
  for (const auto& [role, color] : roles_) {
    entries.push_back(engine::toString(role) + QStringLiteral(": ") + rgbText(color));
  }
  return QStringLiteral("EffectColorScheme(id: ") + id_ + QStringLiteral(", name: ") + name_ +
         QStringLiteral(", roles: {") + entries.join(QStringLiteral(", ")) + QStringLiteral("})");
}

std::size_t qHash(const RgbColor& color, std::size_t seed) {
  return qHashMulti(seed, color.r, color.g, color.b);
}

std::size_t qHash(const ColorModifier& modifier, std::size_t seed) {
  seed = optionalRealHash(modifier.value, seed);
  seed = optionalRealHash(modifier.saturation, seed);
  return optionalRealHash(modifier.hue, seed);
}

std::size_t qHash(const ColorReference& reference, std::size_t seed) {
  seed = qHashMulti(seed, QLatin1String("ColorReference"), static_cast<std::int32_t>(reference.role()));
  // The 1 or 0 marks whether a modifier is present, so a modifier with no shifts set does not feed
  // the hash the same input as no modifier at all.
  return reference.modifier() ? qHash(*reference.modifier(), qHash(1, seed)) : qHash(0, seed);
}

std::size_t qHash(const EffectColor& color, std::size_t seed) {
  seed = qHash(color.tag(), seed);
  if (const auto* rgb = color.as<EffectColor_RgbColor>()) {
    return qHash(rgb->field0, seed);
  }
  return qHash(color.as<EffectColor_ColorReference>()->field0, seed);
}

std::size_t qHash(const EffectColorScheme& scheme, std::size_t seed) {
  // The map is ordered by role, so equal content hashes alike whatever order it was built in.
  seed = qHashMulti(seed, QLatin1String("EffectColorScheme"), scheme.id(), scheme.name());
  for (const auto& [role, color] : scheme.roles()) {
    // The role seeds its colour's hash, so swapping the colours of two roles changes the input. A
    // scheme without roles keeps the hash of its id and name.
    seed = qHash(color, qHash(static_cast<std::int32_t>(role), seed));
  }
  return seed;
}

RgbColor dco_decode_rgb_color(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return RgbColor{dco_decode_u_8(fields[0]), dco_decode_u_8(fields[1]), dco_decode_u_8(fields[2])};
}

ColorRole dco_decode_color_role(const WireValue& raw) {
  return decodeEnum<ColorRole>(raw, kColorRoleCount);
}

ColorModifier dco_decode_color_modifier(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  return ColorModifier{dco_decode_opt_box_autoadd_f_32(fields[0]), dco_decode_opt_box_autoadd_f_32(fields[1]),
                       dco_decode_opt_box_autoadd_f_32(fields[2])};
}

ColorReference dco_decode_color_reference(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 2);
  return ColorReference(dco_decode_color_role(fields[0]),
                        decodeOptional(fields[1], dco_decode_color_modifier));
}

EffectColor dco_decode_effect_color(const WireValue& raw) {
  // The tag selects the decoder, and element 1 holds the payload in both cases. A tag such as 2
  // goes to failUnreachable without its payload being read.
  const WireList& list = expectList(raw);
  switch (unionTag(list)) {
    case 0:
      return EffectColor::rgbColor(dco_decode_rgb_color(elementAt(list, 1)));
    case 1:
      return EffectColor::colorReference(dco_decode_color_reference(elementAt(list, 1)));
    default:
      failUnreachable();
  }
}

EffectColorScheme dco_decode_effect_color_scheme(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 3);
  EffectColorScheme::Roles roles;
  for (auto& [role, color] : decodeMap(fields[2], dco_decode_color_role, dco_decode_rgb_color)) {
    // If a role comes twice, the later pair wins: primary as red and then as blue leaves primary
    // blue. A plain insert would keep the first one.
    roles.insert_or_assign(role, color);
  }
  return EffectColorScheme(dco_decode_String(fields[0]), dco_decode_String(fields[1]), std::move(roles));
}

std::vector<EffectColor> dco_decode_list_effect_color(const WireValue& raw) {
  return decodeList(raw, dco_decode_effect_color);
}

std::vector<RgbColor> dco_decode_list_rgb_color(const WireValue& raw) {
  return decodeList(raw, dco_decode_rgb_color);
}

std::vector<EffectColorScheme> dco_decode_list_effect_color_scheme(const WireValue& raw) {
  return decodeList(raw, dco_decode_effect_color_scheme);
}

namespace {

void fillRgb(const RgbColor& color, wire_cst_rgb_color& wire) {
  wire.r = color.r;
  wire.g = color.g;
  wire.b = color.b;
}

void fillColorReference(LumenLibApiImplPlatform& platform, const ColorReference& reference,
                        wire_cst_color_reference& wire) {
  wire.role = LumenLibApiImplPlatform::cst_encode_enum(reference.role());
  // There are two levels of optional boxes: one for the modifier and one for each shift inside it.
  // The callback takes a plain ColorModifier, so it deals only with one that is present.
  wire.modifier =
      platform.encodeOptBox(&LumenLibWire::cst_new_box_autoadd_color_modifier, reference.modifier(),
                            [&platform](const ColorModifier& modifier, wire_cst_color_modifier& box) {
                              box.value = platform.cst_encode_opt_box_autoadd_f_32(modifier.value);
                              box.saturation = platform.cst_encode_opt_box_autoadd_f_32(modifier.saturation);
                              box.hue = platform.cst_encode_opt_box_autoadd_f_32(modifier.hue);
                            });
}

}  // namespace

void cst_api_fill_to_wire_effect_color(LumenLibApiImplPlatform& platform, const EffectColor& color,
                                       wire_cst_effect_color& wire) {
  // The tag tells the reader which member of kind is filled, and only that one is written here. It
  // is the variant index, which matches the cases in dco_decode_effect_color, so the alternatives
  // in the header must keep their order.
  wire.tag = color.tag();
  if (const auto* rgb = color.as<EffectColor_RgbColor>()) {
    wire.kind.RgbColor.field0 =
        platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_rgb_color, rgb->field0, fillRgb);
  } else {
    wire.kind.ColorReference.field0 =
        cst_encode_box_autoadd_color_reference(platform, color.as<EffectColor_ColorReference>()->field0);
  }
}

void cst_api_fill_to_wire_effect_color_scheme(LumenLibApiImplPlatform& platform,
                                              const EffectColorScheme& scheme,
                                              wire_cst_effect_color_scheme& wire) {
  wire.id = platform.cst_encode_String(scheme.id());
  wire.name = platform.cst_encode_String(scheme.name());
  wire.roles = platform.encodeMap(
      &LumenLibWire::cst_new_list_record_color_role_rgb_color, scheme.roles(),
      [](ColorRole role, const RgbColor& color, wire_cst_record_color_role_rgb_color& entry) {
        // The colour sits inside the map entry, so fillRgb writes it in place; for an EffectColor
        // the same function fills a separate box.
        entry.field0 = LumenLibApiImplPlatform::cst_encode_enum(role);
        fillRgb(color, entry.field1);
      });
}

wire_cst_color_reference* cst_encode_box_autoadd_color_reference(LumenLibApiImplPlatform& platform,
                                                                 const ColorReference& reference) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_color_reference, reference,
                            [&platform](const ColorReference& value, wire_cst_color_reference& box) {
                              fillColorReference(platform, value, box);
                            });
}

wire_cst_effect_color* cst_encode_box_autoadd_effect_color(LumenLibApiImplPlatform& platform,
                                                           const EffectColor& color) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect_color, color,
                            [&platform](const EffectColor& value, wire_cst_effect_color& box) {
                              cst_api_fill_to_wire_effect_color(platform, value, box);
                            });
}

wire_cst_list_effect_color* cst_encode_list_effect_color(LumenLibApiImplPlatform& platform,
                                                         const std::vector<EffectColor>& colors) {
  // Fills list elements with the same function as the single box, so a new kind of colour needs
  // its encoding added in one place only.
  return platform.encodeList(&LumenLibWire::cst_new_list_effect_color, colors,
                             [&platform](const EffectColor& value, wire_cst_effect_color& element) {
                               cst_api_fill_to_wire_effect_color(platform, value, element);
                             });
}

wire_cst_effect_color_scheme* cst_encode_box_autoadd_effect_color_scheme(LumenLibApiImplPlatform& platform,
                                                                         const EffectColorScheme& scheme) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect_color_scheme, scheme,
                            [&platform](const EffectColorScheme& value, wire_cst_effect_color_scheme& box) {
                              cst_api_fill_to_wire_effect_color_scheme(platform, value, box);
                            });
}

GLOWMERE_EFFECT_COLOR_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
