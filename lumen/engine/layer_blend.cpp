/*
 * Blends one colour over another channel by channel, and shapes a layer's colours and opacity from
 * audio levels. blendOver asks blendChannel for the full blend of each channel, then moves from
 * the lower colour towards it by the opacity. applyTransforms changes the colours and opacity it
 * is given in place, so each transform works on what the one before it left.
 */
#include "engine/layer_blend.h"

#include <algorithm>

#include "engine/transform.h"

namespace lumen {

namespace {

double blendChannel(Blend blend, double below, double layer) {
  switch (blend) {
    case Blend::normal:
      return layer;
    case Blend::add:
      return std::min(1.0, below + layer);
    case Blend::screen:
      return 1.0 - (1.0 - below) * (1.0 - layer);
    case Blend::dodge:
      // A full layer is answered first, as it would divide by zero; 0.3 below a layer of 0.5 gives
      // 0.3 / 0.5 = 0.6.
      return layer >= 1.0 ? 1.0 : std::min(1.0, below / (1.0 - layer));
    case Blend::burn:
      return layer <= 0.0 ? 0.0 : 1.0 - std::min(1.0, (1.0 - below) / layer);
    case Blend::lighten:
      return std::max(below, layer);
    case Blend::darken:
      return std::min(below, layer);
  }
  return layer;
}

}  // namespace

LightColor blendOver(Blend blend, const LightColor& below, const LightColor& layer, double opacity) {
  const auto channel = [blend, opacity](double under, double over) {
    return under + (blendChannel(blend, under, over) - under) * opacity;
  };
  return {channel(below.r, layer.r), channel(below.g, layer.g), channel(below.b, layer.b)};
}

void applyTransforms(const std::vector<LayerTransform>& transforms, const FrameSignal& signal,
                     std::vector<LightColor>& colors, double& opacity) {
  for (const LayerTransform& transform : transforms) {
    const double level =
        std::clamp(Transform::valueAt(transform.curve, signal.level(transform.binding)), 0.0, 1.0);
    switch (transform.target) {
      case Target::opacity:
        // Multiplied rather than set, so two transforms at 0.5 leave a quarter of the opacity.
        opacity *= level;
        break;
      case Target::brightness:
        for (LightColor& color : colors) {
          color = LightColor{color.r * level, color.g * level, color.b * level};
        }
        break;
      case Target::saturation:
      case Target::hue:
        for (LightColor& color : colors) {
          Hsv hsv = toHsv(color);
          if (transform.target == Target::saturation) {
            hsv.saturation *= level;
          } else {
            // The sum may pass 360, and fromHsv wraps it: 300 at level 0.5 becomes 480, then 120.
            hsv.hue += 360.0 * level;
          }
          color = fromHsv(hsv);
        }
        break;
    }
  }
}

}  // namespace lumen
