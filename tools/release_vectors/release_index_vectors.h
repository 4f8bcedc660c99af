#pragma once

#include "core/json_value.h"
#include "release_vectors/release_test_key.h"
#include "release_vectors/release_vector_set.h"

namespace glowmere_tools {

// Writes the signed release index vectors below "index/" (the app reads indexes; the install helper
// does not) and returns their manifest entries: what the app must make of each.
hoistwarden::JsonValue AddIndexVectors(VectorFiles& files, const TestKey& release_key);

}  // namespace glowmere_tools
