/*
 * Builds four rows of six variations of a role colour and finds the one nearest to a given
 * reference. All of this happens in the constructor: each row is generated with its own hue turn,
 * then closest compares every candidate with the reference in HSV. The resolve callback is used
 * only during construction and is not stored.
 */
#include "editors/color_reference_swatches.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "editors/color_conversion.h"

namespace glowmere {

namespace {

HsvColor hsvOf(const engine::RgbColor& color) {
  return HsvColor::fromColor(RgbColorConversion::toColor(color));
}

// Unweighted, the hue in degrees and not wrapped round 360.
double distance(const HsvColor& a, const HsvColor& b) {
  // Saturation and value differ by at most 1 each, so a hue 2 degrees off, adding 4, outweighs
  // both together. The square root is left out because only the order of distances matters.
  const double hue = a.hue - b.hue;
  const double saturation = a.saturation - b.saturation;
  const double value = a.value - b.value;
  return hue * hue + saturation * saturation + value * value;
}

}  // namespace

// Members are initialised in declaration order, and mark_ is declared last because closest reads
// the four finished rows.
ColorReferenceSwatches::ColorReferenceSwatches(const engine::ColorReference& reference,
                                               const Resolve& resolve)
    : saturation_(generate(0, reference, resolve)),
      complementary_(generate(180, reference, resolve)),
      triad1_(generate(120, reference, resolve)),
      triad2_(generate(-120, reference, resolve)),
      mark_(closest(reference, resolve)) {}

const ColorReferenceSwatches::Row& ColorReferenceSwatches::row(ModifierSwatch swatch) const {
  switch (swatch) {
    case ModifierSwatch::saturation:
      return saturation_;
    case ModifierSwatch::complementary:
      return complementary_;
    case ModifierSwatch::triad1:
      return triad1_;
    case ModifierSwatch::triad2:
      return triad2_;
    case ModifierSwatch::none:
      break;
  }
  throw std::invalid_argument("The none swatch has no candidates");
}

// Candidate k aims at the saturation 0.2 + 0.16k; the reference's value is carried over.
ColorReferenceSwatches::Row ColorReferenceSwatches::generate(double turn,
                                                             const engine::ColorReference& reference,
                                                             const Resolve& resolve) const {
  // The modifier holds the difference from the plain role colour's saturation. With a base of 0.5,
  // candidate 2 gets 0.52 - 0.5 = 0.02 and candidate 0 gets 0.2 - 0.5 = -0.3.
  const double base = hsvOf(resolve(engine::ColorReference(reference.role()))).saturation;
  const std::optional<double> value = reference.modifier() ? reference.modifier()->value : std::nullopt;
  auto candidate = [&](std::size_t k) {
    return engine::ColorReference(reference.role(),
                                  engine::ColorModifier{value, 0.2 + 0.16 * k - base, turn});
  };
  return {candidate(0), candidate(1), candidate(2), candidate(3), candidate(4), candidate(5)};
}

// Ties go to the candidate met first.
ColorReferenceSwatches::Mark ColorReferenceSwatches::closest(const engine::ColorReference& reference,
                                                             const Resolve& resolve) const {
  Mark best;
  // An unmodified reference is the base colour itself, so the default mark, none, stands.
  if (!reference.modifier()) return best;
  const HsvColor target = hsvOf(resolve(reference));
  double bestDistance = std::numeric_limits<double>::infinity();
  // The comparison below is strict, so this order decides ties between groups: triad2 wins over
  // all others, saturation over none of them.
  for (const ModifierSwatch swatch : {ModifierSwatch::triad2, ModifierSwatch::triad1,
                                      ModifierSwatch::complementary, ModifierSwatch::saturation}) {
    const Row& candidates = row(swatch);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const double d = distance(hsvOf(resolve(candidates[i])), target);
      if (d < bestDistance) {
        bestDistance = d;
        best = {swatch, i};
      }
    }
  }
  return best;
}

}  // namespace glowmere
