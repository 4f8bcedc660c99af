#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/release_bounds.h"
#include "core/sha256_hasher.h"
#include "core/stage_provenance.h"
#include "platform/file_handle.h"

namespace hoistwarden::core {

// A stage folder is named by this prefix and the stage's nonce.
inline constexpr std::string_view kStageFolderPrefix = "verna_lift_stage_";

// Bounds of the walk. A stage holds one application tree; anything deeper or larger is refused
// before it can exhaust the privileged helper's descriptors, stack or memory. The marker is read
// whole, no more than kMaxStageMarkerBytes, and parsed only once its digest is the one requested.
inline constexpr std::size_t kMaxStagedDepth = 64;
inline constexpr std::size_t kMaxStagedEntries = kMaxReleaseEntries;

// Hands the bytes to be hashed to `consume`, in order, one chunk at a time: staged files are
// streamed, never held whole.
using StageBytes = std::function<void(const std::function<void(std::string_view)>& consume)>;
// The caller's SHA-256 routine: the 32-byte digest of every byte `bytes` hands over.
using StageSha256Function = std::function<Sha256Digest(const StageBytes& bytes)>;

// The helper's own stage SHA-256 routine.
Sha256Digest StageSha256(const StageBytes& bytes);

// The marker file's exact bytes and the SHA-256 of those very bytes, 64 lower-case hex digits.
struct StageProvenanceMarker {
  std::string markerText;
  std::string markerSha256;
};

// The stage root is a directory the caller pinned below its parent and opened for reading: the
// handle's name is the stage folder's name, to which the marker's nonce is bound. Every object below it is
// opened handle-relative one component at a time, never through a symbolic link. Failures are
// std::runtime_error with a stage_inventory_message; the marker's JSON and decoding errors pass unchanged.

// Proves the stage is exactly what the marker whose SHA-256 the request names says, and returns the
// marker's record. `maxTotalBytes` bounds the bytes of every staged file together: what the signed
// release declares the stage holds (its artifact length, plus the bound of its manifest). A stage that
// holds more is refused before the file that passes the bound is hashed.
StageProvenance VerifyStagedUpdateProvenance(const platform::FileHandle& stageRoot,
                                             std::string_view expectedProvenanceSha256,
                                             const StageSha256Function& sha256, std::uint64_t maxTotalBytes);

// Reads the marker in one read and hashes the bytes as they arrive; a marker of more than
// kMaxStageMarkerBytes is refused before it is read. Nothing of it is parsed.
StageProvenanceMarker ReadStageProvenanceMarker(const platform::FileHandle& stageRoot,
                                                const StageSha256Function& sha256);

// The record the marker's bytes hold, which must be their own canonical form and name the stage folder.
StageProvenance DecodeStageProvenanceMarker(const platform::FileHandle& stageRoot,
                                            std::string_view markerText);

// A fresh walk of the stage: every file and directory except the marker at the root, sorted by path.
// Listings stop at the entry limit while they are read; files are hashed only while their lengths
// together stay within `maxTotalBytes`.
std::vector<StageProvenanceEntry> BuildStagedInventory(const platform::FileHandle& stageRoot,
                                                       const StageSha256Function& sha256,
                                                       std::uint64_t maxTotalBytes);

}  // namespace hoistwarden::core
