#pragma once

#include <utility>
#include <variant>

namespace glowmere::engine {

// The base of an engine union record: exactly one of its variant types, each a struct of the
// variant's fields (field0, field1, ...). Equal when the same variant holds equal fields.
//   class EngineStatus : public EngineUnion<EngineStatus_Stopped, EngineStatus_Running, ...>
template <typename... Variants>
class EngineUnion {
 public:
  using Variant = std::variant<Variants...>;

  // From one of the variant types, constructed in place.
  template <typename V>
  explicit EngineUnion(V variant) : variant_(std::in_place_type<V>, std::move(variant)) {}

  const Variant& variant() const { return variant_; }
  template <typename V>
  const V* as() const {
    return std::get_if<V>(&variant_);
  }

  friend bool operator==(const EngineUnion&, const EngineUnion&) = default;

 private:
  Variant variant_;
};

}  // namespace glowmere::engine
