#pragma once

#include <memory>
#include <utility>

#include "bridge/export_slot.h"
#include "bridge/external_library.h"
#include "lumen_wire.h"

namespace glowmere::engine {

// The symbol table of the engine library: one member per export of lumen_exports.def, named after
// the symbol without the "qxbgen_glowmere_" prefix and typed by the table's signature, for example
//   wire.wire__qxroot__api__scene__scene_activate_by_id(port, id);
// Nothing is resolved at construction; each member looks its symbol up at its first call. An
// argument that does not pass as the table's parameter type does not compile.
class LumenLibWire {
 public:
  static LumenLibWire fromExternalLibrary(ExternalLibrary library) {
    return LumenLibWire(std::make_shared<const ExternalLibrary>(std::move(library)));
  }

 private:
  explicit LumenLibWire(std::shared_ptr<const ExternalLibrary> library) : library_(std::move(library)) {}

  // Declared before the members, which point into it; shared, so a moved table keeps them valid.
  std::shared_ptr<const ExternalLibrary> library_;

 public:
#define LUMEN_RUNTIME_EXPORT(symbol, result, parameters)
#define LUMEN_WIRE_EXPORT(member, result, parameters) \
  ExportSlot<result parameters> member{library_.get(), "qxbgen_glowmere_" #member};
#define LUMEN_TEST_EXPORT LUMEN_WIRE_EXPORT
#include "lumen_exports.def"
#undef LUMEN_RUNTIME_EXPORT
#undef LUMEN_WIRE_EXPORT
#undef LUMEN_TEST_EXPORT
};

}  // namespace glowmere::engine
