#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/api/effect_parameter.h"
#include "bridge/bridge_errors.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/lumen_stream.h"
#include "bridge/wire_value.h"
#include "lumen_wire.h"

// The records of the engine's effects module: effects, their list entries and the engine's
// reports about compiling and running them.
namespace glowmere::engine {

// The script language; the position is the wire value.
enum class EffectRuntime : std::int32_t { wgsl, javascript };
inline constexpr std::size_t kEffectRuntimeCount = 2;

QString toString(EffectRuntime runtime);

// Microseconds since 1970-01-01 00:00:00 UTC: the engine's time stamps, kept to the microsecond
// so an item goes back to the engine exactly as it came.
using UtcTime = std::chrono::sys_time<std::chrono::microseconds>;

// Microseconds since the epoch: how records carry a time on the wire and into their hash.
inline std::int64_t microsOf(UtcTime time) {
  return time.time_since_epoch().count();
}

// The list entry of a stored effect. The application reads only id and name and carries the rest.
struct EffectItem {
  QString id;
  QString name;
  bool flag = false;
  UtcTime firstTime;
  UtcTime secondTime;

  bool operator==(const EffectItem&) const = default;

  QCoro::Task<QString> toJson() const;
};

// An effect: a script with typed parameters. `embeddedFrom` is set on the copy a layer holds.
class Effect {
 public:
  struct Changes {
    std::optional<QString> id{};
    std::optional<std::optional<QString>> embeddedFrom{};
    std::optional<QString> name{};
    std::optional<EffectRuntime> runtime{};
    std::optional<QString> source{};
    std::optional<std::vector<EffectParameter>> parameters{};
  };

  Effect(QString id, std::optional<QString> embeddedFrom, QString name, EffectRuntime runtime, QString source,
         std::vector<EffectParameter> parameters);

  const QString& id() const { return id_; }
  const std::optional<QString>& embeddedFrom() const { return embeddedFrom_; }
  const QString& name() const { return name_; }
  EffectRuntime runtime() const { return runtime_; }
  const QString& source() const { return source_; }
  const std::vector<EffectParameter>& parameters() const { return parameters_; }

  Effect copyWith(const Changes& changes) const;
  QString toString() const;
  bool operator==(const Effect&) const = default;

  // A new, unstored effect with a fresh id and the engine's defaults; synchronous.
  static Effect create();
  // An item for every stored effect.
  static QCoro::Task<std::vector<EffectItem>> list();
  static QCoro::Task<Effect> read(const QString& id);
  static QCoro::Task<void> deleteById(const QString& id);
  // The effect held by an exported effect file.
  static QCoro::Task<Effect> readFromFile(const QString& fileName);

  // Stores this effect under its id, replacing a stored one with that id.
  QCoro::Task<void> write() const;
  // Writes this effect as an exported effect file under the full file name.
  QCoro::Task<void> writeToFile(const QString& fileName) const;
  QCoro::Task<QString> toJson() const;
  // An embedded copy of this library effect, for a layer to hold.
  QCoro::Task<Effect> embed() const;
  // The data the script receives, for this effect with this scheme; synchronous.
  QString getDataDocumentation(const EffectColorScheme& scheme) const;
  // Brings the embedded copies of this library effect up to date; the engine's two counts.
  QCoro::Task<std::pair<std::int64_t, std::int64_t>> updateEmbeddedInstances() const;

 private:
  QString id_;
  std::optional<QString> embeddedFrom_;
  QString name_;
  EffectRuntime runtime_;
  QString source_;
  std::vector<EffectParameter> parameters_;
};

struct EffectError_CompileError {
  QString effectId;
  QString message;
  std::vector<std::int32_t> lineNumbers;
  bool operator==(const EffectError_CompileError&) const = default;
};

struct EffectError_RuntimeError {
  QString effectId;
  QString message;
  std::vector<std::int32_t> lineNumbers;
  bool operator==(const EffectError_RuntimeError&) const = default;
};

struct EffectError_InternalError {
  QString effectId;
  QString message;
  bool operator==(const EffectError_InternalError&) const = default;
};

struct EffectError_RuntimeExceeded {
  QString effectId;
  bool operator==(const EffectError_RuntimeExceeded&) const = default;
};

struct EffectError_EffectParked {
  QString effectId;
  bool operator==(const EffectError_EffectParked&) const = default;
};

// The engine's report about an effect: an item of the effect-error stream, and an error an
// operation can fail with (its message is its text form).
class EffectError : public EngineErrorType {
 public:
  using Variant = std::variant<EffectError_CompileError, EffectError_RuntimeError, EffectError_InternalError,
                               EffectError_RuntimeExceeded, EffectError_EffectParked>;

  template <typename V>
  requires VariantOf<V, Variant> EffectError(V variant)  // NOLINT(google-explicit-constructor)
      : EffectError(Variant(std::move(variant))) {}
  explicit EffectError(Variant variant);

  std::int32_t tag() const { return static_cast<std::int32_t>(variant_.index()); }
  const Variant& variant() const { return variant_; }
  template <typename V>
  const V* as() const {
    return std::get_if<V>(&variant_);
  }
  const QString& effectId() const;

  QString toString() const override { return message(); }
  bool operator==(const EffectError& other) const { return variant_ == other.variant_; }

 private:
  Variant variant_;
};

std::size_t qHash(const Effect& effect, std::size_t seed = 0);
std::size_t qHash(const EffectItem& item, std::size_t seed = 0);
std::size_t qHash(const EffectError& error, std::size_t seed = 0);

EffectRuntime dco_decode_effect_runtime(const WireValue& raw);
Effect dco_decode_effect(const WireValue& raw);
EffectItem dco_decode_effect_item(const WireValue& raw);
std::vector<EffectItem> dco_decode_list_effect_item(const WireValue& raw);
EffectError dco_decode_effect_error(const WireValue& raw);
// The two counts of updateEmbeddedInstances.
std::pair<std::int64_t, std::int64_t> dco_decode_record_i_64_i_64(const WireValue& raw);

void cst_api_fill_to_wire_effect(LumenLibApiImplPlatform& platform, const Effect& effect,
                                 wire_cst_effect& wire);
wire_cst_effect* cst_encode_box_autoadd_effect(LumenLibApiImplPlatform& platform, const Effect& effect);
wire_cst_effect_item* cst_encode_box_autoadd_effect_item(LumenLibApiImplPlatform& platform,
                                                         const EffectItem& item);

// The engine's reports about compiling and running effects, from now until cancelled.
LumenStream<EffectError> createEffectErrorStream();

}  // namespace glowmere::engine
