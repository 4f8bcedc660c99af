#include "transactions/archive_restage.h"

#include <chrono>
#include <exception>

#include "core/helper_event.h"
#include "platform/file_system_calls.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

// How long release() may spend removing the application's stage while the target lock is held: a
// base, and an allowance per entry removed, so that a stage as large as the entry bound allows is
// removed whole on a busy disk rather than left at every call (at 1 ms an entry, a loaded test machine
// ran out of time on a stage of 20000 entries); a removal that stops making progress still stops.
constexpr std::chrono::milliseconds kStageRemovalTime{10000};
constexpr std::chrono::microseconds kStageRemovalTimePerEntry{5000};

// Cleanup of an abandoned restage: each step runs on its own, and a step that fails leaves its
// object for the next restage of the transaction, which removes leftovers before it starts.
template <typename Step>
void BestEffort(Step&& step) noexcept {
  try {
    step();
  } catch (const std::exception&) {
    return;
  }
}

}  // namespace

ArchiveRestageState::~ArchiveRestageState() {
  if (armed) {
    removeCreated();
  }
}

void ArchiveRestageState::removeCreated() noexcept {
  armed = false;
  if (parentAuthority.valid()) {
    rootAuthority.reset();
    if (!payloadDirectoryName.empty()) {
      BestEffort([this] {
        RemoveBackupTreeChecked(parentAuthority, payloadDirectoryName, payloadRootIdentity,
                                {.clock = platform::SystemClock()});
      });
    }
    if (protectedZipCopy.valid()) {
      BestEffort([this] { DeleteExactHandle(protectedZipCopy); });
      protectedZipCopy.reset();
    }
    if (controlRecord.valid()) {
      BestEffort([this] {
        DeleteExactHandle(controlRecord);
        controlRecord.reset();
        FlushHandle(parentAuthority);
      });
    }
  }
}

void ArchiveRestageState::checkpoint(RestageCheckpoint point) {
  try {
    RunFaultCheckpoint(point);
  } catch (...) {
    armed = false;
    throw;
  }
}

ArchiveRestageState& ArchiveRestageResult::state() const {
  if (!state_) {
    RaiseRestageError(restage_message::kResultEmpty);
  }
  return *state_;
}

const std::string& ArchiveRestageResult::payloadRootPath() const {
  return state().payloadRootPath;
}

const std::string& ArchiveRestageResult::payloadSealSha256() const {
  return state().sealedPayload.seal.payloadSealSha256;
}

const RestagedPayloadSeal& ArchiveRestageResult::payloadSeal() const {
  return state().sealedPayload;
}

const PayloadContentMeasurements& ArchiveRestageResult::measuredContents() const {
  return state().measuredContents;
}

const std::string& ArchiveRestageResult::payloadDirectoryName() const {
  return state().payloadDirectoryName;
}

const platform::FileHandle& ArchiveRestageResult::parentAuthority() const {
  if (!state_ || !state_->parentAuthority.valid()) {
    RaiseRestageError(restage_message::kParentAuthorityEmpty);
  }
  return state_->parentAuthority;
}

const platform::FileHandle& ArchiveRestageResult::rootAuthority() const {
  if (!state_ || !state_->rootAuthority.valid()) {
    RaiseRestageError(restage_message::kRootAuthorityEmpty);
  }
  return state_->rootAuthority;
}

void ArchiveRestageResult::preserve() noexcept {
  if (state_) {
    state_->armed = false;
  }
}

void ArchiveRestageResult::discard() noexcept {
  if (state_ && state_->armed) {
    state_->removeCreated();
  }
}

void ArchiveRestageResult::release() {
  ArchiveRestageState& current = state();
  current.armed = false;
  RunFaultCheckpoint(RestageCheckpoint::restageReleased);
  if (current.controlRecord.valid()) {
    DeleteExactHandle(current.controlRecord);
    current.controlRecord.reset();
    FlushHandle(current.parentAuthority);
  }
  if (current.stageParent.valid() && !current.stageName.empty()) {
    // The application's stage is the caller's to clean: a failure is reported and the stage left for a
    // later call, which tries again.
    try {
      // The parent must be the caller's own, not merely one root controls: a stage swapped into a
      // folder of root's is not the caller's to have removed.
      platform::FileStatus parentStatus;
      if (platform::StatDescriptor(current.stageParent.descriptor(), parentStatus) != 0 ||
          parentStatus.uid != current.stageOwner ||
          !IsOwnerControlled(current.stageParent, current.stageOwner)) {
        RaiseRestageError(restage_message::kStageParentNotOwnerControlled);
      }
      RemoveBackupTreeChecked(current.stageParent, current.stageName, current.stageIdentity,
                              {.maxEntries = current.maxStageEntries,
                               .maxDuration = kStageRemovalTime,
                               .allowancePerEntry = kStageRemovalTimePerEntry,
                               .clock = *current.clock});
      FlushHandle(current.stageParent);
      current.stageParent.reset();
    } catch (const std::exception&) {
      core::ReportHelperEvent(core::helper_event_row::kStageRestageFailure);
    }
  }
}

}  // namespace hoistwarden::transactions
