/*
 * Draws 128 random bits, fixes the version and variant bits, and formats the rest as a UUID.
 */
#include "engine/fresh_id.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

namespace lumen {

namespace {

// The generator is shared by all threads and is not itself thread-safe, so both draws happen under
// this lock.
std::mutex generatorMutex;
std::mt19937_64 generator{std::random_device{}()};

}  // namespace

std::string freshId() {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  {
    std::lock_guard lock(generatorMutex);
    high = generator();
    low = generator();
  }
  // Version 4, variant 1.
  high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
  // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
  low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%08llx-%04llx-%04llx-%04llx-%012llx",
                static_cast<unsigned long long>(high >> 32),
                static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text.data();
}

}  // namespace lumen
