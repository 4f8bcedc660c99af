#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "update/core/update_instant.h"

namespace glowmere::update {

enum class UpdateDiagnosticLevel { kInfo, kWarning, kError };
enum class UpdateDiagnosticStage {
  kCheck,
  kPolicy,
  kDescriptor,
  kDownload,
  kVerify,
  kStage,
  kInstall,
  kCleanup
};

// "info", "warning", "error"; "check", "policy" ... as the report writes them.
QString nameOf(UpdateDiagnosticLevel level);
QString nameOf(UpdateDiagnosticStage stage);

struct UpdateDiagnosticEntry {
  UpdateInstant time;
  UpdateDiagnosticStage stage;
  UpdateDiagnosticLevel level;
  QString message;
  std::exception_ptr error;
};

// What the update client did before a failure, as plain text with secrets removed.
struct UpdateProblemReport {
  static constexpr std::size_t kMaxEntries = 80;

  // Keeps the last 80 of `entries`; those it leaves out join `omittedEntryCount`.
  UpdateProblemReport(UpdateInstant generatedAt, std::vector<UpdateDiagnosticEntry> entries,
                      std::int64_t droppedEntryCount, std::exception_ptr failure,
                      std::optional<QString> appVersion = std::nullopt,
                      std::optional<QString> updateVersion = std::nullopt,
                      std::optional<QString> stagingPath = std::nullopt);

  // The report line by line, every value and message redacted, without a final line break.
  QString toPlainText() const;

  UpdateInstant generatedAt;
  QString packageVersion;
  QString platform;
  QString channel;
  std::vector<UpdateDiagnosticEntry> entries;
  std::int64_t omittedEntryCount = 0;
  std::optional<QString> appVersion;
  std::optional<QString> updateVersion;
  std::optional<QString> stagingPath;
  std::exception_ptr failure;
};

}  // namespace glowmere::update
