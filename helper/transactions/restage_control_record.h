#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "transactions/file_identity.h"
#include "transactions/restage_security_descriptor.h"
#include "transactions/restage_zip_rules.h"

namespace hoistwarden::transactions {

// The durable note a restage writes before it creates anything named after its nonce, so that the
// next restage of the same transaction finds and removes exactly what this one left behind.
struct RestageControlRecord {
  std::string transactionId;
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  std::string authority;  // "installerProtected" or "portableExactCaller"
};

// Names in the restage parent directory.
std::string RestageControlRecordName(std::string_view transactionId);
std::string RestagePayloadDirectoryName(std::string_view nonce);
std::string RestageArchiveCopyName(std::string_view nonce);

// The canonical text of the seven keys (with "schemaVersion" 1).
std::string SerializeRestageControlRecord(const RestageControlRecord& record);
// Strict reading: the canonical text of exactly the seven keys ("restage control record is not
// canonical schema v1"), then well-formed ids, digests and authority ("restage control authority
// binding is invalid"). A malformed text raises JsonError.
RestageControlRecord ParseRestageControlRecord(std::string_view text);

// Reads the record open in `file` whole (at most 65536 bytes: "restage control exceeds size limit")
// and parses it strictly.
RestageControlRecord ReadRestageControlRecord(const platform::FileHandle& file);

// Writes the record through its ".next" sibling, created new with the creation descriptor, flushed
// and renamed without replacing; returns the open handle of the promoted record, which holds it
// locked (flock) until it is closed: the mark of a live restage. A failure after the
// creation removes the ".next" file as far as it can; a failing checkpoint leaves it.
platform::FileHandle WriteRestageControlRecord(const platform::FileHandle& parent,
                                               const RestageControlRecord& record, RestageAuthority authority,
                                               RestageCaller caller,
                                               const RestageCreateSecurityDescriptor& creation);

// Removes the leftovers of an earlier restage of this transaction (its ".next" file, payload
// directory, archive copy and finally its control record); nothing when there is no record. Every
// leftover must carry the restage descriptor and be a plain file or directory within the limits;
// a record naming another package, digest or authority stops it with nothing removed but ".next".
void RecoverPreviousRestage(const platform::FileHandle& parent, std::string_view transactionId,
                            std::string_view packageId, std::string_view descriptorSha256,
                            std::string_view artifactSha256, RestageAuthority authority, RestageCaller caller,
                            const ArchiveRestageLimits& limits);

// Removes what `record` names below `parent` (its payload directory as RemovePartialRestageTree does,
// its archive copy), then the record itself through `recordFile`, last, so that a removal that stops
// leaves the record for the next attempt. Returns the names removed.
std::vector<std::string> RemoveRecordedRestage(const platform::FileHandle& parent,
                                               platform::FileHandle recordFile,
                                               const RestageControlRecord& record, RestageAuthority authority,
                                               RestageCaller caller, const ArchiveRestageLimits& limits);

// Removes the file `name` below `parent` when it exists, after checking its descriptor and identity;
// returns whether it existed. Leftover files are opened without sharing: a file another holder keeps
// locked raises busy.
bool DeleteRestageFileIfPresent(const platform::FileHandle& parent, std::string_view name,
                                RestageAuthority authority, RestageCaller caller);

// Removes `file`, open below `parent`, once it carries the restage descriptor (or is still in its
// creation state, VerifyRestageLeftoverSecurity) and is a plain file.
void DeleteRestageFile(const platform::FileHandle& parent, platform::FileHandle file,
                       RestageAuthority authority, RestageCaller caller);

// Lists and checks the whole tree below `root` first (identity, descriptor or creation state, depth,
// entries, path storage, work), then deletes it children first; a tree that breaks a rule stays untouched.
void RemovePartialRestageTree(const platform::FileHandle& parent, platform::FileHandle root,
                              const FileIdentity& expectedRootIdentity, RestageAuthority authority,
                              RestageCaller caller, const ArchiveRestageLimits& limits);

}  // namespace hoistwarden::transactions
