/*
 * Logs the SHA-256 instruction note at information level under the update logger's name.
 */
#include "update/client/sha256_cpu_instructions_log.h"

#include "logging/logger.h"
#include "sha256/sha256_cpu_instructions.h"
#include "update/client/update_failure_log.h"

namespace glowmere::update {

void logSha256CpuInstructions(logging::LogFacility& facility) {
  const std::string_view note = shared::Sha256CpuInstructionsNote();
  // The length is passed along because a string_view need not end in a null character.
  logging::Logger(kUpdateLoggerName, facility)
      .log(logging::log_levels::kInfo, QString::fromLatin1(note.data(), static_cast<qsizetype>(note.size())));
}

}  // namespace glowmere::update
