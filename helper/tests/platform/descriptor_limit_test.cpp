/*
 * Checks that a process started with a low soft limit on open descriptors can lift it to its hard
 * limit.
 */
#include "platform/descriptor_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "child_process.h"

namespace hoistwarden::platform {
namespace {

TEST(DescriptorLimitTest, RaisesTheSoftLimitToTheHardOne) {
  const std::string report = testing::RunWithDescriptorLimit(64, []() -> std::string {
    if (RaiseDescriptorLimitToHard() != 0) {
      return "not raised";
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Compares the two limits with each other because the hard one differs between machines.
    return limit.rlim_cur == limit.rlim_max ? "raised to the hard limit" : "raised to another value";
  });
  EXPECT_EQ(report, "raised to the hard limit");
}

}  // namespace
}  // namespace hoistwarden::platform
