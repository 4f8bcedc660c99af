/*
 * Walks a staged directory tree through open descriptors and checks it against the marker stored
 * at its root. VerifyStagedUpdateProvenance runs the cheap steps first: it reads and hashes the
 * marker, compares that digest with the requested one, decodes the marker, and only then walks and
 * hashes the tree. The walk and the marker read both go from a name's status to OpenListed and
 * then StreamFile, so sizes and bytes come from the opened object, not from its name. One Walk
 * value carries limits and results through the recursion.
 */
#include "core/stage_inventory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/native_install_request_v1_error.h"
#include "core/native_install_request_v1_fields.h"
#include "core/stage_inventory_messages.h"
#include "core/text_validators.h"
#include "platform/file_system_calls.h"

namespace hoistwarden::core {
namespace {

using platform::FileStatus;
using platform::OwnedHandle;

[[noreturn]] void RefuseInventory(std::string_view text) {
  throw std::runtime_error(std::string(text));
}

void RequireSha256Function(const StageSha256Function& sha256) {
  if (!sha256) {
    throw std::invalid_argument(std::string(stage_inventory_message::kSha256Required));
  }
}

struct OpenedObject {
  OwnedHandle handle;
  FileStatus status;
};

// Opens the entry whose status (read without following it) was `listed`, for reading, and proves the
// opened object is that entry. The open follows no link, and it cannot block on a FIFO swapped in
// since the status was read: data opens are non-blocking until the object is known to be a file.
OpenedObject OpenListed(int directory, const std::string& name, const FileStatus& listed,
                        std::string_view failure) {
  const bool isDirectory = S_ISDIR(listed.mode);
  OpenedObject opened;
  const int error =
      platform::OpenBeneath(directory, name, platform::OpenAccess::read,
                            isDirectory ? platform::OpenKind::directory : platform::OpenKind::nonDirectory,
                            false, 0, opened.handle);
  if (error == ELOOP) {
    RefuseInventory(stage_inventory_message::kReparsePoint);
  }
  // An inode number is unique only within its device, so both are compared, and the type bits
  // catch a number reused for another kind of object. The && order keeps the handle unused when
  // the open failed.
  const bool same = error == 0 && platform::StatDescriptor(opened.handle.get(), opened.status) == 0 &&
                    opened.status.device == listed.device && opened.status.inode == listed.inode &&
                    (opened.status.mode & S_IFMT) == (listed.mode & S_IFMT);
  if (!same || (!isDirectory && platform::ClearNonBlocking(opened.handle.get()) != 0)) {
    RefuseInventory(failure);
  }
  return opened;
}

// Hands the first `size` bytes of an open file to `consume` in chunks; a file that ends early fails.
void StreamFile(int descriptor, std::uint64_t size, const std::function<void(std::string_view)>& consume) {
  std::string buffer(platform::kSha256FileChunkBytes, '\0');
  for (std::uint64_t remaining = size; remaining > 0;) {
    std::size_t count = 0;
    // The minimum is taken in 64 bits before the cast, so a large remainder is not truncated where
    // std::size_t is narrower. With 10 bytes left and a read of 6, the next pass asks for 4.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
    if (platform::ReadSome(descriptor, buffer.data(), wanted, count) != 0 || count == 0) {
      RefuseInventory(stage_inventory_message::kUnreadableFile);
    }
    consume(std::string_view(buffer.data(), count));
    remaining -= count;
  }
}

void RequireStageRoot(const platform::FileHandle& stageRoot) {
  FileStatus status;
  if (!stageRoot.valid() || platform::StatDescriptor(stageRoot.descriptor(), status) != 0 ||
      !S_ISDIR(status.mode)) {
    RefuseInventory(stage_inventory_message::kStageRootNotDirectory);
  }
}

// State shared by the levels of one recursion. The counts cover the whole tree, not one directory;
// totalBytes stays at or below maxTotalBytes, and sha256 is a reference that must outlive the
// walk.
struct Walk {
  const StageSha256Function& sha256;
  std::uint64_t maxTotalBytes;
  std::vector<StageProvenanceEntry> entries;
  std::uint64_t totalBytes = 0;
};

// Adds the entries below one open directory, depth first, in listing order; depth is 0 for the
// root. The child handle stays open during the recursion, so the depth limit also bounds the
// descriptors held at once.
void ScanStagedInventory(int directory, const std::string& prefix, std::size_t depth, Walk& walk) {
  std::vector<std::string> names;
  // The root also lists the marker, which is no entry.
  const std::size_t room = kMaxStagedEntries - walk.entries.size() + (prefix.empty() ? 1 : 0);
  // The entry count never exceeds kMaxStagedEntries, so the subtraction for room cannot wrap. With
  // 10 entries already recorded, a subdirectory may list kMaxStagedEntries - 10 names.
  const int listed = platform::ListDirectoryNames(directory, room, names);
  if (listed == E2BIG) {
    RefuseInventory(stage_inventory_message::kTooManyEntries);
  }
  if (listed != 0) {
    RefuseInventory(stage_inventory_message::kUnlistableDirectory);
  }
  for (const std::string& name : names) {
    if (!IsStrictUtf8(name)) {
      RefuseInventory(stage_inventory_message::kInvalidName);
    }
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    // The marker does not list itself; a file of that name deeper down is an ordinary entry.
    if (path == kStageProvenanceMarkerName) {
      continue;
    }
    // Room was computed before the recursion into earlier siblings added their entries, and the
    // root's extra place may not belong to a marker, so the count is checked again for each name.
    if (walk.entries.size() >= kMaxStagedEntries) {
      RefuseInventory(stage_inventory_message::kTooManyEntries);
    }
    FileStatus listed;
    if (platform::StatEntry(directory, name, listed) != 0) {
      RefuseInventory(stage_inventory_message::kUnreadableFile);
    }
    // The marker format has a symlink kind, but this walk records files and directories alone, so
    // a marker that lists a link cannot pass verification.
    if (S_ISLNK(listed.mode)) {
      RefuseInventory(stage_inventory_message::kReparsePoint);
    }
    if (S_ISDIR(listed.mode)) {
      // The root's own subdirectories are met at depth 0, so directories may nest kMaxStagedDepth
      // levels below the root and the next one is refused.
      if (depth == kMaxStagedDepth) {
        RefuseInventory(stage_inventory_message::kTooDeep);
      }
      const OpenedObject child =
          OpenListed(directory, name, listed, stage_inventory_message::kUnlistableDirectory);
      walk.entries.push_back({path, std::string(stage_entry_kind::kDirectory), 0, {}, {}});
      ScanStagedInventory(child.handle.get(), path, depth + 1, walk);
    } else if (S_ISREG(listed.mode)) {
      const OpenedObject file = OpenListed(directory, name, listed, stage_inventory_message::kUnreadableFile);
      // Subtracting avoids the overflow that adding the size to the total could cause. With a
      // limit of 100 and 60 used, a file of 50 exceeds the remaining 40 and is refused unread.
      if (file.status.size > walk.maxTotalBytes - walk.totalBytes) {
        RefuseInventory(stage_inventory_message::kTooManyBytes);
      }
      walk.totalBytes += file.status.size;
      // The lambda borrows file, so the routine must finish with it before returning.
      const Sha256Digest digest = walk.sha256([&file](const std::function<void(std::string_view)>& consume) {
        StreamFile(file.handle.get(), file.status.size, consume);
      });
      walk.entries.push_back({std::move(path),
                              std::string(stage_entry_kind::kFile),
                              static_cast<std::int64_t>(file.status.size),
                              Sha256DigestHex(digest),
                              {}});
    } else {
      // A FIFO could hang the helper when opened, a device could act on the open; neither is staged.
      RefuseInventory(stage_inventory_message::kSpecialFile);
    }
  }
}

}  // namespace

Sha256Digest StageSha256(const StageBytes& bytes) {
  constexpr Sha256FailureMessages kMessages =
      Sha256FailureMessages::Uniform(stage_inventory_message::kUnreadableFile);
  shared::Sha256Stream stream;
  RaiseIfSha256Failed<std::runtime_error>(stream.start(), kMessages);
  bytes([&stream, &kMessages](std::string_view chunk) {
    RaiseIfSha256Failed<std::runtime_error>(stream.update(chunk), kMessages);
  });
  Sha256Digest digest;
  RaiseIfSha256Failed<std::runtime_error>(stream.finish(digest), kMessages);
  return digest;
}

std::vector<StageProvenanceEntry> BuildStagedInventory(const platform::FileHandle& stageRoot,
                                                       const StageSha256Function& sha256,
                                                       std::uint64_t maxTotalBytes) {
  RequireSha256Function(sha256);
  RequireStageRoot(stageRoot);
  Walk walk{sha256, maxTotalBytes, {}};
  ScanStagedInventory(stageRoot.descriptor(), {}, 0, walk);
  // The marker's entries are in byte order of the full path, which differs from walk order: the
  // walk can yield a, a/c, a-b, while sorting gives a, a-b, a/c because '-' is below '/'.
  std::sort(walk.entries.begin(), walk.entries.end(),
            [](const StageProvenanceEntry& a, const StageProvenanceEntry& b) { return a.path < b.path; });
  // entries is a member of a local, so the return would copy it without the explicit move.
  return std::move(walk.entries);
}

StageProvenanceMarker ReadStageProvenanceMarker(const platform::FileHandle& stageRoot,
                                                const StageSha256Function& sha256) {
  RequireSha256Function(sha256);
  RequireStageRoot(stageRoot);
  const std::string name(kStageProvenanceMarkerName);
  FileStatus listed;
  if (platform::StatEntry(stageRoot.descriptor(), name, listed) != 0 || !S_ISREG(listed.mode)) {
    RefuseInventory(stage_inventory_message::kUnreadableFile);
  }
  const OpenedObject file =
      OpenListed(stageRoot.descriptor(), name, listed, stage_inventory_message::kUnreadableFile);
  if (file.status.size > kMaxStageMarkerBytes) {
    RefuseInventory(stage_inventory_message::kMarkerTooLarge);
  }
  // The bytes hashed are the bytes kept: a marker swapped while it is read cannot be compared as one
  // file and parsed as another.
  StageProvenanceMarker marker;
  marker.markerText.reserve(static_cast<std::size_t>(file.status.size));
  // The text is filled as a side effect of hashing, so the routine must run its byte source
  // exactly once.
  const Sha256Digest digest = sha256([&](const std::function<void(std::string_view)>& consume) {
    StreamFile(file.handle.get(), file.status.size, [&](std::string_view chunk) {
      marker.markerText.append(chunk);
      consume(chunk);
    });
  });
  marker.markerSha256 = Sha256DigestHex(digest);
  return marker;
}

StageProvenance DecodeStageProvenanceMarker(const platform::FileHandle& stageRoot,
                                            std::string_view markerText) {
  StageProvenance provenance = DecodeStageProvenance(ParseJson(markerText));
  // Decoding ignores unknown members and re-encoding drops them, so a marker with an extra member
  // differs from its re-encoded text.
  const bool canonical = SerializeCanonicalJson(EncodeStageProvenance(provenance)) == markerText;
  const bool bound = stageRoot.name() == std::string(kStageFolderPrefix) + provenance.nonce;
  if (!canonical || !bound) {
    RefuseInventory(stage_inventory_message::kMarkerNotBound);
  }
  return provenance;
}

StageProvenance VerifyStagedUpdateProvenance(const platform::FileHandle& stageRoot,
                                             std::string_view expectedProvenanceSha256,
                                             const StageSha256Function& sha256, std::uint64_t maxTotalBytes) {
  // The digests are compared as text, so an upper-case one could never match and is refused here
  // as malformed input.
  if (!IsLowerHexSha256(expectedProvenanceSha256)) {
    RefuseInventory(stage_inventory_message::kExpectedDigestInvalid);
  }
  // Parsing a marker of the bound costs far more than hashing it: a marker that is not the requested
  // one is refused on its digest alone.
  const StageProvenanceMarker marker = ReadStageProvenanceMarker(stageRoot, sha256);
  if (marker.markerSha256 != expectedProvenanceSha256) {
    RefuseInventory(stage_inventory_message::kMarkerDigestChanged);
  }
  StageProvenance provenance = DecodeStageProvenanceMarker(stageRoot, marker.markerText);
  // Both lists are sorted by path, so comparing position by position finds an added, missing or
  // altered entry.
  if (BuildStagedInventory(stageRoot, sha256, maxTotalBytes) != provenance.entries) {
    RefuseInventory(stage_inventory_message::kInventoryChanged);
  }
  return provenance;
}

}  // namespace hoistwarden::core
