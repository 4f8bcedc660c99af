#pragma once

#include <memory>

#include "src/lumen/call_handler.h"
#include "src/lumen/lumen_lib_api_impl_platform.h"
#include "src/lumen/lumen_lib_wire.h"
#include "src/lumen/runtime_binding.h"

// The operation object: the call handler, the symbol table, the encoders and the runtime binding.
//
// How a module adds an operation (one file pair per module in app/src/lumen/api/, nothing here
// changes):
//   - its records, with their dco_decode_<type> functions built from dco_decode.h;
//   - per operation a function qxrootApi<Module><Operation>(LumenLibApiImpl& api, args...) that
//     builds the call description for its mode and returns api.handler().execute...(...), the
//     encoding step calling the entry point through api.wire() with arguments from api.platform();
//   - the public wrapper, which takes LumenLib::instance().api() first (failing with the
//     not-initialised error before anything is encoded) and calls that function.
// The engine side adds the matching export in lumen/abi/ and the behaviour in lumen/engine/.
namespace glowmere::engine {

class LumenLibApiImpl {
 public:
  LumenLibApiImpl(PortTable& ports, std::shared_ptr<RuntimeBinding> binding, LumenLibWire wire)
      : handler_(ports, std::move(binding)), wire_(std::move(wire)), platform_(wire_) {}
  LumenLibApiImpl(const LumenLibApiImpl&) = delete;
  LumenLibApiImpl& operator=(const LumenLibApiImpl&) = delete;

  CallHandler& handler() { return handler_; }
  LumenLibWire& wire() { return wire_; }
  LumenLibApiImplPlatform& platform() { return platform_; }

 private:
  CallHandler handler_;
  LumenLibWire wire_;
  LumenLibApiImplPlatform platform_;
};

}  // namespace glowmere::engine
