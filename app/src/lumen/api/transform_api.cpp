#include "src/lumen/api/transform_api.h"

#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"

namespace glowmere::engine {

namespace {

constexpr const char* kPrefix = "wire__qxroot__api__transform__";

std::string entry(const char* name) {
  return std::string(kPrefix) + name;
}

void fillInterpolation(const Interpolation& interpolation, wire_cst_interpolation* wire) {
  wire->tag = static_cast<std::int32_t>(interpolation.kind());
  switch (interpolation.kind()) {
    case Interpolation::Kind::step:
      wire->kind.Step.field0 = interpolation.field0();
      break;
    case Interpolation::Kind::bezier:
      wire->kind.Bezier.field0 = interpolation.field0();
      break;
    case Interpolation::Kind::strokeBezier:
      wire->kind.StrokeBezier.field0 = interpolation.field0();
      wire->kind.StrokeBezier.field1 = interpolation.field1();
      break;
    case Interpolation::Kind::linear:
    case Interpolation::Kind::cosine:
    case Interpolation::Kind::catmullRom:
      break;
  }
}

void fillBinding(const Binding& binding, wire_cst_binding* wire) {
  wire->tag = static_cast<std::int32_t>(binding.kind());
  if (binding.field0()) {
    // Every option-carrying variant keeps its option at the same offset 4.
    wire->kind.EqHigh.field0 = static_cast<std::int32_t>(*binding.field0());
  }
}

}  // namespace

void cst_api_fill_to_wire_curve(LumenLibApiImplPlatform& platform, const Curve& curve, wire_cst_curve& wire) {
  wire.field0 = platform.encodeList<wire_cst_list_key>(
      "cst_new_list_key", curve.field0(), [](const Key& key, wire_cst_key& slot) {
        slot.t = key.t;
        slot.value = key.value;
        fillInterpolation(key.interpolation, &slot.interpolation);
      });
}

void cst_api_fill_to_wire_curve_parameters(const CurveParameters& parameters,
                                           wire_cst_curve_parameters& wire) {
  wire.tag = static_cast<std::int32_t>(parameters.kind());
  const std::vector<double>& values = parameters.values();
  switch (parameters.kind()) {
    case CurveParameters::Kind::custom:
      break;
    case CurveParameters::Kind::lowPass:
      wire.kind.LowPass = {values[0], values[1], values[2], values[3]};
      break;
    case CurveParameters::Kind::highPass:
      wire.kind.HighPass = {values[0], values[1], values[2], values[3]};
      break;
    case CurveParameters::Kind::bandPass:
      wire.kind.BandPass = {values[0], values[1], values[2], values[3], values[4], values[5]};
      break;
  }
}

void cst_api_fill_to_wire_layer_transform(LumenLibApiImplPlatform& platform, const LayerTransform& transform,
                                          wire_cst_layer_transform& wire) {
  cst_api_fill_to_wire_curve(platform, transform.curve(), wire.curve);
  cst_api_fill_to_wire_curve_parameters(transform.curveParameters(), wire.curve_parameters);
  fillBinding(transform.binding(), &wire.binding);
  wire.target = LumenLibApiImplPlatform::cst_encode_enum(transform.target());
}

wire_cst_curve* cst_encode_box_autoadd_curve(LumenLibApiImplPlatform& platform, const Curve& curve) {
  return platform.encodeBox<wire_cst_curve>("cst_new_box_autoadd_curve", curve,
                                            [&platform](const Curve& value, wire_cst_curve& box) {
                                              cst_api_fill_to_wire_curve(platform, value, box);
                                            });
}

wire_cst_curve_parameters* cst_encode_box_autoadd_curve_parameters(LumenLibApiImplPlatform& platform,
                                                                   const CurveParameters& parameters) {
  return platform.encodeBox<wire_cst_curve_parameters>("cst_new_box_autoadd_curve_parameters", parameters,
                                                       cst_api_fill_to_wire_curve_parameters);
}

wire_cst_list_layer_transform* cst_encode_list_layer_transform(
    LumenLibApiImplPlatform& platform, const std::vector<LayerTransform>& transforms) {
  return platform.encodeList<wire_cst_list_layer_transform>(
      "cst_new_list_layer_transform", transforms,
      [&platform](const LayerTransform& transform, wire_cst_layer_transform& slot) {
        cst_api_fill_to_wire_layer_transform(platform, transform, slot);
      });
}

Curve qxrootApiTransformCurveFromParameters(LumenLibApiImpl& api, const CurveParameters& parameters) {
  return api.handler().executeSync(
      SyncCall<Curve>{[&api, &parameters] {
                        return api.wire().call<lumen_cobject*(wire_cst_curve_parameters*)>(
                            entry("curve_from_parameters"),
                            cst_encode_box_autoadd_curve_parameters(api.platform(), parameters));
                      },
                      {dco_decode_curve, {}}});
}

QCoro::Task<std::vector<Sample>> qxrootApiTransformCurveInterpolate(LumenLibApiImpl& api, const Curve& curve,
                                                                    double start, double end,
                                                                    std::uint32_t sample_count) {
  return api.handler().executeNormal(NormalCall<std::vector<Sample>>{
      [&api, &curve, start, end, sample_count](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_curve*, double, double, std::uint32_t)>(
            entry("curve_interpolate"), port, cst_encode_box_autoadd_curve(api.platform(), curve), start, end,
            sample_count);
      },
      {dco_decode_list_sample, {}}});
}

CurveType qxrootApiTransformCurveParametersCurveType(LumenLibApiImpl& api,
                                                     const CurveParameters& parameters) {
  return api.handler().executeSync(
      SyncCall<CurveType>{[&api, &parameters] {
                            return api.wire().call<lumen_cobject*(wire_cst_curve_parameters*)>(
                                entry("curve_parameters_curve_type"),
                                cst_encode_box_autoadd_curve_parameters(api.platform(), parameters));
                          },
                          {dco_decode_curve_type, {}}});
}

CurveParameters qxrootApiTransformCurveParametersFromType(LumenLibApiImpl& api, CurveType type) {
  return api.handler().executeSync(
      SyncCall<CurveParameters>{[&api, type] {
                                  return api.wire().call<lumen_cobject*(std::int32_t)>(
                                      entry("curve_parameters_from_type"), static_cast<std::int32_t>(type));
                                },
                                {dco_decode_curve_parameters, {}}});
}

QCoro::Task<LayerTransform> qxrootApiTransformLayerTransformCreate(LumenLibApiImpl& api,
                                                                   const CurveParameters& curve_parameters) {
  return api.handler().executeNormal(NormalCall<LayerTransform>{
      [&api, &curve_parameters](std::int64_t port) {
        api.wire().call<void(std::int64_t, wire_cst_curve_parameters*)>(
            entry("layer_transform_create"), port,
            cst_encode_box_autoadd_curve_parameters(api.platform(), curve_parameters));
      },
      {dco_decode_layer_transform, {}}});
}

Curve Curve::fromParameters(const CurveParameters& parameters) {
  return qxrootApiTransformCurveFromParameters(LumenLib::instance().api(), parameters);
}

QCoro::Task<std::vector<Sample>> Curve::interpolate(double start, double end,
                                                    std::uint32_t sampleCount) const {
  return qxrootApiTransformCurveInterpolate(LumenLib::instance().api(), *this, start, end, sampleCount);
}

CurveType CurveParameters::curveType() const {
  return qxrootApiTransformCurveParametersCurveType(LumenLib::instance().api(), *this);
}

CurveParameters CurveParameters::fromType(CurveType type) {
  return qxrootApiTransformCurveParametersFromType(LumenLib::instance().api(), type);
}

QCoro::Task<LayerTransform> LayerTransform::create(const CurveParameters& curveParameters) {
  return qxrootApiTransformLayerTransformCreate(LumenLib::instance().api(), curveParameters);
}

}  // namespace glowmere::engine
