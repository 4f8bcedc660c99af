#pragma once

#include <filesystem>

#include "release_vectors/release_test_key.h"

namespace glowmere_tools {

// The release-signing key of a key file: the Ed25519 seed in padded standard base64 on one line.
TestKey ReadReleaseKey(const std::filesystem::path& file);

}  // namespace glowmere_tools
