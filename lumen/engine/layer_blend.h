#pragma once

#include <vector>

#include "engine/curve.h"
#include "engine/effect_mix.h"
#include "engine/frame_signal.h"
#include "engine/light_color.h"

// How the layers of a mix come together: each layer's transforms shape its colours and opacity
// from the audio, then the layer is drawn over the ones below it by its blend mode.
namespace lumen {

// The colour of `layer` drawn over `below` by the blend mode, with this opacity (0 to 1).
LightColor blendOver(Blend blend, const LightColor& below, const LightColor& layer, double opacity);

// Applies the transforms in order: each reads its binding's level in the signal, takes its curve's
// value there (0 to 1) and scales its target by it: the opacity, the brightness or the saturation;
// a hue target turns the hue by that share of the circle.
void applyTransforms(const std::vector<LayerTransform>& transforms, const FrameSignal& signal,
                     std::vector<LightColor>& colors, double& opacity);

}  // namespace lumen
