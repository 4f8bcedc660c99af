#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "lumen_wire.h"

// The export `name` of an opened library, at the type lumen_wire.h declares it with from the export
// table; a test never spells an export's signature itself.
#define EXPORTED(library, name) lumen::testing::exported<decltype(name)>(library, #name)

namespace lumen::testing {

template <typename Function>
Function* exported(void* library, const char* name) {
  void* address = dlsym(library, name);
  EXPECT_NE(address, nullptr) << name;
  return reinterpret_cast<Function*>(address);
}

}  // namespace lumen::testing
