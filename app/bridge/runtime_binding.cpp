/*
 * Turns a failed export lookup into an ArgumentError that carries the library's debug text.
 */
#include "bridge/runtime_binding.h"

namespace glowmere::engine {

void RuntimeBinding::throwMissingExport(const LibraryError& failure) const {
  throw ArgumentError(messages::missingRuntimeExport(failure.message(), library_->debugText()));
}

}  // namespace glowmere::engine
