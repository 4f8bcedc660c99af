#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "transactions/restage_security_descriptor.h"
#include "transactions/restage_zip_rules.h"

namespace hoistwarden::transactions {

// Whether the transaction of this id is still open, so that its restage objects are still its own.
using RestageTransactionOpen = std::function<bool(std::string_view transactionId)>;

// What a sweep of a restage parent removed, and what of the helper's it found and left, each as
// "<name>: <message>".
struct RestageSweepReport {
  std::vector<std::string> removed;
  std::vector<std::string> refused;
};

struct RestageSweepRequest {
  // The restage parent as the caller pinned it; it and every directory above it must be controlled by
  // the owner of the authority's objects and root alone.
  const platform::FileHandle& parent;
  RestageAuthority authority = RestageAuthority::installerProtected;
  RestageCaller caller = nullptr;
  const ArchiveRestageLimits& limits;
  const RestageTransactionOpen& transactionOpen;
};

// Removes from the restage parent what earlier restages left that no transaction owns any more. Only
// objects of the restage's own names (with a lower-case version 4 UUID) that are plain files or
// directories with exactly the security that creating them with the authority's descriptor applies
// (root's, or the caller's own), or the state a restage killed before applying it leaves
// (RestageCreateSecurityDescriptor::isLeftoverState), are considered; anything else there, a link included,
// is not the helper's and stays, unreported. Nothing is followed through a link.
//
// - A control record (or its ".next") stays while its transaction is open, and while a live restage
//   holds it: a restage keeps its record locked from creation to release. Otherwise it goes, after the
//   payload directory and archive copy its nonce names (RemoveRecordedRestage).
// - A payload directory or archive copy that no control record names goes only while no target in the
//   parent is locked: a live transaction deletes its record while it holds its target lock, before it
//   moves the payload away, and an unresolved one names its payload in the journal it keeps beside that
//   lock. The parent is listed a second time before such a removal, so that a record written while the
//   first listing ran is seen.
//
// Every removal is bounded and checked as RemovePartialRestageTree and DeleteRestageFile are; an
// object that breaks a rule stays and is reported in `refused`, and so does the whole parent when it
// cannot be listed (more than the limits' entry count) or is not owner-controlled. Never throws.
RestageSweepReport SweepRestageLeftovers(const RestageSweepRequest& request) noexcept;

// Logs a sweep of the parent at `parentPath`: event 1014 ("cleanup success") when it removed anything,
// 1015 ("cleanup failure") when it refused anything, each with a system log note naming the objects.
void ReportRestageSweep(const RestageSweepReport& report, std::string_view parentPath) noexcept;

}  // namespace hoistwarden::transactions
