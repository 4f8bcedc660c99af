#pragma once

#include <string_view>

namespace shared {

// Whether libcrypto's SHA-256 runs on the CPU's SHA instructions, as its own capability vector says
// (a mask set through its environment counts too). Known for x86 processors; elsewhere false.
bool Sha256UsesCpuInstructions() noexcept;

// The line each program logs once at start-up, saying which of the two it is.
std::string_view Sha256CpuInstructionsNote() noexcept;

}  // namespace shared
