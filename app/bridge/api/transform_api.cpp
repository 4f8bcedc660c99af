/*
 * Carries out two curve operations by calling the engine: sampling a curve asynchronously and
 * fetching a curve type's default parameters synchronously. Both hand a shared call helper a
 * closure that encodes the arguments, with a decoder for the reply and an empty error decoder,
 * since neither operation declares an engine error.
 */
#include "bridge/api/transform_api.h"

#include "bridge/api/operation_calls.h"
#include "bridge/dco_decode.h"

namespace glowmere::engine {

QCoro::Task<std::vector<Sample>> LumenLibApiImpl::qxrootApiTransformCurveInterpolate(
    const Curve& curve, double start, double end, std::uint32_t sampleCount) {
  return callAsync<std::vector<Sample>>(*this,
                                        [this, &curve, start, end, sampleCount](std::int64_t port) {
                                          wire().wire__qxroot__api__transform__curve_interpolate(
                                              port, cst_encode_box_autoadd_curve(platform(), curve), start,
                                              end, sampleCount);
                                        },
                                        {dco_decode_list_sample, {}});
}

CurveParameters LumenLibApiImpl::qxrootApiTransformCurveParametersFromType(CurveType type) {
  return callSync<CurveParameters>(*this,
                                   [this, type] {
                                     // The reply is the wire function's return value, so no port
                                     // is passed. CurveType::lowPass is at position 0 while
                                     // lowPass parameters have tag 1, so the two numbers must not
                                     // be interchanged.
                                     return wire().wire__qxroot__api__transform__curve_parameters_from_type(
                                         LumenLibApiImplPlatform::cst_encode_enum(type));
                                   },
                                   {dco_decode_curve_parameters, {}});
}

}  // namespace glowmere::engine
