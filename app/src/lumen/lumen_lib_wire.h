#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "src/lumen/external_library.h"

namespace glowmere::engine {

// The symbol table of the engine library. Nothing is resolved at construction: the first call of
// a symbol looks its name up, keeps the address in the symbol's slot and calls it through the
// given C signature; later calls reuse the slot. Members are named after the symbol without the
// "qxbgen_glowmere_" prefix, for example
//   wire.call<void(std::int64_t, std::int64_t)>("wire__qxroot__api__scene__scene_activate_by_id", port, id);
// A missing symbol fails that call only (LibraryError), every time it is called.
class LumenLibWire {
 public:
  static LumenLibWire fromExternalLibrary(ExternalLibrary library) {
    return LumenLibWire(std::move(library));
  }

  template <typename Signature, typename... Args>
  decltype(auto) call(std::string_view member, Args&&... args) {
    Signature* function = nullptr;
    void* address = resolve(member);
    std::memcpy(&function, &address, sizeof(function));
    return function(std::forward<Args>(args)...);
  }

 private:
  explicit LumenLibWire(ExternalLibrary library) : library_(std::move(library)) {}

  void* resolve(std::string_view member);

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };

  ExternalLibrary library_;
  std::unordered_map<std::string, void*, NameHash, std::equal_to<>> slots_;
};

}  // namespace glowmere::engine
