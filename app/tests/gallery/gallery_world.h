#pragma once

#include "bridge/lumen_lib_api.h"

namespace glowmere::testing {

// Fills the stand-in's store, over its starter library, as a user a few weeks in has it: enough
// effects, mixes and colour schemes that each Library list scrolls, two fixture devices, fixtures
// mapped onto them, scenes using them, and the simulated MIDI pad connected with a binding.
void fillGalleryWorld(engine::LumenLibApi& api);

}  // namespace glowmere::testing
