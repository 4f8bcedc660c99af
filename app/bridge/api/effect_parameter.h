#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "bridge/api/effect_color.h"
#include "bridge/api/record_helpers.h"
#include "bridge/engine_union.h"
#include "bridge/wire_value.h"

// The typed inputs of an effect's script. They travel only inside an Effect.
namespace glowmere::engine {

struct EffectParameter_Color {
  struct Changes {
    std::optional<QString> name{};
    std::optional<EffectColor> value{};
  };
  QString name;
  EffectColor value;

  EffectParameter_Color copyWith(const Changes& changes) const;
  bool operator==(const EffectParameter_Color&) const = default;
};

struct EffectParameter_Palette {
  struct Changes {
    std::optional<QString> name{};
    std::optional<std::vector<EffectColor>> colors{};
  };
  QString name;
  std::vector<EffectColor> colors;

  EffectParameter_Palette copyWith(const Changes& changes) const;
  bool operator==(const EffectParameter_Palette&) const = default;
};

// Reals are 64-bit here and cross the bridge as the nearest 32-bit real.
struct EffectParameter_Float {
  struct Changes {
    std::optional<QString> name{};
    std::optional<double> value{};
    std::optional<double> min{};
    std::optional<double> max{};
  };
  QString name;
  double value = 0;
  double min = 0;
  double max = 0;

  EffectParameter_Float copyWith(const Changes& changes) const;
  // Numerically equal, or of identical bits (a NaN equals a NaN of the same bits).
  bool operator==(const EffectParameter_Float& other) const;
};

// Integers are 64-bit here; their low 32 bits cross the bridge.
struct EffectParameter_Integer {
  struct Changes {
    std::optional<QString> name{};
    std::optional<std::int64_t> value{};
    std::optional<std::int64_t> min{};
    std::optional<std::int64_t> max{};
  };
  QString name;
  std::int64_t value = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;

  EffectParameter_Integer copyWith(const Changes& changes) const;
  bool operator==(const EffectParameter_Integer&) const = default;
};

struct EffectParameter_Boolean {
  struct Changes {
    std::optional<QString> name{};
    std::optional<bool> value{};
  };
  QString name;
  bool value = false;

  EffectParameter_Boolean copyWith(const Changes& changes) const;
  bool operator==(const EffectParameter_Boolean&) const = default;
};

// One parameter; the variant's position is its wire tag: color, palette, float, integer, boolean.
// The held variant is read-only: a change builds a new parameter.
class EffectParameter
    : public EngineUnion<EffectParameter_Color, EffectParameter_Palette, EffectParameter_Float,
                         EffectParameter_Integer, EffectParameter_Boolean> {
 public:
  // Any variant converts into the union.
  template <typename V>
  requires VariantOf<V, Variant> EffectParameter(V variant)  // NOLINT(google-explicit-constructor)
      : EngineUnion(std::move(variant)) {}

  static EffectParameter color(QString name, EffectColor value);
  static EffectParameter palette(QString name, std::vector<EffectColor> colors);
  static EffectParameter float_(QString name, double value, double min, double max);
  static EffectParameter integer(QString name, std::int64_t value, std::int64_t min, std::int64_t max);
  static EffectParameter boolean(QString name, bool value);

  std::int32_t tag() const { return static_cast<std::int32_t>(variant().index()); }

  // The name every variant carries first, and a copy under another name, whatever the variant.
  const QString& name() const;
  EffectParameter copyWithName(QString name) const;

  QString toString() const;
  bool operator==(const EffectParameter&) const = default;
};

// The kinds of parameter a user can add, in the order the add dialog offers them. Not the union's
// tag order: float comes after integer here.
enum class EffectParameterType : std::int32_t { color, palette, integer, float_, boolean };
inline constexpr std::size_t kEffectParameterTypeCount = 5;

QString toString(EffectParameterType type);

std::size_t qHash(const EffectParameter& parameter, std::size_t seed = 0);

// A new parameter list of the parameters' count, filled in order.
wire_cst_list_effect_parameter* cst_encode_list_effect_parameter(
    LumenLibApiImplPlatform& platform, const std::vector<EffectParameter>& parameters);

EffectParameter dco_decode_effect_parameter(const WireValue& raw);
std::vector<EffectParameter> dco_decode_list_effect_parameter(const WireValue& raw);

}  // namespace glowmere::engine
