// The exports of the transform module. None declares an engine error: a failure answers as a panic.
#include "effect_export_support.h"
#include "engine/transform.h"
#include "transform_wire.h"
#include "wire_checks.h"

namespace {

using lumen::FailureReply;
using lumen::Message;

// Called in the lambda captures below, so the wire structure is read on the calling thread before
// the operation starts. The operation itself works on the resulting Argument and never sees the
// raw pointer.
lumen::Argument<lumen::CurveParameters> readParameters(wire_cst_curve_parameters* parameters) {
  return lumen::readArgument(parameters, lumen::curveParametersFromWire);
}

}  // namespace

extern "C" LUMEN_EXPORT lumen_cobject* qxbgen_glowmere_wire__qxroot__api__transform__curve_from_parameters(
    wire_cst_curve_parameters* parameters) {
  return lumen::answerSync(__func__, FailureReply::kPanic, [parameters = readParameters(parameters)] {
    return lumen::curveReply(lumen::Transform::curveFromParameters(parameters.get()));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__transform__curve_interpolate(
    int64_t port, wire_cst_curve* curve, double start, double end, uint32_t sample_count) {
  // The captured `curve` is the converted argument and hides the raw pointer of the same name, so
  // the job cannot reach the wire structure by mistake. The range and the sample count are copied
  // and passed on unchecked.
  lumen::answerAsync(
      __func__, port, FailureReply::kPanic,
      [curve = lumen::readArgument(curve, lumen::curveFromWire), start, end, sample_count] {
        return lumen::samplesReply(lumen::Transform::interpolate(curve.get(), start, end, sample_count));
      });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__transform__curve_parameters_curve_type(
    wire_cst_curve_parameters* parameters) {
  return lumen::answerSync(__func__, FailureReply::kPanic, [parameters = readParameters(parameters)] {
    // The curve type leaves as its enum position, so reordering the enumerators changes what the
    // application receives.
    return Message::integer(static_cast<std::int64_t>(lumen::Transform::curveType(parameters.get())));
  });
}

extern "C" LUMEN_EXPORT lumen_cobject*
qxbgen_glowmere_wire__qxroot__api__transform__curve_parameters_from_type(int32_t type) {
  return lumen::answerSync(__func__, FailureReply::kPanic, [type] {
    constexpr auto kCurveTypeCount = static_cast<std::int32_t>(lumen::CurveType::custom) + 1;
    // The count is derived from `custom`, which must therefore stay the last enumerator: a type
    // added after it would be refused as unknown. The check runs inside the lambda, so a number
    // out of range fails within the operation and is answered as a panic.
    return lumen::curveParametersReply(lumen::Transform::parametersFromType(
        lumen::wire::position<lumen::CurveType>(type, kCurveTypeCount, "curve type")));
  });
}

extern "C" LUMEN_EXPORT void qxbgen_glowmere_wire__qxroot__api__transform__layer_transform_create(
    int64_t port, wire_cst_curve_parameters* parameters) {
  // Asynchronous, yet the parameters are already converted when the job is handed over; the job
  // only creates the transform and builds its reply.
  lumen::answerAsync(__func__, port, FailureReply::kPanic, [parameters = readParameters(parameters)] {
    return lumen::layerTransformReply(lumen::Transform::createLayerTransform(parameters.get()));
  });
}
