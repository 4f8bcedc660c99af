/*
 * Keeps a small JSON record beside a restage's payload directory and archive copy, and uses it to
 * clear away what an interrupted run left. The record is written under a ".next" name, flushed and
 * then renamed, so its final name does not show partial content. Recovery drops a stale ".next"
 * file, checks the record against the current transaction, and deletes the payload tree, the
 * archive copy and finally the record. Because the record goes last, a recovery that is itself
 * interrupted can start again from it.
 */
#include "transactions/restage_control_record.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/text_validators.h"
#include "platform/file_content_calls.h"
#include "platform/file_system_calls.h"
#include "platform/test_build_hooks.h"
#include "transactions/directory_path_cache.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"
#include "transactions/windows_transaction_fault_injector.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenKind;

// Must equal the number of keys that SerializeRestageControlRecord writes and
// ParseRestageControlRecord looks for; a new key means changing all three places.
constexpr std::size_t kRecordKeyCount = 7;
constexpr std::size_t kMaxRecordBytes = 65536;
constexpr std::size_t kMaxRecoveryPath = 32767;

// A leftover file is opened without sharing: a live restage holds its control record this way from
// creation to release, so nobody removes what it still writes.
constexpr RelativeOpenRequest kOpenFile{
    .access = OpenAccess::read, .kind = OpenKind::nonDirectory, .exclusive = true};
constexpr RelativeOpenRequest kOpenDirectory{.access = OpenAccess::read, .kind = OpenKind::directory};

// Removes a half-written ".next" file after a failure; the failure that led here is what the caller
// sees, so a cleanup step that fails too only ends the cleanup.
void DiscardNextFile(FileHandle& next, const FileHandle& parent) noexcept {
  try {
    DeleteExactHandle(next);
    next.reset();
    FlushHandle(parent);
  } catch (const std::exception&) {
    next.reset();
  }
}

// Accepts at most kMaxRecordBytes, which bounds what a damaged or foreign file under the record's
// name can cost. A longer file is refused, not cut short.
std::string ReadRecordText(const FileHandle& record) {
  platform::WholeFileRead read = platform::ReadWholeFile(record.descriptor(), kMaxRecordBytes);
  if (read.error != 0) {
    RaiseRestageError(restage_message::kRecordReadFailed);
  }
  if (read.tooLarge) {
    RaiseRestageError(restage_message::kRecordTooLarge);
  }
  return std::move(read.bytes);
}

// One object of a leftover tree, listed before anything is deleted: by where it is and what it was,
// not by an open handle, so that a tree of any size is listed with a bounded number of descriptors.
struct ListedObject {
  std::vector<std::string> components;  // below the root; none for the root itself
  FileIdentity identity;
  // For the root this is its own index, 0, which the removal does not follow.
  std::size_t container = 0;  // the index of the directory that holds it
};

// Lists a leftover tree within the caller's limits on entries, depth, path bytes and work, so an
// oversized tree ends in an error instead of unbounded effort. Nothing is deleted here: when a
// limit or a check fails, the tree is still whole.
class RecoveryWalk {
 public:
  RecoveryWalk(RestageAuthority authority, RestageCaller caller, const ArchiveRestageLimits& limits)
      : authority_(authority), caller_(caller), limits_(limits) {}

  // Lists the tree below `root` breadth first: the root, then each directory's entries.
  std::vector<ListedObject> list(const FileHandle& root, const FileIdentity& identity) {
    DirectoryPathCache cache(root);
    std::vector<ListedObject> objects;
    objects.push_back({{}, identity, 0});
    std::uint64_t pathTotal = 0;
    // The vector is result and queue in one: it grows while the index moves through it, which is
    // what makes the order breadth first.
    for (std::size_t index = 0; index < objects.size(); ++index) {
      if (!objects[index].identity.directory) {
        continue;
      }
      step();
      // A copy, not a reference: the push_back below may reallocate the vector and would leave a
      // reference dangling.
      const std::vector<std::string> components = objects[index].components;
      const FileHandle& directory = cache.open(components, objects[index].identity);
      std::vector<std::string> names;
      // The root is in the list but does not count as an entry. With maxEntries 10 and 4 objects
      // listed, 3 are entries and 7 more may follow; a directory with more names is reported as
      // E2BIG.
      const std::uint64_t room = limits_.maxEntries - (objects.size() - 1);
      const int listed =
          platform::ListDirectoryNames(directory.descriptor(), static_cast<std::size_t>(room), names);
      if (listed == E2BIG) {
        RaiseRestageError(restage_message::kRecoveryEntries);
      }
      if (listed != 0) {
        RaiseRestageError(restage_message::kPartialEnumeration);
      }
      const std::string prefix = JoinComponents(components);
      for (const std::string& name : names) {
        // An entry costs two steps, one for its name and one for opening it, on top of the one
        // step for its directory.
        step();
        // An entry directly below the root has depth 1, since the root has no components.
        if (components.size() + 1 > limits_.maxDepth) {
          RaiseRestageError(restage_message::kRecoveryDepth);
        }
        std::string path = WindowsPathToUtf8(name);
        if (!prefix.empty()) {
          path = prefix + "/" + path;
        }
        if (path.size() > kMaxRecoveryPath) {
          RaiseRestageError(restage_message::kRecoveryPathLength);
        }
        // Compared by subtraction so that the sum cannot overflow. The subtraction cannot wrap
        // either, because pathTotal grows only after passing this test.
        if (path.size() > limits_.maxPathStorageBytes - pathTotal) {
          RaiseRestageError(restage_message::kRecoveryCumulativePath);
        }
        pathTotal += path.size();
        step();
        // No kind is requested, since the entry may be a file or a directory. Links and foreign
        // ownership are refused now, while nothing has been deleted yet.
        const FileHandle child = OpenListedEntry(directory, name, {.access = OpenAccess::read});
        const FileIdentity childIdentity = QueryFileIdentityRejectingLinks(child);
        VerifyRestageLeftoverSecurity(child, authority_, caller_);
        std::vector<std::string> childComponents = components;
        childComponents.push_back(name);
        objects.push_back({std::move(childComponents), childIdentity, index});
      }
    }
    // Charges the coming deletion in advance, one unit per object and one more. For a root with
    // two files the counter goes from 1 to 2 for the directory and to 6 for the entries; 6 + 3 + 1
    // is 10, so a maxRecoveryWork of 9 is refused here.
    if (counter_ + objects.size() + 1 > limits_.maxRecoveryWork) {
      RaiseRestageError(restage_message::kRecoveryWork);
    }
    return objects;
  }

 private:
  static std::string JoinComponents(const std::vector<std::string>& components) {
    std::string joined;
    for (const std::string& component : components) {
      if (!joined.empty()) {
        joined += '/';
      }
      joined += WindowsPathToUtf8(component);
    }
    return joined;
  }

  // Raises before counting, so a limit of 10 lets the counter reach 10 and no further.
  void step() {
    if (counter_ >= limits_.maxRecoveryWork) {
      RaiseRestageError(restage_message::kRecoveryWork);
    }
    ++counter_;
  }

  RestageAuthority authority_;
  RestageCaller caller_;
  // Held by reference, so the limits must outlive the walk; RemovePartialRestageTree uses the walk
  // as a temporary within one statement.
  const ArchiveRestageLimits& limits_;
  std::uint64_t counter_ = 1;
};

}  // namespace

// Depends on the transaction id alone, so a later run of the same transaction finds the record
// without knowing the nonce.
std::string RestageControlRecordName(std::string_view transactionId) {
  return ".verna-lift-" + std::string(transactionId) + ".restage.json";
}

// The record stores the nonce, not this name, and recovery builds the name again from it. With a
// changed prefix, folders already on disk would no longer be found; the same holds for the archive
// copy below.
std::string RestagePayloadDirectoryName(std::string_view nonce) {
  return "verna_lift_stage_" + std::string(nonce);
}

std::string RestageArchiveCopyName(std::string_view nonce) {
  return ".verna-lift-restage-" + std::string(nonce) + ".zip";
}

std::string SerializeRestageControlRecord(const RestageControlRecord& record) {
  return SerializeCanonicalJson(MakeJsonObject({
      {"artifactSha256", MakeJsonString(record.artifactSha256)},
      {"authority", MakeJsonString(record.authority)},
      {"descriptorSha256", MakeJsonString(record.descriptorSha256)},
      {"nonce", MakeJsonString(record.nonce)},
      {"packageId", MakeJsonString(record.packageId)},
      {"schemaVersion", MakeJsonInteger(1)},
      {"transactionId", MakeJsonString(record.transactionId)},
  }));
}

RestageControlRecord ParseRestageControlRecord(std::string_view text) {
  const JsonValue value = ParseJson(text);
  // The text must be byte for byte what the canonical writer would produce, so equivalent JSON in
  // another layout is refused.
  bool canonical = SerializeCanonicalJson(value) == text && value.kind() == JsonValueKind::kObject &&
                   AsJsonObject(value).size() == kRecordKeyCount;
  // With exactly seven members and all seven names present, there is no room for an unknown or a
  // doubled key.
  for (const std::string_view key : {"artifactSha256", "authority", "descriptorSha256", "nonce", "packageId",
                                     "schemaVersion", "transactionId"}) {
    canonical = canonical && FindJsonMember(value, key) != nullptr;
  }
  // A null version stands for any failure of the tests above, so one branch reports them all.
  const JsonValue* version = canonical ? FindJsonMember(value, "schemaVersion") : nullptr;
  if (version == nullptr || version->kind() != JsonValueKind::kInteger || AsJsonInteger(*version) != 1) {
    RaiseRestageError(restage_message::kRecordNotCanonical);
  }
  const auto text_of = [&value](std::string_view key) { return AsJsonString(RequireJsonMember(value, key)); };
  RestageControlRecord record{text_of("transactionId"),    text_of("nonce"),          text_of("packageId"),
                              text_of("descriptorSha256"), text_of("artifactSha256"), text_of("authority")};
  // The nonce becomes part of the names that recovery deletes, so it must have UUID form, which
  // leaves no room for "/" or "..".
  if (!core::IsLowercaseUuid4(record.transactionId) || !core::IsLowercaseUuid4(record.nonce) ||
      record.packageId.empty() || !core::IsLowerHexSha256(record.descriptorSha256) ||
      !core::IsLowerHexSha256(record.artifactSha256) ||
      (record.authority != kInstallerProtectedText && record.authority != kPortableExactCallerText)) {
    RaiseRestageError(restage_message::kRecordBindingInvalid);
  }
  return record;
}

RestageControlRecord ReadRestageControlRecord(const FileHandle& file) {
  return ParseRestageControlRecord(ReadRecordText(file));
}

// Returns the handle still open, now under the record's final name. RecoverPreviousRestage clears
// a ".next" file left by an earlier run, so it belongs before this call, which asks for a new
// file.
FileHandle WriteRestageControlRecord(const FileHandle& parent, const RestageControlRecord& record,
                                     RestageAuthority authority, RestageCaller caller,
                                     const RestageCreateSecurityDescriptor& creation) {
  const std::string name = RestageControlRecordName(record.transactionId);
  FileHandle next = OpenRelativeNoReparse(parent, name + ".next",
                                          {.access = OpenAccess::readWrite,
                                           .kind = OpenKind::nonDirectory,
                                           .disposition = platform::OpenDisposition::createNew,
                                           .exclusive = true});
  platform::CrashAtTestCheckpoint(platform::TestCrashCheckpoint::restageRecordCreated);
  // Security is applied while the file is empty and verified below before the first byte is
  // written.
  try {
    creation.apply(next, false);
  } catch (const std::exception&) {
    DiscardNextFile(next, parent);
    throw;
  }
  // Stands outside the try blocks: a fault thrown here is not followed by DiscardNextFile and
  // leaves the file on disk, as a crash would.
  RunFaultCheckpoint(RestageCheckpoint::controlNextCreated);
  try {
    VerifyRestageSecurityDescriptor(next, authority, caller);
    const std::string text = SerializeRestageControlRecord(record);
    if (platform::WriteAllAt(next.descriptor(), 0, text) != 0) {
      RaiseRestageError(restage_message::kRecordWriteFailed);
    }
    // The content has to reach the disk before the rename; otherwise a power loss could leave the
    // final name on an incomplete record.
    if (platform::TruncateFile(next.descriptor(), text.size()) != 0 ||
        platform::SyncDescriptor(next.descriptor()) != 0) {
      RaiseRestageError(restage_message::kRecordFlushFailed);
    }
  } catch (const std::exception&) {
    DiscardNextFile(next, parent);
    throw;
  }
  RunFaultCheckpoint(RestageCheckpoint::controlNextFlushed);
  try {
    RenameRelativeByHandle(next, parent, name, false, platform::SystemEntryRenamer(),
                           platform::SystemClock());
  } catch (const std::exception&) {
    DiscardNextFile(next, parent);
    throw;
  }
  RunFaultCheckpoint(RestageCheckpoint::controlRecordPromoted);
  // The rename changes the parent directory, so the parent is flushed too to make the new name
  // last. A failure from here on leaves the promoted record in place for recovery to find.
  FlushHandle(parent);
  return next;
}

bool DeleteRestageFileIfPresent(const FileHandle& parent, std::string_view name, RestageAuthority authority,
                                RestageCaller caller) {
  // The probe only tells absent from present, and its result is gone at the end of the condition;
  // the file is then opened again, exclusively.
  if (!OpenRelativeChecked(parent, name)) {
    return false;
  }
  DeleteRestageFile(parent, OpenRelativeNt(parent, name, kOpenFile), authority, caller);
  return true;
}

// Checks come first, then the deletion through the very handle that was checked. Taking the handle
// by value lets it be closed before the parent is flushed.
void DeleteRestageFile(const FileHandle& parent, FileHandle file, RestageAuthority authority,
                       RestageCaller caller) {
  VerifyRestageLeftoverSecurity(file, authority, caller);
  QueryFileIdentityRejectingLinks(file);
  DeleteExactHandle(file);
  file.reset();
  FlushHandle(parent);
}

void RecoverPreviousRestage(const FileHandle& parent, std::string_view transactionId,
                            std::string_view packageId, std::string_view descriptorSha256,
                            std::string_view artifactSha256, RestageAuthority authority, RestageCaller caller,
                            const ArchiveRestageLimits& limits) {
  const std::string name = RestageControlRecordName(transactionId);
  // A ".next" file was never promoted and its content may be cut short, so it is deleted without
  // being read.
  DeleteRestageFileIfPresent(parent, name + ".next", authority, caller);
  // Without a record there is no nonce, and so no name to look for.
  if (!OpenRelativeChecked(parent, name)) {
    return;
  }
  FileHandle recordFile = OpenRelativeNt(parent, name, kOpenFile);
  VerifyRestageSecurityDescriptor(recordFile, authority, caller);
  const RestageControlRecord record = ReadRestageControlRecord(recordFile);
  // The record must belong to the restage the caller is about to repeat. The nonce is not
  // compared: the caller does not know it, and it is what the record is read for.
  if (record.transactionId != transactionId || record.packageId != packageId ||
      record.descriptorSha256 != descriptorSha256 || record.artifactSha256 != artifactSha256 ||
      record.authority != RestageAuthorityText(authority)) {
    RaiseRestageError(restage_message::kRecordBindingChanged);
  }
  RemoveRecordedRestage(parent, std::move(recordFile), record, authority, caller, limits);
}

// Returns the removed names in the order of removal. A payload or copy that is already gone is
// skipped, so the call can be repeated after an interruption; the record goes last because its
// nonce is the only lead to the other two.
std::vector<std::string> RemoveRecordedRestage(const FileHandle& parent, FileHandle recordFile,
                                               const RestageControlRecord& record, RestageAuthority authority,
                                               RestageCaller caller, const ArchiveRestageLimits& limits) {
  std::vector<std::string> removed;
  const std::string payloadName = RestagePayloadDirectoryName(record.nonce);
  if (OpenRelativeChecked(parent, payloadName)) {
    FileHandle root = OpenRelativeNt(parent, payloadName, kOpenDirectory);
    const FileIdentity identity = QueryFileIdentityRejectingLinks(root);
    RemovePartialRestageTree(parent, std::move(root), identity, authority, caller, limits);
    removed.push_back(payloadName);
  }
  const std::string copyName = RestageArchiveCopyName(record.nonce);
  if (DeleteRestageFileIfPresent(parent, copyName, authority, caller)) {
    removed.push_back(copyName);
  }
  // The name is taken while the handle is still open; it is reset below.
  removed.push_back(recordFile.name());
  DeleteExactHandle(recordFile);
  recordFile.reset();
  FlushHandle(parent);
  return removed;
}

void RemovePartialRestageTree(const FileHandle& parent, FileHandle root,
                              const FileIdentity& expectedRootIdentity, RestageAuthority authority,
                              RestageCaller caller, const ArchiveRestageLimits& limits) {
  // The handle must be the directory whose identity the caller noted, or nothing is listed or
  // deleted.
  const FileIdentity identity = QueryFileIdentityRejectingLinks(root);
  if (!(identity == expectedRootIdentity) || !identity.directory) {
    RaiseRestageError(restage_message::kRecoveryRootChanged);
  }
  VerifyRestageLeftoverSecurity(root, authority, caller);
  const std::vector<ListedObject> objects = RecoveryWalk(authority, caller, limits).list(root, identity);
  // Children before their directory: each object is reached again through its parent and must still be
  // the object listed. A breadth-first listing read backwards puts every child before its parent.
  DirectoryPathCache cache(root);
  // Stops one short of the root, which is deleted below through its own handle. A listing of root,
  // a, b, a/x is removed as a/x, b, a. The list holds at least the root, so object + 1 is valid
  // from the start.
  for (auto object = objects.rbegin(); object + 1 != objects.rend(); ++object) {
    const ListedObject& container = objects[object->container];
    const FileHandle entry = OpenListedEntry(cache.open(container.components, container.identity),
                                             object->components.back(), {.access = OpenAccess::read});
    if (QueryFileIdentityRejectingLinks(entry) != object->identity) {
      RaiseJournalError(WindowsTransactionJournalErrorKind::unsafeObject,
                        journal_message::kHandleNameChanged);
    }
    DeleteExactHandle(entry);
  }
  cache.clear();
  DeleteExactHandle(root);
  root.reset();
  FlushHandle(parent);
}

}  // namespace hoistwarden::transactions
