#pragma once

#include "engine/engine_root.h"

namespace lumen {

// The engine of this library: built at the first call of any export, kept for the life of the
// process.
EngineRoot& root();

}  // namespace lumen
