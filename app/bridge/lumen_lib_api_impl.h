#pragma once

#include <memory>

#include "bridge/api/engine_operations.h"
#include "bridge/call_handler.h"
#include "bridge/lumen_lib_api.h"
#include "bridge/lumen_lib_api_impl_platform.h"
#include "bridge/lumen_lib_wire.h"
#include "bridge/runtime_binding.h"

// The operation object: the call handler, the symbol table, the encoders and the runtime binding,
// and the engine interface implemented over them.
//
// How a module adds an operation (its files in app/bridge/api/):
//   - <module>.h/.cpp: its records with their dco_decode_<type> decoders (built from dco_decode.h),
//     their cst_encode_<type> encoders (LumenLibApiImplPlatform's shapes), and the declaration of
//     the public wrapper beside its record;
//   - its row in engine_operations.h, which declares it in the module's interface, here and in the
//     tests' MockEngine, defines the public wrapper in <module>.cpp and, for a standard shape, its
//     member here in standard_operations.cpp;
//   - <module>_api.cpp: the member of an operation of its own shape (OWN), built from the calls of
//     operation_calls.h, calling the entry point through wire().
// The engine side adds the entry to lumen/abi/lumen_exports.def, the export in lumen/abi/ and the
// behaviour in lumen/engine/.
namespace glowmere::engine {

class LumenLibApiImpl final : public LumenLibApi {
 public:
  LumenLibApiImpl(PortTable& ports, std::shared_ptr<RuntimeBinding> binding, LumenLibWire wire)
      : handler_(ports, std::move(binding)), wire_(std::move(wire)), platform_(wire_) {}
  LumenLibApiImpl(const LumenLibApiImpl&) = delete;
  LumenLibApiImpl& operator=(const LumenLibApiImpl&) = delete;

  CallHandler& handler() { return handler_; }
  LumenLibWire& wire() { return wire_; }
  LumenLibApiImplPlatform& platform() { return platform_; }
  // The preview handle's reference-count pair of this engine library, made at the first decoding
  // of a handle and shared by every handle this object decodes.
  std::shared_ptr<const PreviewReferenceCounts> previewReferenceCounts();

  GLOWMERE_ENGINE_OPERATIONS(GLOWMERE_ENGINE_OVERRIDE)

 private:
  CallHandler handler_;
  LumenLibWire wire_;
  LumenLibApiImplPlatform platform_;
  std::shared_ptr<const PreviewReferenceCounts> previewReferenceCounts_;
};

}  // namespace glowmere::engine
