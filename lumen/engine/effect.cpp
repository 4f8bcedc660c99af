/*
 * Reads a parameter's name by reference, whichever alternative the variant holds.
 */
#include "engine/effect.h"

namespace lumen {

const std::string& parameterName(const EffectParameter& parameter) {
  // The spelled-out return type matters: without it the lambda would return a copy, and the
  // function a dangling reference.
  return std::visit([](const auto& variant) -> const std::string& { return variant.name; }, parameter);
}

}  // namespace lumen
