/*
 * Implements the five kinds of effect parameter and the union that holds one of them: copying,
 * text, hashing and conversion to and from the wire. Most functions test the union for one kind
 * after another and treat boolean as the remaining case. The union's position is the wire tag, so
 * the order of its types, the encoder's branches and the decoder's cases must stay in step. A
 * sixth kind has to be added to each of these chains, because their last step assumes a boolean
 * without checking.
 */
#include "bridge/api/effect_parameter.h"

#include <QHashFunctions>

#include <array>

#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

// Qt's own overloads beside the records' ones.
using ::qHash;

namespace {

QString colorsText(const std::vector<EffectColor>& colors) {
  return listText(colors, [](const EffectColor& color) { return color.toString(); });
}

// Shared by the float and integer kinds, which differ only in how the caller turns their numbers
// into text.
QString boundsText(const QString& kind, const QString& name, const QString& value, const QString& min,
                   const QString& max) {
  return QStringLiteral("EffectParameter.") + kind + QStringLiteral("(name: ") + name +
         QStringLiteral(", value: ") + value + QStringLiteral(", min: ") + min + QStringLiteral(", max: ") +
         max + QLatin1Char(')');
}

}  // namespace

// In this and the other copyWith members, an empty change keeps the current field, and no relation
// between the fields is checked.
EffectParameter_Color EffectParameter_Color::copyWith(const Changes& changes) const {
  return {changes.name.value_or(name), changes.value.value_or(value)};
}

EffectParameter_Palette EffectParameter_Palette::copyWith(const Changes& changes) const {
  return {changes.name.value_or(name), changes.colors.value_or(colors)};
}

// The value is not clamped: raising min to 5 while value is 2 yields a parameter with value 2 and
// min 5.
EffectParameter_Float EffectParameter_Float::copyWith(const Changes& changes) const {
  return {changes.name.value_or(name), changes.value.value_or(value), changes.min.value_or(min),
          changes.max.value_or(max)};
}

// Written out because a defaulted comparison would make a parameter holding NaN unequal to itself,
// and so unequal to its own copy.
bool EffectParameter_Float::operator==(const EffectParameter_Float& other) const {
  return name == other.name && realEquals(value, other.value) && realEquals(min, other.min) &&
         realEquals(max, other.max);
}

EffectParameter_Integer EffectParameter_Integer::copyWith(const Changes& changes) const {
  return {changes.name.value_or(name), changes.value.value_or(value), changes.min.value_or(min),
          changes.max.value_or(max)};
}

EffectParameter_Boolean EffectParameter_Boolean::copyWith(const Changes& changes) const {
  return {changes.name.value_or(name), changes.value.value_or(value)};
}

// The factories return a plain variant struct, which the union's converting constructor wraps.
EffectParameter EffectParameter::color(QString name, EffectColor value) {
  return EffectParameter_Color{std::move(name), std::move(value)};
}

EffectParameter EffectParameter::palette(QString name, std::vector<EffectColor> colors) {
  return EffectParameter_Palette{std::move(name), std::move(colors)};
}

// The trailing underscore avoids the keyword; toString still prints "float".
EffectParameter EffectParameter::float_(QString name, double value, double min, double max) {
  return EffectParameter_Float{std::move(name), value, min, max};
}

EffectParameter EffectParameter::integer(QString name, std::int64_t value, std::int64_t min,
                                         std::int64_t max) {
  return EffectParameter_Integer{std::move(name), value, min, max};
}

EffectParameter EffectParameter::boolean(QString name, bool value) {
  return EffectParameter_Boolean{std::move(name), value};
}

// Works without a case per kind because every variant has a member called name. The explicit
// reference return type keeps the lambda from returning a copy, so the result refers into this
// parameter and lives no longer than it does.
const QString& EffectParameter::name() const {
  return std::visit([](const auto& variant) -> const QString& { return variant.name; }, variant());
}

// The held variant is read-only, so it is copied and the copy renamed. Moving from the captured
// name is fine because std::visit runs the lambda once.
EffectParameter EffectParameter::copyWithName(QString name) const {
  return std::visit(
      [&name](const auto& variant) -> EffectParameter {
        auto copy = variant;
        copy.name = std::move(name);
        return copy;
      },
      variant());
}

// as() yields a null pointer for any kind other than the one held, so exactly one branch applies.
QString EffectParameter::toString() const {
  if (const auto* color = as<EffectParameter_Color>()) {
    return QStringLiteral("EffectParameter.color(name: ") + color->name + QStringLiteral(", value: ") +
           color->value.toString() + QLatin1Char(')');
  }
  if (const auto* palette = as<EffectParameter_Palette>()) {
    return QStringLiteral("EffectParameter.palette(name: ") + palette->name + QStringLiteral(", colors: ") +
           colorsText(palette->colors) + QLatin1Char(')');
  }
  if (const auto* real = as<EffectParameter_Float>()) {
    return boundsText(QStringLiteral("float"), real->name, realText(real->value), realText(real->min),
                      realText(real->max));
  }
  if (const auto* integer = as<EffectParameter_Integer>()) {
    return boundsText(QStringLiteral("integer"), integer->name, QString::number(integer->value),
                      QString::number(integer->min), QString::number(integer->max));
  }
  // Not tested for null: the four other kinds have returned by now.
  const auto* boolean = as<EffectParameter_Boolean>();
  return QStringLiteral("EffectParameter.boolean(name: ") + boolean->name + QStringLiteral(", value: ") +
         boolText(boolean->value) + QLatin1Char(')');
}

QString toString(EffectParameterType type) {
  // Follows EffectParameterType, not the wire tag. Value 2 is "integer" here, while tag 2 is the
  // float variant, so the enum must not be cast to a tag or back.
  static constexpr std::array<const char*, kEffectParameterTypeCount> kNames = {"color", "palette", "integer",
                                                                                "float", "boolean"};
  return QStringLiteral("EffectParameterType.") + QLatin1String(kNames.at(static_cast<std::size_t>(type)));
}

// The tag goes in first, so parameters of different kinds with the same name and similar contents
// start from different input.
std::size_t qHash(const EffectParameter& parameter, std::size_t seed) {
  seed = qHashMulti(seed, parameter.tag(), parameter.name());
  if (const auto* color = parameter.as<EffectParameter_Color>()) {
    return qHash(color->value, seed);
  }
  if (const auto* palette = parameter.as<EffectParameter_Palette>()) {
    for (const EffectColor& color : palette->colors) {
      seed = qHash(color, seed);
    }
    return seed;
  }
  if (const auto* real = parameter.as<EffectParameter_Float>()) {
    // Runs from the inside out: value, then min, then max. realHash has to agree with the
    // realEquals used by operator==; 0.0 and -0.0, for instance, are numerically equal and must
    // hash alike.
    return realHash(real->max, realHash(real->min, realHash(real->value, seed)));
  }
  if (const auto* integer = parameter.as<EffectParameter_Integer>()) {
    return qHashMulti(seed, integer->value, integer->min, integer->max);
  }
  return qHash(parameter.as<EffectParameter_Boolean>()->value, seed);
}

// Each parameter becomes a tag plus the fields of the matching member of kind. The tag and the
// branch taken both derive from the held variant, which keeps them consistent.
wire_cst_list_effect_parameter* cst_encode_list_effect_parameter(
    LumenLibApiImplPlatform& platform, const std::vector<EffectParameter>& parameters) {
  return platform.encodeList(
      &LumenLibWire::cst_new_list_effect_parameter, parameters,
      [&platform](const EffectParameter& parameter, wire_cst_effect_parameter& wire) {
        // Field by field: the bytes the variant does not use are left as the allocator gave them.
        wire.tag = parameter.tag();
        // Encoded once for all kinds; only the place where the pointer is stored depends on the
        // branch.
        auto* name = platform.cst_encode_String(parameter.name());
        if (const auto* color = parameter.as<EffectParameter_Color>()) {
          wire.kind.Color.name = name;
          wire.kind.Color.value = cst_encode_box_autoadd_effect_color(platform, color->value);
        } else if (const auto* palette = parameter.as<EffectParameter_Palette>()) {
          wire.kind.Palette.name = name;
          wire.kind.Palette.colors = cst_encode_list_effect_color(platform, palette->colors);
        } else if (const auto* real = parameter.as<EffectParameter_Float>()) {
          wire.kind.Float.name = name;
          // Narrowing to 32 bits can change the number: 0.1 travels as about 0.100000001, so a
          // value read back may differ from the one sent.
          wire.kind.Float.value = LumenLibApiImplPlatform::cst_encode_f_32(real->value);
          wire.kind.Float.min = LumenLibApiImplPlatform::cst_encode_f_32(real->min);
          wire.kind.Float.max = LumenLibApiImplPlatform::cst_encode_f_32(real->max);
        } else if (const auto* integer = parameter.as<EffectParameter_Integer>()) {
          wire.kind.Integer.name = name;
          // Only the low 32 bits travel: 4294967297, which is 2^32 + 1, arrives as 1.
          wire.kind.Integer.value = LumenLibApiImplPlatform::cst_encode_i_32(integer->value);
          wire.kind.Integer.min = LumenLibApiImplPlatform::cst_encode_i_32(integer->min);
          wire.kind.Integer.max = LumenLibApiImplPlatform::cst_encode_i_32(integer->max);
        } else {
          wire.kind.Boolean.name = name;
          wire.kind.Boolean.value = parameter.as<EffectParameter_Boolean>()->value;
        }
      });
}

// Reverses the encoder from a positional list: the name is element 1 and the contents start at
// element 2. With tag 2, elements 2, 3 and 4 are value, min and max.
EffectParameter dco_decode_effect_parameter(const WireValue& raw) {
  const WireList& list = expectList(raw);
  const std::int64_t tag = unionTag(list);
  // Rejects unknown tags before anything else is read. Without this check a tag of 7 would reach
  // the default case below and be decoded as a boolean.
  if (tag < 0 || tag > 4) {
    failUnreachable();
  }
  QString name = dco_decode_String(elementAt(list, 1));
  switch (tag) {
    case 0:
      return EffectParameter::color(std::move(name), dco_decode_effect_color(elementAt(list, 2)));
    case 1:
      return EffectParameter::palette(std::move(name), dco_decode_list_effect_color(elementAt(list, 2)));
    case 2:
      return EffectParameter::float_(std::move(name), dco_decode_f_32(elementAt(list, 2)),
                                     dco_decode_f_32(elementAt(list, 3)),
                                     dco_decode_f_32(elementAt(list, 4)));
    // Reads through the 64-bit decoder to match the field type, although the encoder above sends
    // 32 bits.
    case 3:
      return EffectParameter::integer(std::move(name), dco_decode_i_64(elementAt(list, 2)),
                                      dco_decode_i_64(elementAt(list, 3)),
                                      dco_decode_i_64(elementAt(list, 4)));
    // Stands for tag 4 alone, given the range check above.
    default:
      return EffectParameter::boolean(std::move(name), dco_decode_bool(elementAt(list, 2)));
  }
}

// Keeps the engine's order, which operator== and qHash on a list of parameters depend on.
std::vector<EffectParameter> dco_decode_list_effect_parameter(const WireValue& raw) {
  return decodeList(raw, dco_decode_effect_parameter);
}

}  // namespace glowmere::engine
