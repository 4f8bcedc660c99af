#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/stage_provenance.h"
#include "platform/file_handle.h"
#include "transactions/payload_content_measurements.h"

namespace hoistwarden::transactions {

// The canonical inventory of a payload directory: every directory and file below the root with its
// kind, length and, for files, content digest, bound to the package and the two signed digests. Its
// digest stands for the whole tree.
struct PayloadSeal {
  // Ascending by path in unsigned byte order; kinds "directory" (length 0) and "file" only.
  std::vector<core::StageProvenanceEntry> entries;
  std::string payloadSealSha256;
};

// Sorts the entries, bounds the text before building it ("payload seal byte limit exceeded"; a
// limit below 512 always fails), and digests the text.
PayloadSeal BuildPayloadSeal(std::string_view packageId, std::string_view descriptorSha256,
                             std::string_view artifactSha256, std::vector<core::StageProvenanceEntry> entries,
                             std::uint64_t byteLimit);

// The canonical seal text of entries already in order.
std::string SerializePayloadSeal(std::string_view packageId, std::string_view descriptorSha256,
                                 std::string_view artifactSha256,
                                 const std::vector<core::StageProvenanceEntry>& entries);

// The seal of the tree below `root`, walked once. Names must pass the ZIP entry rules; links,
// hard-linked files and special files fail. A listing stops at the entry limit while it reads. No handle
// of the tree stays open: on Linux an open descriptor keeps nobody from renaming or deleting an object
// (the ownership of the payload directory does), and the walk holds a bounded number of
// descriptors however many entries the tree has. With `measurements`, a file still as measured there
// is not read again, and every file hashed is measured into them.
PayloadSeal ComputePayloadSeal(const platform::FileHandle& root, std::string_view packageId,
                               std::string_view descriptorSha256, std::string_view artifactSha256,
                               std::uint64_t pathLimit, std::uint64_t byteLimit,
                               PayloadContentMeasurements* measurements = nullptr);

// Opens `rootName` below `parent` and seals it with the hard bounds; the root's handle is appended to
// `retained`, the one handle the seal keeps. `measurements` as for ComputePayloadSeal.
PayloadSeal ComputePayloadSealAtPath(const platform::FileHandle& parent, std::string_view rootName,
                                     std::string_view packageId, std::string_view descriptorSha256,
                                     std::string_view artifactSha256,
                                     std::vector<platform::FileHandle>& retained,
                                     PayloadContentMeasurements* measurements = nullptr);

// The SHA-256 of an open file's whole content, in lower-case hex (the restage's digest messages).
std::string RestageSha256OfHandle(const platform::FileHandle& file);

}  // namespace hoistwarden::transactions
