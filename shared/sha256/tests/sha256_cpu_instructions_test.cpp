/*
 * Compares the library's answer and its log line with what the processor itself reports through
 * CPUID; on other architectures the expected answer is no.
 */
#include "sha256/sha256_cpu_instructions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace shared {
namespace {

TEST(Sha256CpuInstructions, SaysWhatTheProcessorOffers) {
  // A mask changes libcrypto's view but not CPUID, so the two could rightly differ.
  if (std::getenv("OPENSSL_ia32cap") != nullptr) {
    GTEST_SKIP() << "libcrypto's capabilities are masked through OPENSSL_ia32cap";
  }
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  // The call returns 0 when the processor lacks leaf 7, which then counts as not offered.
  const bool offered = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_SHA) != 0;
#else
  const bool offered = false;
#endif
  EXPECT_EQ(Sha256UsesCpuInstructions(), offered);
  EXPECT_EQ(Sha256CpuInstructionsNote(), offered ? "SHA-256 runs on the CPU's SHA instructions."
                                                 : "SHA-256 runs without the CPU's SHA instructions.");
}

}  // namespace
}  // namespace shared
