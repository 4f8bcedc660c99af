#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/curve.h"
#include "engine/json.h"

// Layer transforms as JSON, inside the engine's mix files, JSON texts and stored mixes and
// scenes. 64-bit reals keep their shortest exact text, so a value read back is bit for bit the
// one written; NaN and the infinities are written as texts.
namespace lumen {

json::Value real64ToJson(double value);
double real64FromJson(const json::Value& value, const char* what);

// The position of `name` among `names`; a json::Error naming `what` when it is none of them.
template <std::size_t N>
std::size_t nameIndex(const std::array<const char*, N>& names, const std::string& name, const char* what) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) {
      return i;
    }
  }
  throw json::Error(std::string("unknown ") + what + " \"" + name + "\"");
}

json::Value transformToJson(const LayerTransform& transform);
LayerTransform transformFromJson(const json::Value& value);

}  // namespace lumen
