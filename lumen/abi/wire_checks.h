#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/engine_failure.h"

// Checked reading of argument trees: they come from outside the engine, so a null where a value
// is required, or an enum position or union tag out of range, fails with an EngineFailure
// instead of being followed.
namespace lumen::wire {

template <typename T>
const T& required(const T* value, const char* what) {
  if (value == nullptr) {
    throw EngineFailure(std::string("missing ") + what);
  }
  return *value;
}

template <typename Enum>
Enum position(std::int32_t value, std::int32_t count, const char* what) {
  if (value < 0 || value >= count) {
    throw EngineFailure(std::string("unknown ") + what + " " + std::to_string(value));
  }
  return static_cast<Enum>(value);
}

// The elements of a list argument; a null list is refused, a negative count reads as empty.
template <typename List>
auto elements(const List* list, const char* what) {
  const List& checked = required(list, what);
  const std::size_t count = checked.len > 0 ? static_cast<std::size_t>(checked.len) : 0;
  if (count > 0 && checked.ptr == nullptr) {
    throw EngineFailure(std::string("missing ") + what);
  }
  return std::span(checked.ptr, count);
}

}  // namespace lumen::wire
