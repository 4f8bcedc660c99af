#pragma once

#include <cstddef>
#include <optional>

#include "platform/owned_handle.h"
#include "sha256/sha256_stream.h"

namespace hoistwarden::platform {

// Bytes read per file chunk; each chunk is hashed as soon as it is read.
inline constexpr std::size_t kSha256FileChunkBytes = 65536;

// Hashes the whole content from offset 0 and leaves the file positioned at its end. Returns the
// failing step, or nothing when `digest` holds the result; no partial digest is ever stored in
// `digest`.
std::optional<shared::Sha256Step> Sha256OfFile(const OwnedHandle& file,
                                               shared::Sha256Digest& digest) noexcept;

}  // namespace hoistwarden::platform
