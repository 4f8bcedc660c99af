#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "bridge/api/effect_color.h"

// The ready-made modifications of a role colour the reference panel offers, and which of them is
// closest to the current reference.
namespace glowmere {

enum class ModifierSwatch { none, saturation, complementary, triad1, triad2 };

class ColorReferenceSwatches {
 public:
  // The engine's colour of a reference in the scheme in use.
  using Resolve = std::function<engine::RgbColor(const engine::ColorReference&)>;
  using Row = std::array<engine::ColorReference, 6>;
  struct Mark {
    ModifierSwatch swatch = ModifierSwatch::none;
    std::size_t index = 0;
    bool operator==(const Mark&) const = default;
  };

  ColorReferenceSwatches(const engine::ColorReference& reference, const Resolve& resolve);

  // The candidates of a group other than none.
  const Row& row(ModifierSwatch swatch) const;
  const Mark& mark() const { return mark_; }

 private:
  Row generate(double turn, const engine::ColorReference& reference, const Resolve& resolve) const;
  Mark closest(const engine::ColorReference& reference, const Resolve& resolve) const;

  Row saturation_;
  Row complementary_;
  Row triad1_;
  Row triad2_;
  Mark mark_;
};

}  // namespace glowmere
