/*
 * Computes one SHA-256 that stands for a whole payload tree. ComputePayloadSeal checks its inputs,
 * SealWalk lists the tree and hashes its files into entries, and BuildPayloadSeal sorts these,
 * bounds the size, and digests the text made by SerializePayloadSeal. ComputePayloadSealAtPath
 * does the same after opening the root by name. Limits on depth, entries, path bytes and content
 * bytes are checked during the walk, so an oversized tree fails before all of it is read.
 */
#include "transactions/payload_seal.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/text_validators.h"
#include "platform/clock.h"
#include "platform/file_system_calls.h"
#include "transactions/directory_path_cache.h"
#include "transactions/file_identity.h"
#include "transactions/restage_zip_rules.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

using core::StageProvenanceEntry;
namespace entry_kind = core::stage_entry_kind;

// Allowances for the JSON around the values: the first is counted once per seal, the second once
// per entry.
constexpr std::uint64_t kSealBaseEstimate = 512;
constexpr std::uint64_t kSealEntryEstimate = 256;
constexpr std::uint64_t kMaxSealLimit = 67108864;
constexpr std::uint64_t kMaxWalkDepth = 256;
constexpr std::size_t kMaxWalkEntries = 100000;
constexpr std::size_t kMaxRelativePath = 32767;
// 4 GiB for one file and 8 GiB for the tree, so two files of the largest size use up the total.
constexpr std::uint64_t kMaxFileBytes = 4294967296ULL;
constexpr std::uint64_t kMaxTotalBytes = 8589934592ULL;

// Length of the text as a quoted JSON string, with 2 for the quotes and 6 for any control byte:
// a"b counts 2 + 1 + 2 + 1 = 6. The unsigned cast matters, since bytes from 0x80 up would be
// negative in a signed char and count as control bytes.
std::uint64_t EscapedLength(std::string_view text) {
  std::uint64_t length = 2;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    length += byte < 0x20 ? 6 : (byte == '"' || byte == '\\') ? 2 : 1;
  }
  return length;
}

// Running size estimate that raises as soon as the sum would pass the limit, so `estimate_` never
// exceeds `limit_`.
class SealEstimate {
 public:
  explicit SealEstimate(std::uint64_t limit) : limit_(limit) { add(kSealBaseEstimate); }

  void add(std::uint64_t amount) {
    // Subtracting instead of adding avoids overflow, and the first test keeps the subtraction from
    // wrapping. With limit 1000 and 512 already counted, 488 more passes and 489 fails.
    if (amount > limit_ || estimate_ > limit_ - amount) {
      RaiseRestageError(restage_message::kSealByteLimit);
    }
    estimate_ += amount;
  }

 private:
  std::uint64_t limit_;
  std::uint64_t estimate_ = 0;
};

// One walk of a payload tree, breadth first. A directory waits in `pending` by its path and identity
// and is opened again when its turn comes (DirectoryPathCache), and every file is closed once it is
// hashed, so the walk holds a bounded number of descriptors whatever the size of the tree. With
// measurements, a file still as measured is not read again, and every file hashed is measured.
class SealWalk {
 public:
  SealWalk(std::uint64_t pathLimit, PayloadContentMeasurements* measurements)
      : pathLimit_(pathLimit), measurements_(measurements) {}

  // Serves one call per object, because the totals are not reset and the entries are moved out at
  // the end. The root itself gets no entry.
  std::vector<StageProvenanceEntry> run(const platform::FileHandle& root) {
    DirectoryPathCache cache(root);
    pending_.push_back({{}, {}, QueryFileIdentityRejectingLinks(root), 0});
    while (!pending_.empty()) {
      // Moved out before the pop, which destroys the front element; visit() still needs the path,
      // components and depth.
      const Directory directory = std::move(pending_.front());
      pending_.pop_front();
      // Also guarantees that the listing below may return at least one name: with 99999 entries
      // recorded, exactly 1 is left.
      if (directory.depth > kMaxWalkDepth || entries_.size() >= kMaxWalkEntries) {
        RaiseRestageError(restage_message::kTraversalLimit);
      }
      const platform::FileHandle& handle = cache.open(directory.components, directory.identity);
      std::vector<std::string> names;
      const int listed =
          platform::ListDirectoryNames(handle.descriptor(), kMaxWalkEntries - entries_.size(), names);
      if (listed == E2BIG) {
        RaiseRestageError(restage_message::kSealEntryLimit);
      }
      if (listed != 0) {
        RaiseRestageError(restage_message::kSealEnumeration);
      }
      // Listing order does not affect the seal, because BuildPayloadSeal sorts the entries.
      for (const std::string& listedName : names) {
        visit(handle, directory, listedName);
      }
    }
    return std::move(entries_);
  }

 private:
  struct Directory {
    std::vector<std::string> components;
    std::string path;
    FileIdentity identity;
    std::uint64_t depth = 0;
  };

  // Checks the name and path budgets before opening the child, then records it. A directory is
  // queued for later, a file is hashed at once, and the child handle closes on return.
  void visit(const platform::FileHandle& parent, const Directory& directory, const std::string& listed) {
    const std::string& prefix = directory.path;
    const std::string name = WindowsPathToUtf8(listed);
    if (ValidateZipEntryPath(name, false, prefix.empty()).components.size() != 1) {
      RaiseRestageError(restage_message::kComponentNotCanonical);
    }
    // Counts the separator too: a prefix of 32000 bytes leaves 32767 - 32000 - 1 = 766 for the
    // name. The first test keeps the second from wrapping below zero.
    if (prefix.size() > kMaxRelativePath - 1 ||
        name.size() > kMaxRelativePath - prefix.size() - (prefix.empty() ? 0 : 1)) {
      RaiseRestageError(restage_message::kSealPathLength);
    }
    std::string path = prefix.empty() ? name : prefix + "/" + name;
    // `pathTotal_` grows only after this check, so it stays within `pathLimit_` and the
    // subtraction cannot wrap. The byte total below follows the same pattern.
    if (path.size() > pathLimit_ - pathTotal_) {
      RaiseRestageError(restage_message::kSealCumulativePath);
    }
    pathTotal_ += path.size();

    const platform::FileHandle child =
        OpenRelativeNoReparse(parent, name, {.access = platform::OpenAccess::read});
    // Links, special files and hard-linked files are refused here, as journal errors and not as
    // restage errors.
    const FileIdentity identity = QueryFileIdentityRejectingLinks(child);
    if (identity.directory) {
      // The path is copied here because the queue entry below takes the string itself.
      entries_.push_back({path, std::string(entry_kind::kDirectory), 0, {}, {}});
      std::vector<std::string> components = directory.components;
      components.push_back(name);
      pending_.push_back({std::move(components), std::move(path), identity, directory.depth + 1});
    } else {
      // The identity carries neither size nor change time. Both are taken before the content is
      // read, so contentDigest can tell whether the file changed meanwhile.
      platform::FileStatus status;
      if (platform::StatDescriptor(child.descriptor(), status) != 0) {
        RaiseRestageError(restage_message::kLengthQueryFailed);
      }
      if (status.size > kMaxFileBytes || status.size > kMaxTotalBytes - byteTotal_) {
        RaiseRestageError(restage_message::kSealSize);
      }
      byteTotal_ += status.size;
      // Computed before the push below, which moves `path` away.
      std::string digest = contentDigest(child, path, identity, status);
      entries_.push_back({std::move(path),
                          std::string(entry_kind::kFile),
                          static_cast<std::int64_t>(status.size),
                          std::move(digest),
                          {}});
    }
  }

  std::string contentDigest(const platform::FileHandle& file, const std::string& path,
                            const FileIdentity& identity, const platform::FileStatus& status) {
    if (measurements_ == nullptr) {
      return RestageSha256OfHandle(file);
    }
    if (const std::string* measured = measurements_->digestOf(path, identity, status)) {
      return *measured;
    }
    std::string digest = RestageSha256OfHandle(file);
    // Kept only for a file that did not change while it was read and whose last change came before the
    // walk began: any later change then stamps a later change time, even within one tick of the clock.
    platform::FileStatus after;
    if (platform::StatDescriptor(file.descriptor(), after) != 0) {
      RaiseRestageError(restage_message::kLengthQueryFailed);
    }
    // The strict comparison matters: if the walk began at 100 and the file was changed at 100, a
    // later write could be stamped 100 as well and the old digest would still match. A file
    // changed at 99 is recorded. The digest is returned in either case.
    if (after.size == status.size && after.changeNanoseconds == status.changeNanoseconds &&
        status.changeNanoseconds < walkStart_) {
      measurements_->record(path, {identity, status.size, status.changeNanoseconds, digest});
    }
    return digest;
  }

  std::uint64_t pathLimit_;
  PayloadContentMeasurements* measurements_;
  // Read when the walk object is constructed, so before run() opens or lists anything below the
  // root.
  std::int64_t walkStart_ = platform::FileStampClockNanoseconds();
  std::deque<Directory> pending_;
  std::vector<StageProvenanceEntry> entries_;
  std::uint64_t byteTotal_ = 0;
  std::uint64_t pathTotal_ = 0;
};

}  // namespace

PayloadSeal BuildPayloadSeal(std::string_view packageId, std::string_view descriptorSha256,
                             std::string_view artifactSha256, std::vector<StageProvenanceEntry> entries,
                             std::uint64_t byteLimit) {
  // Plain byte order, not tree order: "a-b" comes before "a/b" because "-" is 0x2D and "/" is
  // 0x2F, so a directory's children need not follow it directly.
  std::sort(entries.begin(), entries.end(),
            [](const StageProvenanceEntry& left, const StageProvenanceEntry& right) {
              return left.path < right.path;
            });
  SealEstimate estimate(byteLimit);
  estimate.add(EscapedLength(packageId));
  estimate.add(EscapedLength(descriptorSha256));
  estimate.add(EscapedLength(artifactSha256));
  // A directory "bin" adds 256 + 5 + 11 = 272, and a file "a" adds 256 + 3 + 6 + 66 = 331 with its
  // 64-digit digest. An inventory that is too large is refused here, before its text takes up
  // memory.
  for (const StageProvenanceEntry& entry : entries) {
    estimate.add(kSealEntryEstimate);
    estimate.add(EscapedLength(entry.path));
    estimate.add(EscapedLength(entry.kind));
    if (entry.kind == entry_kind::kFile) {
      estimate.add(EscapedLength(entry.sha256));
    }
  }
  const std::string text = SerializePayloadSeal(packageId, descriptorSha256, artifactSha256, entries);
  // The estimate rests on allowances, so the real length is held to the same limit.
  if (text.size() > byteLimit) {
    RaiseRestageError(restage_message::kSealByteLimit);
  }
  return PayloadSeal{std::move(entries), RestageSha256Hex(text)};
}

std::string SerializePayloadSeal(std::string_view packageId, std::string_view descriptorSha256,
                                 std::string_view artifactSha256,
                                 const std::vector<StageProvenanceEntry>& entries) {
  JsonArray items;
  items.reserve(entries.size());
  for (const StageProvenanceEntry& entry : entries) {
    JsonObject item{{"kind", MakeJsonString(entry.kind)},
                    {"length", MakeJsonInteger(entry.length)},
                    {"path", MakeJsonString(entry.path)}};
    // Directories have no "sha256" member at all. Writing an empty one would change the text and
    // with it the seal of every tree that has a directory.
    if (entry.kind == entry_kind::kFile) {
      item.emplace("sha256", MakeJsonString(entry.sha256));
    }
    items.push_back(MakeJsonObject(std::move(item)));
  }
  return SerializeCanonicalJson(
      MakeJsonObject({{"artifactSha256", MakeJsonString(std::string(artifactSha256))},
                      {"descriptorSha256", MakeJsonString(std::string(descriptorSha256))},
                      {"entries", MakeJsonArray(std::move(items))},
                      {"packageId", MakeJsonString(std::string(packageId))},
                      {"schemaVersion", MakeJsonInteger(1)}}));
}

PayloadSeal ComputePayloadSeal(const platform::FileHandle& root, std::string_view packageId,
                               std::string_view descriptorSha256, std::string_view artifactSha256,
                               std::uint64_t pathLimit, std::uint64_t byteLimit,
                               PayloadContentMeasurements* measurements) {
  // Bad input is refused before the tree is touched. Limits must lie between 1 and 67108864, and
  // digests in upper case do not pass.
  if (!root.valid() || packageId.empty() || !core::IsLowerHexSha256(descriptorSha256) ||
      !core::IsLowerHexSha256(artifactSha256) || pathLimit < 1 || pathLimit > kMaxSealLimit ||
      byteLimit < 1 || byteLimit > kMaxSealLimit) {
    RaiseRestageError(restage_message::kSealInputInvalid);
  }
  return BuildPayloadSeal(packageId, descriptorSha256, artifactSha256,
                          SealWalk(pathLimit, measurements).run(root), byteLimit);
}

PayloadSeal ComputePayloadSealAtPath(const platform::FileHandle& parent, std::string_view rootName,
                                     std::string_view packageId, std::string_view descriptorSha256,
                                     std::string_view artifactSha256,
                                     std::vector<platform::FileHandle>& retained,
                                     PayloadContentMeasurements* measurements) {
  if (!parent.valid() || rootName.empty()) {
    RaiseRestageError(restage_message::kSealInputInvalid);
  }
  platform::FileHandle root = OpenRelativeNt(
      parent, rootName, {.access = platform::OpenAccess::read, .kind = platform::OpenKind::directory});
  PayloadSeal seal = ComputePayloadSeal(root, packageId, descriptorSha256, artifactSha256, kMaxSealLimit,
                                        kMaxSealLimit, measurements);
  // Reached only when sealing succeeded; if it raises, `retained` is unchanged.
  retained.push_back(std::move(root));
  return seal;
}

std::string RestageSha256OfHandle(const platform::FileHandle& file) {
  platform::OwnedHandle duplicate;
  // Running out of descriptors is a condition of the process or system, not of this file, so it
  // gets its own message.
  if (const int error = platform::DuplicateDescriptor(file.descriptor(), duplicate); error != 0) {
    RaiseRestageError(error == EMFILE || error == ENFILE ? restage_message::kDescriptorsExhausted
                                                         : kRestageSha256Messages.seek);
  }
  return RestageSha256FileHex(duplicate);
}

}  // namespace hoistwarden::transactions
