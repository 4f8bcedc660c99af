#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

#include "update/core/update_instant.h"
#include "update/core/update_problem_report.h"

namespace glowmere::update {

// Keeps a short log of what the update client did in the current attempt: the last 80 entries and
// how many older ones were dropped, so a report stays small however long the application runs.
class UpdateDiagnosticsRecorder {
 public:
  static constexpr std::size_t kMaxEntries = UpdateProblemReport::kMaxEntries;
  using Clock = std::function<UpdateInstant()>;

  explicit UpdateDiagnosticsRecorder(Clock clock = UpdateInstant::now);

  // Appends an entry stamped now, dropping the oldest one when 80 are held.
  void record(UpdateDiagnosticLevel level, const QString& message, UpdateDiagnosticStage stage,
              std::exception_ptr error = nullptr);
  void clear();

  // A report made now from a copy of the entries and the dropped count.
  UpdateProblemReport buildReport(std::optional<QString> appVersion, std::exception_ptr failure,
                                  std::optional<QString> stagingPath = std::nullopt,
                                  std::optional<QString> updateVersion = std::nullopt) const;

  const std::deque<UpdateDiagnosticEntry>& entries() const { return entries_; }
  std::int64_t droppedEntryCount() const { return droppedEntryCount_; }

 private:
  Clock clock_;
  std::deque<UpdateDiagnosticEntry> entries_;
  std::int64_t droppedEntryCount_ = 0;
};

// An event of the update client for telemetry; it carries no data.
struct UpdateTelemetryEvent {};

// Called by the controller after the state changes of a check, a download and an install. This
// system sends no telemetry, so it does nothing.
inline void emitUpdateTelemetry(const UpdateTelemetryEvent& /*event*/) {}

}  // namespace glowmere::update
