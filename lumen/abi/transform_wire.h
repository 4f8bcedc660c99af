#pragma once

#include <vector>

#include "engine/curve.h"
#include "engine/message.h"
#include "lumen_wire.h"

// The transform module's values between the wire and the engine: read, checked, from the
// application's argument structures and written as reply messages.
namespace lumen {

Curve curveFromWire(const wire_cst_curve* curve);
CurveParameters curveParametersFromWire(const wire_cst_curve_parameters* parameters);
std::vector<LayerTransform> layerTransformsFromWire(const wire_cst_list_layer_transform* transforms);

Message curveReply(const Curve& curve);
Message curveParametersReply(const CurveParameters& parameters);
Message layerTransformReply(const LayerTransform& transform);
Message layerTransformsReply(const std::vector<LayerTransform>& transforms);
Message samplesReply(const std::vector<Sample>& samples);

}  // namespace lumen
