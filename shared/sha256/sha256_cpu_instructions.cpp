/*
 * Reduces libcrypto's text about its CPU capabilities to one yes or no, which the note turns into
 * a log line. The processor itself is not asked, so the answer follows what libcrypto uses. A text
 * that is absent or does not parse counts as no.
 */
#include "sha256/sha256_cpu_instructions.h"

#include <openssl/crypto.h>

#include <charconv>
#include <cstdint>

namespace shared {
namespace {

// libcrypto describes its x86 capability vector as "CPUINFO: OPENSSL_ia32cap=0x<words 1,0>:0x<words 3,2>
// ...", where word 2 holds the processor's extended features (CPUID leaf 7, EBX): bit 29 is SHA.
constexpr std::string_view kIa32CapabilityKey = "OPENSSL_ia32cap=0x";
constexpr std::uint64_t kShaExtensionsBit = std::uint64_t{1} << 29;

bool CapabilityVectorListsShaExtensions(std::string_view cpuInfo) {
  const std::size_t key = cpuInfo.find(kIa32CapabilityKey);
  if (key == std::string_view::npos) {
    return false;
  }
  // Starts after the key, whose own "0x" belongs to words 1,0. With
  // "OPENSSL_ia32cap=0x1:0x20000000" the number read is 0x20000000, which is bit 29, so the result
  // is true.
  const std::size_t extended = cpuInfo.find(":0x", key + kIa32CapabilityKey.size());
  if (extended == std::string_view::npos) {
    return false;
  }
  const std::string_view words = cpuInfo.substr(extended + 3);
  std::uint64_t value = 0;
  // Parsing stops at the first character that is not a hex digit, so later fields do no harm; a
  // number over 64 bits gives an error and thus false.
  const std::from_chars_result read = std::from_chars(words.data(), words.data() + words.size(), value, 16);
  return read.ec == std::errc() && (value & kShaExtensionsBit) != 0;
}

}  // namespace

bool Sha256UsesCpuInstructions() noexcept {
  const char* const cpuInfo = OpenSSL_version(OPENSSL_CPU_INFO);
  // The null test must come first, since a string_view cannot be built from a null pointer.
  return cpuInfo != nullptr && CapabilityVectorListsShaExtensions(cpuInfo);
}

std::string_view Sha256CpuInstructionsNote() noexcept {
  return Sha256UsesCpuInstructions() ? "SHA-256 runs on the CPU's SHA instructions."
                                     : "SHA-256 runs without the CPU's SHA instructions.";
}

}  // namespace shared
