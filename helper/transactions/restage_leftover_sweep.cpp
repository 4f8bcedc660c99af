/*
 * Sorts the names in a restage parent by kind, removes leftovers that neither an open transaction
 * nor a live restage owns, and logs the outcome. Control records go first, each with the payload
 * and archive copy its nonce names, then their ".next" siblings. Nonces read from records collect
 * in named_; payloads and copies with other nonces wait for a last phase after a second listing. A
 * listed object that vanishes, or a record that cannot be read, clears namesKnown_ and so cancels
 * that phase. A failure on one object becomes a refusal and the sweep goes on; a failure outside
 * those steps ends it.
 */
#include "transactions/restage_leftover_sweep.h"

#include <cerrno>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/helper_event.h"
#include "core/text_validators.h"
#include "platform/file_security.h"
#include "platform/file_system_calls.h"
#include "platform/system_log_note.h"
#include "transactions/file_identity.h"
#include "transactions/restage_control_record.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/transaction_journal_record.h"
#include "transactions/windows_archive_restage_error.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::FileHandle;
using platform::OpenAccess;
using platform::OpenKind;

// A UUID in text form: 32 hex digits and 4 hyphens.
constexpr std::size_t kNamedIdLength = 36;

// Not exclusive, so that a record locked by a live restage can still be read for its nonce;
// heldByLiveRestage tries the lock afterwards.
constexpr RelativeOpenRequest kOpenLeftoverRecord{.access = OpenAccess::read, .kind = OpenKind::nonDirectory};
// Exclusive: a file that another holder keeps locked fails to open as busy, which openCandidate
// turns into leaving it alone.
constexpr RelativeOpenRequest kOpenUnheldLeftover{
    .access = OpenAccess::read, .kind = OpenKind::nonDirectory, .exclusive = true};
constexpr RelativeOpenRequest kOpenLeftoverDirectory{.access = OpenAccess::read, .kind = OpenKind::directory};

// The id in `name` when `name` is `nameOf(id)` for a lower-case version 4 UUID id.
template <typename NameOf>
std::optional<std::string> IdNamedBy(std::string_view name, NameOf&& nameOf) {
  // Running a row of 36 asterisks through the name builder shows which prefix and suffix surround
  // an id, so the name formats are not repeated here.
  const std::string placeholder(kNamedIdLength, '*');
  const std::string pattern = nameOf(placeholder);
  const std::size_t at = pattern.find(placeholder);
  // The sizes are compared first because substr throws when it starts past the end; with equal
  // sizes both offsets taken from the pattern also fit the name.
  if (name.size() != pattern.size() || name.substr(0, at) != std::string_view(pattern).substr(0, at) ||
      name.substr(at + kNamedIdLength) != std::string_view(pattern).substr(at + kNamedIdLength) ||
      !core::IsLowercaseUuid4(name.substr(at, kNamedIdLength))) {
    return std::nullopt;
  }
  return std::string(name.substr(at, kNamedIdLength));
}

std::string RecordNextName(std::string_view transactionId) {
  return RestageControlRecordName(transactionId) + ".next";
}

// A payload directory or archive copy, by the nonce its name carries.
struct NonceObject {
  std::string nonce;
  bool directory = false;
};

// The restage names of the parent, by kind, and whether a target in it is locked.
struct Listing {
  std::map<std::string, std::string> records;  // name -> transaction id
  std::map<std::string, std::string> recordNexts;
  // Keyed by the whole name, since a payload directory and an archive copy can carry the same
  // nonce.
  std::map<std::string, NonceObject> nonceObjects;
  bool targetLocked = false;
};

// One sweep of one parent. It keeps references to the request and the report, so both must outlive
// it.
class Sweep {
 public:
  Sweep(const RestageSweepRequest& request, RestageSweepReport& report)
      : request_(request),
        report_(report),
        creation_(BuildRestageCreateSecurityDescriptor(request.authority, request.caller)) {}

  // The phases depend on their order: sweepRecord fills named_, and an object may be judged
  // unnamed only after the records of both listings have been read.
  void run() {
    if (!IsOwnerControlled(request_.parent, creation_.forObject(true).uid)) {
      RaiseRestageError(restage_message::kParentNotOwnerControlled);
    }
    const Listing first = list();
    for (const auto& [name, id] : first.records) {
      sweepRecord(name, id, true);
    }
    for (const auto& [name, id] : first.recordNexts) {
      attempt(name, [&] {
        // The transaction id comes from the file name alone; the content of a ".next" file is not
        // read. The question is asked inside attempt, so an exception from the callback is
        // reported against this name.
        if (!request_.transactionOpen(id)) {
          removeUnheldFile(name);
        }
      });
    }
    // Objects removed together with their record are still in this listing, but their nonces are
    // in named_, so they do not cause a second listing.
    if (first.targetLocked || !namesKnown_ || !hasUnnamed(first)) {
      return;
    }
    const Listing second = list();
    for (const auto& [name, id] : second.records) {
      if (!first.records.contains(name)) {
        // A record that is new in the second listing only adds its nonce to named_; it is not
        // removed in this sweep.
        sweepRecord(name, id, false);
      }
    }
    if (second.targetLocked || !namesKnown_) {
      return;
    }
    // Walks the first listing, not the second: an object that appeared in between may belong to a
    // restage that has just begun.
    for (const auto& [name, object] : first.nonceObjects) {
      if (!named_.contains(object.nonce)) {
        attempt(name, [&] { removeUnnamed(name, object.directory); });
      }
    }
  }

 private:
  Listing list() const {
    std::vector<std::string> names;
    const int listed =
        platform::ListDirectoryNames(request_.parent.descriptor(), request_.limits.maxEntries, names);
    if (listed == E2BIG) {
      RaiseRestageError(restage_message::kRecoveryEntries);
    }
    if (listed != 0) {
      RaiseRestageError(restage_message::kPartialEnumeration);
    }
    Listing listing;
    for (const std::string& name : names) {
      // The builders are tried in turn and the length must match exactly, so a ".next" name, five
      // characters longer than its record's name, cannot be taken for a record.
      if (std::optional<std::string> id = IdNamedBy(name, RestageControlRecordName)) {
        listing.records.emplace(name, std::move(*id));
      } else if (std::optional<std::string> nextId = IdNamedBy(name, RecordNextName)) {
        listing.recordNexts.emplace(name, std::move(*nextId));
      } else if (std::optional<std::string> payload = IdNamedBy(name, RestagePayloadDirectoryName)) {
        listing.nonceObjects.emplace(name, NonceObject{std::move(*payload), true});
      } else if (std::optional<std::string> copy = IdNamedBy(name, RestageArchiveCopyName)) {
        listing.nonceObjects.emplace(name, NonceObject{std::move(*copy), false});
      } else if (IsTargetLockFileName(name)) {
        // The name alone counts; the lock file is not opened or tested here.
        listing.targetLocked = true;
      }
    }
    return listing;
  }

  bool hasUnnamed(const Listing& listing) const {
    for (const auto& [name, object] : listing.nonceObjects) {
      if (!named_.contains(object.nonce)) {
        return true;
      }
    }
    return false;
  }

  // Opens an object of the restage's names when it may be the helper's to remove: none when it is a
  // link, a hard-linked or special file (the restage never makes one), when another process holds it
  // locked, when it lacks exactly the security that creating it with the authority's descriptor
  // applies, or when it is gone since the listing (then no unnamed payload is removed).
  std::optional<FileHandle> openCandidate(const std::string& name, const RelativeOpenRequest& request) {
    std::optional<FileHandle> object;
    try {
      object = OpenListedEntry(request_.parent, name, request);
    } catch (const WindowsTransactionJournalError& failure) {
      // Links, special files and held files are passed over without a report. Other errors, apart
      // from a vanished file, are rethrown and become refusals in the caller.
      if (failure.kind() == platform::SystemErrorKind::unsafeObject ||
          failure.kind() == platform::SystemErrorKind::busy) {
        return std::nullopt;
      }
      if (failure.code() == ENOENT) {
        // Gone since the listing: the parent changes under the sweep, so what names what is not known.
        namesKnown_ = false;
        return std::nullopt;
      }
      throw;
    }
    platform::PosixSecurity actual;
    // Security that cannot be read is treated like foreign security: the object stays and is not
    // reported.
    if (platform::ReadPosixSecurity(object->descriptor(), actual) != 0 ||
        !creation_.isLeftoverState(actual)) {
      return std::nullopt;
    }
    return object;
  }

  // Notes the nonce the record names; with `removable`, removes the record and what it names when
  // neither its open transaction nor a live restage still owns them. A record whose nonce cannot be
  // read leaves every unnamed payload in place.
  void sweepRecord(const std::string& name, const std::string& id, bool removable) {
    // Separates failures before the nonce is noted from later ones. If a record named for one
    // transaction holds the id of another, it is refused, but its nonce is already in named_, so
    // the last phase may still run.
    bool nonceKnown = false;
    try {
      std::optional<FileHandle> file = openCandidate(name, kOpenLeftoverRecord);
      if (!file) {
        return;
      }
      const RestageControlRecord record = ReadRestageControlRecord(*file);
      // Noted before the checks below, so that a record that stays also keeps its payload from
      // counting as unnamed.
      named_.insert(record.nonce);
      nonceKnown = true;
      if (record.transactionId != id) {
        RaiseRestageError(restage_message::kRecordBindingChanged);
      }
      // The lock is tried last because success takes it. It then stays with the handle that moves
      // into RemoveRecordedRestage, so the record is held during its removal.
      if (!removable || request_.transactionOpen(id) || heldByLiveRestage(*file)) {
        return;
      }
      for (std::string& removed :
           RemoveRecordedRestage(request_.parent, std::move(*file), record, request_.authority,
                                 request_.caller, request_.limits)) {
        report_.removed.push_back(std::move(removed));
      }
    } catch (const std::exception& failure) {
      // Once false it stays false, whatever later records show.
      namesKnown_ = namesKnown_ && nonceKnown;
      refuse(name, failure);
    }
  }

  // True when another holder has the record locked. On false this handle has taken the lock
  // itself; an error other than busy raises.
  static bool heldByLiveRestage(const FileHandle& record) {
    const int error = platform::LockExclusiveNoWait(record.descriptor());
    if (error != 0 && platform::SystemErrorKindFromErrno(error) != platform::SystemErrorKind::busy) {
      RaiseWindowsTransactionJournalError(error, journal_message::kRelativeOpenFailed);
    }
    return error != 0;
  }

  // Removes a file of the helper's that nobody holds.
  void removeUnheldFile(const std::string& name) {
    if (std::optional<FileHandle> file = openCandidate(name, kOpenUnheldLeftover)) {
      DeleteRestageFile(request_.parent, std::move(*file), request_.authority, request_.caller);
      report_.removed.push_back(name);
    }
  }

  void removeUnnamed(const std::string& name, bool directory) {
    if (!directory) {
      removeUnheldFile(name);
      return;
    }
    if (std::optional<FileHandle> root = openCandidate(name, kOpenLeftoverDirectory)) {
      // Taken from the open handle, so that the tree removal can check that it works on the
      // directory that was examined here.
      const FileIdentity identity = QueryFileIdentityRejectingLinks(*root);
      RemovePartialRestageTree(request_.parent, std::move(*root), identity, request_.authority,
                               request_.caller, request_.limits);
      report_.removed.push_back(name);
    }
  }

  template <typename Step>
  void attempt(const std::string& name, Step&& step) {
    // Keeps a failure with one object from stopping the work on the others.
    try {
      step();
    } catch (const std::exception& failure) {
      refuse(name, failure);
    }
  }

  void refuse(const std::string& name, const std::exception& failure) {
    report_.refused.push_back(name + ": " + failure.what());
  }

  const RestageSweepRequest& request_;
  RestageSweepReport& report_;
  RestageCreateSecurityDescriptor creation_;
  // Nonces of the records read so far, including those of records that were removed.
  std::set<std::string> named_;
  bool namesKnown_ = true;
};

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    joined += joined.empty() ? "" : ", ";
    joined += item;
  }
  return joined;
}

}  // namespace

// The report lives outside the try block, so removals noted before an exception are still
// returned. The constructor runs inside it, since building the creation descriptor can raise.
RestageSweepReport SweepRestageLeftovers(const RestageSweepRequest& request) noexcept {
  RestageSweepReport report;
  try {
    Sweep(request, report).run();
  } catch (const std::exception& failure) {
    // The name "." stands for the parent itself.
    report.refused.push_back(std::string(".: ") + failure.what());
  }
  return report;
}

// The two parts are independent: a sweep that removed two objects and refused one logs both
// events.
void ReportRestageSweep(const RestageSweepReport& report, std::string_view parentPath) noexcept {
  if (!report.removed.empty()) {
    core::ReportHelperProgress(core::helper_event_row::kCleanupSuccess);
    platform::WriteSystemLogNote(
        core::kHelperEventSource,
        "Removed restage leftovers in " + std::string(parentPath) + ": " + Joined(report.removed));
  }
  if (!report.refused.empty()) {
    core::ReportHelperEvent(core::helper_event_row::kCleanupFailure);
    platform::WriteSystemLogNote(
        core::kHelperEventSource,
        "Left restage leftovers in " + std::string(parentPath) + ": " + Joined(report.refused));
  }
}

}  // namespace hoistwarden::transactions
