/*
 * Converts curves, curve parameters, bindings and layer transforms from wire structures to engine
 * values, and engine values to reply messages. Reading descends from the list of transforms to
 * each transform, its curve and the curve's keys, copying as it goes and leaving the wire tree for
 * its owner to free. A missing required pointer or a tag out of range throws EngineFailure, so a
 * caller gets a complete value or none. Replies nest the same way as positional lists, and a
 * tagged value is written as its tag followed by the fields that its kind carries.
 */
#include "transform_wire.h"

#include "wire_checks.h"

namespace lumen {

namespace {

// These are exclusive upper bounds for the tags and enum positions read below: with 6
// interpolations, 0 to 5 pass and 6 throws "unknown interpolation 6". An accepted number is cast
// straight to the engine's enum, so each count and the order of the enumerators must change
// together with the wire's.
constexpr std::int32_t kInterpolationCount = 6;
constexpr std::int32_t kCurveParametersCount = 4;
constexpr std::int32_t kBindingCount = 10;
constexpr std::int32_t kEqBindingOptionCount = 6;
constexpr std::int32_t kTargetCount = 4;

// The tag is checked before the union is touched, because it decides which member may be read.
// Both fields start at 0.0 and keep that value where the kind does not set them.
Interpolation interpolationFromWire(const wire_cst_interpolation& wire) {
  Interpolation interpolation{
      wire::position<Interpolation::Kind>(wire.tag, kInterpolationCount, "interpolation"), 0.0, 0.0};
  switch (interpolation.kind) {
    case Interpolation::Kind::step:
      interpolation.field0 = wire.kind.Step.field0;
      break;
    case Interpolation::Kind::bezier:
      interpolation.field0 = wire.kind.Bezier.field0;
      break;
    case Interpolation::Kind::strokeBezier:
      interpolation.field0 = wire.kind.StrokeBezier.field0;
      interpolation.field1 = wire.kind.StrokeBezier.field1;
      break;
    // These kinds read nothing from the union. They are listed instead of covered by a default,
    // which lets a compiler warn when a new kind is not handled.
    case Interpolation::Kind::linear:
    case Interpolation::Kind::cosine:
    case Interpolation::Kind::catmullRom:
      break;
  }
  return interpolation;
}

Binding bindingFromWire(const wire_cst_binding& wire) {
  Binding binding{wire::position<Binding::Kind>(wire.tag, kBindingCount, "binding"), std::nullopt};
  // The range test relies on the option-carrying kinds standing next to each other in the enum,
  // from eqHigh to eqLow. A kind inserted between them would have its option read too; for kinds
  // outside, the option stays empty.
  if (binding.kind >= Binding::Kind::eqHigh && binding.kind <= Binding::Kind::eqLow) {
    // Every option-carrying variant keeps its option at the same offset.
    binding.option =
        wire::position<EqBindingOption>(wire.kind.EqHigh.field0, kEqBindingOptionCount, "binding option");
  }
  return binding;
}

// Braced initialisers are evaluated left to right, so when several members are bad, the failure
// reported is that of the first one in this order.
LayerTransform layerTransformFromWire(const wire_cst_layer_transform& wire) {
  return LayerTransform{curveFromWire(&wire.curve), curveParametersFromWire(&wire.curve_parameters),
                        bindingFromWire(wire.binding),
                        wire::position<Target>(wire.target, kTargetCount, "target")};
}

// The length depends on the kind: the tag alone for linear, cosine and catmullRom, tag and one
// value for step and bezier, tag and two values for strokeBezier.
Message interpolationReply(const Interpolation& interpolation) {
  std::vector<Message> fields{Message::integer(static_cast<std::int64_t>(interpolation.kind))};
  if (interpolation.kind == Interpolation::Kind::step || interpolation.kind == Interpolation::Kind::bezier ||
      interpolation.kind == Interpolation::Kind::strokeBezier) {
    fields.push_back(Message::real(interpolation.field0));
  }
  if (interpolation.kind == Interpolation::Kind::strokeBezier) {
    fields.push_back(Message::real(interpolation.field1));
  }
  return Message::list(std::move(fields));
}

// One entry without an option, two with one; a missing option is left out, not sent as null.
Message bindingReply(const Binding& binding) {
  std::vector<Message> fields{Message::integer(static_cast<std::int64_t>(binding.kind))};
  if (binding.option) {
    fields.push_back(Message::integer(static_cast<std::int64_t>(*binding.option)));
  }
  return Message::list(std::move(fields));
}

}  // namespace

Curve curveFromWire(const wire_cst_curve* curve) {
  Curve result;
  // A null curve and a null key list fail with different messages. A list of length zero is
  // accepted and gives a curve without keys; otherwise the keys keep their wire order.
  for (const wire_cst_key& key : wire::elements(wire::required(curve, "curve").field0, "key list")) {
    result.keys.push_back(Key{key.t, key.value, interpolationFromWire(key.interpolation)});
  }
  return result;
}

CurveParameters curveParametersFromWire(const wire_cst_curve_parameters* parameters) {
  const wire_cst_curve_parameters& wire = wire::required(parameters, "curve parameters");
  const auto kind =
      wire::position<CurveParameters::Kind>(wire.tag, kCurveParametersCount, "curve parameters");
  // Values are stored by position, not by name: frequency, width, min, max for the two
  // single-sided kinds, and both frequency and width pairs before min and max for bandPass.
  // Anything that reads `values` depends on this order.
  switch (kind) {
    case CurveParameters::Kind::lowPass:
      return CurveParameters{kind,
                             {wire.kind.LowPass.frequency, wire.kind.LowPass.width, wire.kind.LowPass.min,
                              wire.kind.LowPass.max}};
    case CurveParameters::Kind::highPass:
      return CurveParameters{kind,
                             {wire.kind.HighPass.frequency, wire.kind.HighPass.width, wire.kind.HighPass.min,
                              wire.kind.HighPass.max}};
    case CurveParameters::Kind::bandPass:
      return CurveParameters{
          kind,
          {wire.kind.BandPass.frequency_a, wire.kind.BandPass.width_a, wire.kind.BandPass.frequency_b,
           wire.kind.BandPass.width_b, wire.kind.BandPass.min, wire.kind.BandPass.max}};
    // No values are read for custom; it falls out of the switch to the default-constructed
    // parameters.
    case CurveParameters::Kind::custom:
      break;
  }
  return CurveParameters{};
}

std::vector<LayerTransform> layerTransformsFromWire(const wire_cst_list_layer_transform* transforms) {
  std::vector<LayerTransform> result;
  // One bad transform fails the whole list, since the exception leaves before `result` is
  // returned.
  for (const wire_cst_layer_transform& transform : wire::elements(transforms, "transform list")) {
    result.push_back(layerTransformFromWire(transform));
  }
  return result;
}

// The outer list stands for the curve structure and its single entry is the key list, so a curve
// with two keys is a list of one holding a list of two.
Message curveReply(const Curve& curve) {
  return Message::list({listOf(curve.keys, [](const Key& key) {
    return Message::list(
        {Message::real(key.t), Message::real(key.value), interpolationReply(key.interpolation)});
  })});
}

// The kind comes first, then the values as stored, so parameters read as lowPass give 5 entries
// and those read as bandPass give 7.
Message curveParametersReply(const CurveParameters& parameters) {
  std::vector<Message> fields{Message::integer(static_cast<std::int64_t>(parameters.kind))};
  for (double value : parameters.values) {
    fields.push_back(Message::real(value));
  }
  return Message::list(std::move(fields));
}

// Curve, parameters, binding, target: the positions match the order in which
// `layerTransformFromWire` fills the structure.
Message layerTransformReply(const LayerTransform& transform) {
  return Message::list({curveReply(transform.curve), curveParametersReply(transform.curveParameters),
                        bindingReply(transform.binding),
                        Message::integer(static_cast<std::int64_t>(transform.target))});
}

Message layerTransformsReply(const std::vector<LayerTransform>& transforms) {
  return listOf(transforms, layerTransformReply);
}

// Each sample becomes a pair of `t` and value, in the order of the vector.
Message samplesReply(const std::vector<Sample>& samples) {
  return listOf(samples, [](const Sample& sample) {
    return Message::list({Message::real(sample.t), Message::real(sample.value)});
  });
}

}  // namespace lumen
