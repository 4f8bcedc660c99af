/*
 * Draws 32 bytes twice and expects two different results, the first also not all zero, so a call
 * that reports success without writing is noticed.
 */
#include "platform/random_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace hoistwarden::platform {
namespace {

TEST(FillRandomBytes, TwoDrawsOfThirtyTwoBytesDiffer) {
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(FillRandomBytes(first));
  ASSERT_TRUE(FillRandomBytes(second));
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
}

}  // namespace
}  // namespace hoistwarden::platform
