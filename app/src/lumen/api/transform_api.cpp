/*
 * Carries curve and layer-transform requests from the C++ records to the engine library and brings
 * the decoded replies back. The public wrappers near the end fetch the operation object from
 * LumenLib and forward to the operation functions, which pair an engine call with a reply decoder
 * and give both to the call handler. Inside that call the encoders copy the records into tagged
 * wire structs, nested from key to curve to layer transform. Synchronous operations get their
 * reply as the call's return value; the others pass a port number and return a task. LumenLib must
 * be initialised before a wrapper is used.
 */
#include "src/lumen/api/transform_api.h"

#include "src/lumen/dco_decode.h"
#include "src/lumen/lumen_lib.h"
#include "src/lumen/overloaded.h"

namespace glowmere::engine {

namespace {

constexpr const char* kPrefix = "wire__qxroot__api__transform__";

// Builds the full symbol name, so entry("curve_interpolate") gives
// "wire__qxroot__api__transform__curve_interpolate". A misspelt name still compiles, because the
// symbol is plain text here.
std::string entry(const char* name) {
  return std::string(kPrefix) + name;
}

// Writes the tag, then the numbers the variant holds. The tag tells the reader which member of
// kind applies, so the two must agree.
void fillInterpolation(const Interpolation& interpolation, wire_cst_interpolation* wire) {
  wire->tag = interpolation.tag();
  // Variants without numbers reach the generic lambda, which leaves kind untouched; their tag says
  // everything. A new variant that carries numbers would also land there without a compile error,
  // so it needs its own lambda here.
  std::visit(Overloaded{[wire](const Interpolation_Step& v) { wire->kind.Step.field0 = v.field0; },
                        [wire](const Interpolation_Bezier& v) { wire->kind.Bezier.field0 = v.field0; },
                        [wire](const Interpolation_StrokeBezier& v) {
                          wire->kind.StrokeBezier.field0 = v.field0;
                          wire->kind.StrokeBezier.field1 = v.field1;
                        },
                        [](const auto&) {}},
             interpolation.variant());
}

// Writes the tag and, for an equaliser band, its averaging option. For beat, downbeat and the
// other bindings without an option, kind stays as it was.
void fillBinding(const Binding& binding, wire_cst_binding* wire) {
  wire->tag = binding.tag();
  // The option goes through the EqHigh member whichever band is bound: eqLow with average2 writes
  // its option there as well, and the tag alone tells the bands apart.
  if (const std::optional<EqBindingOption> option = binding.option()) {
    // Every option-carrying variant keeps its option at the same offset 4.
    wire->kind.EqHigh.field0 = LumenLibApiImplPlatform::cst_encode_enum(*option);
  }
}

}  // namespace

void cst_api_fill_to_wire_curve(LumenLibApiImplPlatform& platform, const Curve& curve, wire_cst_curve& wire) {
  // The key list is requested from the platform by the name of its engine constructor, and the
  // lambda fills one slot per key.
  wire.field0 = platform.encodeList<wire_cst_list_key>(
      "cst_new_list_key", curve.field0(), [](const Key& key, wire_cst_key& slot) {
        slot.t = key.t;
        slot.value = key.value;
        // The interpolation sits inside the key's slot, not behind a pointer, so it is filled in
        // place and needs no box of its own.
        fillInterpolation(key.interpolation, &slot.interpolation);
      });
}

// Needs no platform, unlike the curve encoder: the parameters are a tag and at most six reals, all
// stored inside the struct.
void cst_api_fill_to_wire_curve_parameters(const CurveParameters& parameters,
                                           wire_cst_curve_parameters& wire) {
  wire.tag = parameters.tag();
  // There is no generic lambda here, so a new parameter variant fails to compile until it gets a
  // case.
  std::visit(Overloaded{[](const CurveParameters_Custom&) {},
                        [&wire](const CurveParameters_LowPass& v) {
                          wire.kind.LowPass = {v.frequency, v.width, v.min, v.max};
                        },
                        [&wire](const CurveParameters_HighPass& v) {
                          wire.kind.HighPass = {v.frequency, v.width, v.min, v.max};
                        },
                        [&wire](const CurveParameters_BandPass& v) {
                          // The reals are matched by position. All six are doubles, so swapping
                          // two of them, such as widthA and frequencyB, would compile and send a
                          // different filter.
                          wire.kind.BandPass = {v.frequencyA, v.widthA, v.frequencyB, v.widthB, v.min, v.max};
                        }},
             parameters.variant());
}

// Fills the nested structs in place. The curve is the part that needs the platform, for its key
// list.
void cst_api_fill_to_wire_layer_transform(LumenLibApiImplPlatform& platform, const LayerTransform& transform,
                                          wire_cst_layer_transform& wire) {
  cst_api_fill_to_wire_curve(platform, transform.curve(), wire.curve);
  cst_api_fill_to_wire_curve_parameters(transform.curveParameters(), wire.curve_parameters);
  fillBinding(transform.binding(), &wire.binding);
  wire.target = LumenLibApiImplPlatform::cst_encode_enum(transform.target());
}

// Used where an entry point takes a pointer to a curve. The box is requested from the platform and
// then filled like a nested curve.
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

// Each slot is a whole layer transform, so filling one also requests a key list for its curve.
wire_cst_list_layer_transform* cst_encode_list_layer_transform(
    LumenLibApiImplPlatform& platform, const std::vector<LayerTransform>& transforms) {
  return platform.encodeList<wire_cst_list_layer_transform>(
      "cst_new_list_layer_transform", transforms,
      [&platform](const LayerTransform& transform, wire_cst_layer_transform& slot) {
        cst_api_fill_to_wire_layer_transform(platform, transform, slot);
      });
}

Curve qxrootApiTransformCurveFromParameters(LumenLibApiImpl& api, const CurveParameters& parameters) {
  // Capturing by reference fits here because the handler returns the decoded Curve itself, so the
  // call is over before parameters can go out of scope.
  return api.handler().executeSync(
      SyncCall<Curve>{[&api, &parameters] {
                        // The signature is spelled out by hand and must match the exported
                        // function, since the symbol is found by name and the compiler cannot
                        // compare the two.
                        return api.wire().call<lumen_cobject*(wire_cst_curve_parameters*)>(
                            entry("curve_from_parameters"),
                            cst_encode_box_autoadd_curve_parameters(api.platform(), parameters));
                      },
                      {dco_decode_curve, {}}});
}

QCoro::Task<std::vector<Sample>> qxrootApiTransformCurveInterpolate(LumenLibApiImpl& api, const Curve& curve,
                                                                    double start, double end,
                                                                    std::uint32_t sample_count) {
  // The callable holds curve by reference, so the curve has to stay alive until the handler has
  // run it. The numbers are captured by value.
  return api.handler().executeNormal(NormalCall<std::vector<Sample>>{
      [&api, &curve, start, end, sample_count](std::int64_t port) {
        // The entry point returns nothing. The port goes first in the argument list, and the reply
        // is decoded as a list of samples.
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

// The type crosses as its position in CurveType, so bandPass is sent as 2 and custom as 3.
// CurveParameters::Kind is ordered differently, with custom at 0, so a Kind must not be cast in
// its place.
CurveParameters qxrootApiTransformCurveParametersFromType(LumenLibApiImpl& api, CurveType type) {
  return api.handler().executeSync(
      SyncCall<CurveParameters>{[&api, type] {
                                  return api.wire().call<lumen_cobject*(std::int32_t)>(
                                      entry("curve_parameters_from_type"), static_cast<std::int32_t>(type));
                                },
                                {dco_decode_curve_parameters, {}}});
}

// As with interpolation, the parameters are held by reference until the callable has run. The
// reply is a complete LayerTransform, not just a curve.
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

// This is a plain function, not a coroutine: if the library is not initialised, the StateError
// leaves api() at the call itself, before there is a task to await.
QCoro::Task<std::vector<Sample>> Curve::interpolate(double start, double end,
                                                    std::uint32_t sampleCount) const {
  return qxrootApiTransformCurveInterpolate(LumenLib::instance().api(), *this, start, end, sampleCount);
}

// Makes an engine call each time and keeps no result, so a caller that needs the type repeatedly
// should hold on to it.
CurveType CurveParameters::curveType() const {
  return qxrootApiTransformCurveParametersCurveType(LumenLib::instance().api(), *this);
}

CurveParameters CurveParameters::fromType(CurveType type) {
  return qxrootApiTransformCurveParametersFromType(LumenLib::instance().api(), type);
}

// Fails at the call, like Curve::interpolate, when the library is not initialised.
QCoro::Task<LayerTransform> LayerTransform::create(const CurveParameters& curveParameters) {
  return qxrootApiTransformLayerTransformCreate(LumenLib::instance().api(), curveParameters);
}

}  // namespace glowmere::engine
