#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <vector>

#include "lumen_wire.h"
#include "src/lumen/api/transform.h"
#include "src/lumen/lumen_lib_api_impl.h"

// The operations of the engine module `transform` and the C forms of its records. The public
// wrappers are members of the records (Curve::fromParameters, Curve::interpolate, ...).
namespace glowmere::engine {

Curve qxrootApiTransformCurveFromParameters(LumenLibApiImpl& api, const CurveParameters& parameters);
QCoro::Task<std::vector<Sample>> qxrootApiTransformCurveInterpolate(LumenLibApiImpl& api, const Curve& curve,
                                                                    double start, double end,
                                                                    std::uint32_t sample_count);
CurveType qxrootApiTransformCurveParametersCurveType(LumenLibApiImpl& api, const CurveParameters& parameters);
CurveParameters qxrootApiTransformCurveParametersFromType(LumenLibApiImpl& api, CurveType type);
QCoro::Task<LayerTransform> qxrootApiTransformLayerTransformCreate(LumenLibApiImpl& api,
                                                                   const CurveParameters& curve_parameters);

void cst_api_fill_to_wire_curve(LumenLibApiImplPlatform& platform, const Curve& curve, wire_cst_curve& wire);
void cst_api_fill_to_wire_curve_parameters(const CurveParameters& parameters,
                                           wire_cst_curve_parameters& wire);
void cst_api_fill_to_wire_layer_transform(LumenLibApiImplPlatform& platform, const LayerTransform& transform,
                                          wire_cst_layer_transform& wire);
wire_cst_curve* cst_encode_box_autoadd_curve(LumenLibApiImplPlatform& platform, const Curve& curve);
wire_cst_curve_parameters* cst_encode_box_autoadd_curve_parameters(LumenLibApiImplPlatform& platform,
                                                                   const CurveParameters& parameters);
wire_cst_list_layer_transform* cst_encode_list_layer_transform(LumenLibApiImplPlatform& platform,
                                                               const std::vector<LayerTransform>& transforms);

}  // namespace glowmere::engine
