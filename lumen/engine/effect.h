#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/effect_color.h"

// The engine's effect records: effects, their parameters, list entries and error reports.
namespace lumen {

struct ColorParameter {
  std::string name;
  EffectColor value;
  bool operator==(const ColorParameter&) const = default;
};

struct PaletteParameter {
  std::string name;
  std::vector<EffectColor> colors;
  bool operator==(const PaletteParameter&) const = default;
};

struct FloatParameter {
  std::string name;
  float value = 0;
  float min = 0;
  float max = 0;
  bool operator==(const FloatParameter&) const = default;
};

struct IntegerParameter {
  std::string name;
  std::int32_t value = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  bool operator==(const IntegerParameter&) const = default;
};

struct BooleanParameter {
  std::string name;
  bool value = false;
  bool operator==(const BooleanParameter&) const = default;
};

// Wire tags 0 to 4 in this order.
using EffectParameter =
    std::variant<ColorParameter, PaletteParameter, FloatParameter, IntegerParameter, BooleanParameter>;

const std::string& parameterName(const EffectParameter& parameter);

// Wire order.
enum class EffectRuntime : std::int32_t { wgsl, javascript };
inline constexpr std::int32_t kEffectRuntimeCount = 2;

struct Effect {
  std::string id;
  std::optional<std::string> embeddedFrom;
  std::string name;
  EffectRuntime runtime = EffectRuntime::wgsl;
  std::string source;
  std::vector<EffectParameter> parameters;
  bool operator==(const Effect&) const = default;
};

// The list entry of a stored effect: whether its source passed the check when it was last
// written, and when it was first and last written (microseconds since the epoch, UTC).
struct EffectItem {
  std::string id;
  std::string name;
  bool compiles = false;
  std::int64_t createdMicros = 0;
  std::int64_t modifiedMicros = 0;
  bool operator==(const EffectItem&) const = default;
};

// Reports about compiling and running an effect, tags 0 to 4 in this order.
enum class EffectErrorKind : std::int32_t {
  compileError,
  runtimeError,
  internalError,
  runtimeExceeded,
  effectParked
};

struct EffectError {
  EffectErrorKind kind = EffectErrorKind::compileError;
  std::string effectId;
  std::string message;                    // compileError, runtimeError, internalError
  std::vector<std::int32_t> lineNumbers;  // compileError, runtimeError
  bool operator==(const EffectError&) const = default;
};

}  // namespace lumen
