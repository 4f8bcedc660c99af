#pragma once

#include "logging/log_facility.h"

namespace glowmere::update {

// Logs once, at start-up, as information of "glowmere.updates", whether the update client's
// SHA-256 runs on the CPU's SHA instructions: its verification speed hangs on it.
void logSha256CpuInstructions(logging::LogFacility& facility = logging::LogFacility::instance());

}  // namespace glowmere::update
