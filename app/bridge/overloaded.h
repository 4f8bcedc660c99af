#pragma once

namespace glowmere::engine {

// Visits a union's variants with one lambda each.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace glowmere::engine
