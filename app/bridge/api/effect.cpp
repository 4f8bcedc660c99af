/*
 * Gives effects, their list entries and effect errors their text, hash and wire forms. Replies
 * arrive as WireValue lists, which the dco_decode functions read by position. Arguments go the
 * other way: a box encoder passes encodeBox a cst_new function and a callback that fills the wire
 * struct field by field. Positions, enum values and union tags are an agreement with the engine,
 * so reordering enumerators or variant alternatives changes what crosses the bridge. The qHash
 * overloads cover the same fields as the comparisons.
 */
#include "bridge/api/effect.h"

#include <QHashFunctions>

#include "bridge/api/engine_operations.h"
#include "bridge/api/record_helpers.h"
#include "bridge/dco_decode.h"
#include "bridge/lumen_lib.h"

namespace glowmere::engine {

// Qt's own overloads beside the records' ones.
using ::qHash;

namespace {

QString linesText(const std::vector<std::int32_t>& lines) {
  return listText(lines, [](std::int32_t line) { return QString::number(line); });
}

// Tests the alternatives one by one and treats whatever is left as EffectError_EffectParked. A
// sixth alternative without its own branch would reach the final std::get and throw
// std::bad_variant_access.
QString errorText(const EffectError::Variant& variant) {
  if (const auto* compile = std::get_if<EffectError_CompileError>(&variant)) {
    return QStringLiteral("EffectError.compileError(effectId: ") + compile->effectId +
           QStringLiteral(", message: ") + compile->message + QStringLiteral(", lineNumbers: ") +
           linesText(compile->lineNumbers) + QLatin1Char(')');
  }
  if (const auto* runtime = std::get_if<EffectError_RuntimeError>(&variant)) {
    return QStringLiteral("EffectError.runtimeError(effectId: ") + runtime->effectId +
           QStringLiteral(", message: ") + runtime->message + QStringLiteral(", lineNumbers: ") +
           linesText(runtime->lineNumbers) + QLatin1Char(')');
  }
  if (const auto* internal = std::get_if<EffectError_InternalError>(&variant)) {
    return QStringLiteral("EffectError.internalError(effectId: ") + internal->effectId +
           QStringLiteral(", message: ") + internal->message + QLatin1Char(')');
  }
  if (const auto* exceeded = std::get_if<EffectError_RuntimeExceeded>(&variant)) {
    return QStringLiteral("EffectError.runtimeExceeded(effectId: ") + exceeded->effectId + QLatin1Char(')');
  }
  return QStringLiteral("EffectError.effectParked(effectId: ") +
         std::get<EffectError_EffectParked>(variant).effectId + QLatin1Char(')');
}

UtcTime decodeUtcTime(const WireValue& raw) {
  return UtcTime(std::chrono::microseconds(dco_decode_i_64(raw)));
}

}  // namespace

// Whatever is not wgsl is written as javascript, so a third language needs its own case here as
// well as a higher kEffectRuntimeCount.
QString toString(EffectRuntime runtime) {
  return runtime == EffectRuntime::wgsl ? QStringLiteral("EffectRuntime.wgsl")
                                        : QStringLiteral("EffectRuntime.javascript");
}

Effect::Effect(QString id, std::optional<QString> embeddedFrom, QString name, EffectRuntime runtime,
               QString source, std::vector<EffectParameter> parameters)
    : id_(std::move(id)),
      embeddedFrom_(std::move(embeddedFrom)),
      name_(std::move(name)),
      runtime_(runtime),
      source_(std::move(source)),
      parameters_(std::move(parameters)) {}

// An unset change keeps the present value. embeddedFrom is doubly optional because it can also be
// cleared: an empty outer optional keeps it, while an outer one holding an empty inner optional
// removes it. Assigning std::nullopt directly empties the outer one and so keeps the value.
Effect Effect::copyWith(const Changes& changes) const {
  return Effect(changes.id.value_or(id_), changes.embeddedFrom.value_or(embeddedFrom_),
                changes.name.value_or(name_), changes.runtime.value_or(runtime_),
                changes.source.value_or(source_), changes.parameters.value_or(parameters_));
}

// The text cannot be parsed back, as values are neither quoted nor escaped. The runtime needs the
// qualified engine::toString because this member hides the free function of that name.
QString Effect::toString() const {
  return QStringLiteral("Effect(id: ") + id_ + QStringLiteral(", embeddedFrom: ") +
         embeddedFrom_.value_or(QStringLiteral("null")) + QStringLiteral(", name: ") + name_ +
         QStringLiteral(", runtime: ") + engine::toString(runtime_) + QStringLiteral(", source: ") + source_ +
         QStringLiteral(", parameters: ") +
         listText(parameters_, [](const EffectParameter& parameter) { return parameter.toString(); }) +
         QLatin1Char(')');
}

// The base class is initialised before variant_, so errorText still reads the whole variant before
// it is moved from. The message is built once here and toString returns it.
EffectError::EffectError(Variant variant)
    : EngineErrorType(errorText(variant)), variant_(std::move(variant)) {}

// Every alternative has an effectId, which the visitor relies on. The explicit reference return
// type avoids a copy; the result points into variant_ and must not outlive this error.
const QString& EffectError::effectId() const {
  return std::visit([](const auto& error) -> const QString& { return error.effectId; }, variant_);
}

std::size_t qHash(const Effect& effect, std::size_t seed) {
  // has_value is mixed in beside the text so that an absent embeddedFrom and an empty one give the
  // hash different input.
  seed = qHashMulti(seed, QLatin1String("Effect"), effect.id(), effect.embeddedFrom().has_value(),
                    effect.embeddedFrom().value_or(QString()), effect.name(),
                    static_cast<std::int32_t>(effect.runtime()), effect.source());
  for (const EffectParameter& parameter : effect.parameters()) {
    seed = qHash(parameter, seed);
  }
  return seed;
}

std::size_t qHash(const EffectItem& item, std::size_t seed) {
  return qHashMulti(seed, item.id, item.name, item.flag, microsOf(item.firstTime), microsOf(item.secondTime));
}

std::size_t qHash(const EffectError& error, std::size_t seed) {
  // Compile and runtime errors have the same fields, so the tag is what separates two with equal
  // content.
  seed = qHashMulti(seed, error.tag(), error.effectId());
  return std::visit(
      [seed](const auto& variant) {
        std::size_t hash = seed;
        // The requires checks pick the fields at compile time: an internal error adds only its
        // message, an exceeded or parked one nothing beyond tag and id.
        if constexpr (requires { variant.message; }) {
          hash = qHash(variant.message, hash);
        }
        if constexpr (requires { variant.lineNumbers; }) {
          for (std::int32_t line : variant.lineNumbers) {
            hash = qHash(line, hash);
          }
        }
        return hash;
      },
      error.variant());
}

EffectRuntime dco_decode_effect_runtime(const WireValue& raw) {
  return decodeEnum<EffectRuntime>(raw, kEffectRuntimeCount);
}

Effect dco_decode_effect(const WireValue& raw) {
  // The constructor takes its arguments in wire order, from id at 0 to parameters at 5. Id, name
  // and source are all strings, so swapping their indices would still compile.
  const WireList& fields = expectRecord(raw, 6);
  return Effect(dco_decode_String(fields[0]), dco_decode_opt_String(fields[1]), dco_decode_String(fields[2]),
                dco_decode_effect_runtime(fields[3]), dco_decode_String(fields[4]),
                dco_decode_list_effect_parameter(fields[5]));
}

EffectItem dco_decode_effect_item(const WireValue& raw) {
  const WireList& fields = expectRecord(raw, 5);
  return EffectItem{dco_decode_String(fields[0]), dco_decode_String(fields[1]), dco_decode_bool(fields[2]),
                    decodeUtcTime(fields[3]), decodeUtcTime(fields[4])};
}

std::vector<EffectItem> dco_decode_list_effect_item(const WireValue& raw) {
  return decodeList(raw, dco_decode_effect_item);
}

EffectError dco_decode_effect_error(const WireValue& raw) {
  const WireList& list = expectList(raw);
  const std::int64_t tag = unionTag(list);
  // Sends a tag outside 0 to 4 to failUnreachable before the id is decoded, and leaves 4 as the
  // one value that reaches the default case.
  if (tag < 0 || tag > 4) {
    failUnreachable();
  }
  QString effectId = dco_decode_String(elementAt(list, 1));
  switch (tag) {
    case 0:
      return EffectError_CompileError{std::move(effectId), dco_decode_String(elementAt(list, 2)),
                                      dco_decode_list_prim_i_32_strict(elementAt(list, 3))};
    case 1:
      return EffectError_RuntimeError{std::move(effectId), dco_decode_String(elementAt(list, 2)),
                                      dco_decode_list_prim_i_32_strict(elementAt(list, 3))};
    case 2:
      return EffectError_InternalError{std::move(effectId), dco_decode_String(elementAt(list, 2))};
    case 3:
      return EffectError_RuntimeExceeded{std::move(effectId)};
    default:
      return EffectError_EffectParked{std::move(effectId)};
  }
}

std::pair<std::int64_t, std::int64_t> dco_decode_record_i_64_i_64(const WireValue& raw) {
  const WireList& pair = expectPair(raw);
  return {dco_decode_i_64(pair[0]), dco_decode_i_64(pair[1])};
}

void cst_api_fill_to_wire_effect(LumenLibApiImplPlatform& platform, const Effect& effect,
                                 wire_cst_effect& wire) {
  wire.id = platform.cst_encode_String(effect.id());
  wire.embedded_from = platform.cst_encode_opt_String(effect.embeddedFrom());
  wire.name = platform.cst_encode_String(effect.name());
  wire.runtime = LumenLibApiImplPlatform::cst_encode_enum(effect.runtime());
  wire.source = platform.cst_encode_String(effect.source());
  wire.parameters = cst_encode_list_effect_parameter(platform, effect.parameters());
}

wire_cst_effect* cst_encode_box_autoadd_effect(LumenLibApiImplPlatform& platform, const Effect& effect) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect, effect,
                            [&platform](const Effect& value, wire_cst_effect& box) {
                              cst_api_fill_to_wire_effect(platform, value, box);
                            });
}

wire_cst_effect_item* cst_encode_box_autoadd_effect_item(LumenLibApiImplPlatform& platform,
                                                         const EffectItem& item) {
  return platform.encodeBox(&LumenLibWire::cst_new_box_autoadd_effect_item, item,
                            [&platform](const EffectItem& value, wire_cst_effect_item& box) {
                              box.id = platform.cst_encode_String(value.id);
                              box.name = platform.cst_encode_String(value.name);
                              box.flag = value.flag;
                              box.first_time = microsOf(value.firstTime);
                              box.second_time = microsOf(value.secondTime);
                            });
}

// Expands the operation list with the wrapper macro. effect_api.h expands the same list with
// GLOWMERE_ENGINE_PURE_VIRTUAL, so a changed row alters both.
GLOWMERE_EFFECT_OPERATIONS(GLOWMERE_ENGINE_WRAPPER)

}  // namespace glowmere::engine
