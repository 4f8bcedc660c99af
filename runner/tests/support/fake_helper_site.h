#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/fake_helper_script.h"

namespace glowmere::runner::testing {

// The policy the fake helper is installed with.
inline constexpr std::string_view kTestPolicyId = "glowmere-release";
inline constexpr std::string_view kTestPackageId = "com.glowmere.app";
inline constexpr std::string_view kTestApplicationSigner = "Brightfold Inc";

// A copy of the fake helper named "hoistwarden" in `folder`, with its policy beside it and a script.
class FakeHelperSite {
 public:
  explicit FakeHelperSite(const std::filesystem::path& folder);

  std::string helperPath() const { return (folder_ / "hoistwarden").string(); }
  const std::filesystem::path& folder() const noexcept { return folder_; }
  void setScript(const FakeHelperScript& script) const { WriteFakeHelperScript(folder_, script); }
  void openConnectGate() const;

  std::optional<std::string> record(std::string_view name) const;
  // The record once it exists; fails the test and gives "" when it does not appear in time.
  std::string awaitRecord(std::string_view name) const;
  // The helper's process id from its start record.
  pid_t awaitHelperPid() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace glowmere::runner::testing
