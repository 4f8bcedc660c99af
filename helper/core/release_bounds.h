#pragma once

#include <cstddef>
#include <cstdint>

namespace hoistwarden::core {

// The size of a release the helper installs, and of the files that describe it: one set, read by the
// helper's stage checks and by the runner that hands the stage over, so that a release one side takes
// is never refused by the other.

// Entries of a staged application tree (files and folders).
inline constexpr std::size_t kMaxReleaseEntries = 200000;

// The stage provenance marker lists every entry with its path, kind, size and digest (about 130 bytes
// and the path each): 64 MiB holds a release of kMaxReleaseEntries with paths of 200 bytes on average.
inline constexpr std::uint64_t kMaxStageMarkerBytes = std::uint64_t{64} << 20;

// The signed release manifest in the stage.
inline constexpr std::uint64_t kMaxReleaseManifestBytes = std::uint64_t{16} << 20;

}  // namespace hoistwarden::core
