/*
 * Keeps a bounded log of update steps and turns it into a report on demand. Recording adds at the
 * back and evicts from the front, while building a report copies the log, so later recording
 * leaves that report unchanged.
 */
#include "update/core/update_diagnostics.h"

#include <utility>
#include <vector>

namespace glowmere::update {

UpdateDiagnosticsRecorder::UpdateDiagnosticsRecorder(Clock clock) : clock_(std::move(clock)) {}

void UpdateDiagnosticsRecorder::record(UpdateDiagnosticLevel level, const QString& message,
                                       UpdateDiagnosticStage stage, std::exception_ptr error) {
  // Evicting before the append keeps the size at 80 or below: the 81st entry removes the first and
  // makes the dropped count 1.
  if (entries_.size() >= kMaxEntries) {
    entries_.pop_front();
    ++droppedEntryCount_;
  }
  // The entry holds the stage before the level, the reverse of this method's parameters.
  entries_.push_back({clock_(), stage, level, message, std::move(error)});
}

void UpdateDiagnosticsRecorder::clear() {
  entries_.clear();
  droppedEntryCount_ = 0;
}

UpdateProblemReport UpdateDiagnosticsRecorder::buildReport(std::optional<QString> appVersion,
                                                           std::exception_ptr failure,
                                                           std::optional<QString> stagingPath,
                                                           std::optional<QString> updateVersion) const {
  return UpdateProblemReport(clock_(), std::vector<UpdateDiagnosticEntry>(entries_.begin(), entries_.end()),
                             droppedEntryCount_, std::move(failure), std::move(appVersion),
                             std::move(updateVersion), std::move(stagingPath));
}

}  // namespace glowmere::update
