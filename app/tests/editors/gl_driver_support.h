#pragma once

#include <QOpenGLContext>

#include <dlfcn.h>
#include <link.h>

namespace glowmere::testing {

// The GL driver's own allocations are known to the leak checker by the driver's module names,
// which it can only read while the modules are loaded: once a context exists, every module then
// loaded is pinned until the process ends.
inline void holdGlDriver() {
  static QOpenGLContext* const held = [] {
    auto* context = new QOpenGLContext;
    context->create();
    dl_iterate_phdr(
        [](dl_phdr_info* module, std::size_t, void*) {
          if (module->dlpi_name && *module->dlpi_name) {
            dlopen(module->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          }
          return 0;
        },
        nullptr);
    return context;
  }();
  (void)held;
}

}  // namespace glowmere::testing
