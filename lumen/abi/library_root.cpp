/*
 * Creates one shared engine under std::call_once, so concurrent first callers wait for the same
 * instance.
 */
#include "library_root.h"

#include <memory>
#include <mutex>

namespace lumen {

namespace {

std::once_flag built;
std::unique_ptr<EngineRoot> engine;

}  // namespace

EngineRoot& root() {
  std::call_once(built, [] { engine = std::make_unique<EngineRoot>(); });
  return *engine;
}

}  // namespace lumen
