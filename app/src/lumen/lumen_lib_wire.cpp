/*
 * Maps member names to symbol addresses, caching each one found.
 */
#include "src/lumen/lumen_lib_wire.h"

namespace glowmere::engine {

void* LumenLibWire::resolve(std::string_view member) {
  if (auto slot = slots_.find(member); slot != slots_.end()) {
    return slot->second;
  }
  std::string symbol = "qxbgen_glowmere_";
  symbol += member;
  void* address = library_.lookup(symbol.c_str());
  // A lookup that throws never gets here, so failures are not cached.
  slots_.emplace(std::string(member), address);
  return address;
}

}  // namespace glowmere::engine
