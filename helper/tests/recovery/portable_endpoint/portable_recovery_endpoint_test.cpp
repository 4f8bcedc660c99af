/*
 * Checks how a portable recovery endpoint is built, validated and compared with other paths. The
 * build helper returns one valid endpoint, and the tests either alter a copy of it or hand the
 * builder one bad input at a time, expecting an exact refusal text. A digest over policy, helper
 * and user names the host directory, so the helper and policy paths follow from it. The later
 * tests use those derived paths to decide whether a stage, a target or a source pair touches that
 * directory.
 */
#include "recovery/portable_endpoint/portable_recovery_endpoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_message.h"
#include "recovery/persistent_records/portable_record_samples.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::PortablePolicy;

// Only the form matters here: 64 lower-case hex digits. The shorter "abc" is refused in
// BuildRefusals.
const std::string kPolicyDigest(64, 'c');
constexpr std::string_view kUser = "S-1-22-1-1500";
constexpr std::string_view kLocalAppData = "/home/ada/.local/share";

// The valid baseline. Each call builds a new endpoint, so a test may change its copy without
// affecting another.
PortableRecoveryEndpoint Endpoint() {
  return BuildPortableRecoveryEndpoint(kLocalAppData, PortablePolicy(), testing::kPortableHelperDigest,
                                       kPolicyDigest, kUser);
}

// Yields the message of the host error that the action throws, or kNoError when it throws nothing,
// so accepted and refused rows share one comparison.
template <typename Action>
std::string HostError(Action&& action) {
  return ErrorMessage<WindowsPortableRecoveryHostError>(std::forward<Action>(action));
}

TEST(PortableRecoveryEndpoint, BuildsTheBoundHostDirectory) {
  const PortableRecoveryEndpoint endpoint = Endpoint();
  // The digest covers these lines in this order, joined by single newlines and with none after the
  // SID. A change to the order, a separator or the version line gives another digest, and with it
  // another host directory.
  const std::string binding = "portable-recovery-host-v1\nglowmere-user\nglowmere\n" +
                              testing::kPortableHelperDigest + "\n" + kPolicyDigest + "\nS-1-22-1-1500";
  EXPECT_EQ(endpoint.endpointSha256, trust::Sha256Hex(binding));
  // The digest of the binding comes first and the helper digest below it, so another user or
  // policy leads to a separate folder even with the same helper.
  const std::string host = "/home/ada/.local/share/verna_lift_portable_recovery_host_v1/" +
                           endpoint.endpointSha256 + "/" + testing::kPortableHelperDigest;
  EXPECT_EQ(endpoint.hostDirectory, host);
  EXPECT_EQ(endpoint.helperPath, host + "/hoistwarden");
  EXPECT_EQ(endpoint.policyPath, host + "/verna_lift_helper_policy.json");
}

TEST(PortableRecoveryEndpoint, BuildRefusals) {
  struct Row {
    const char* name;
    std::function<void()> build;
    std::string expected;
  };
  const std::string authority(portable_host_message::kAuthorityInvalid);
  const auto build = [](std::string_view rootView, std::string_view helperView, std::string_view policyView,
                        std::string_view userView) {
    // The views are copied into strings because the returned closure runs later, in the loop, when
    // temporaries such as std::string(64, 'A') are gone. Capturing the views would leave them
    // dangling.
    const std::string root(rootView), helper(helperView), policy(policyView), user(userView);
    return [=] { BuildPortableRecoveryEndpoint(root, PortablePolicy(), helper, policy, user); };
  };
  const std::string helper = testing::kPortableHelperDigest;
  // Each row spoils one input and keeps the rest valid, so the refusal has one cause. The digest
  // of 64 'e' is well formed and fails for being another helper's. A missing SID has its own
  // message, whereas the well-formed S-1-5-18 is refused as an authority.
  const std::vector<Row> rows = {
      {"a relative folder", build("home/ada", helper, kPolicyDigest, kUser), authority},
      {"a dot-dot segment", build("/home/ada/../bob", helper, kPolicyDigest, kUser), authority},
      {"an upper-case helper digest", build(kLocalAppData, std::string(64, 'A'), kPolicyDigest, kUser),
       authority},
      {"another helper digest", build(kLocalAppData, std::string(64, 'e'), kPolicyDigest, kUser), authority},
      {"a short policy digest", build(kLocalAppData, helper, "abc", kUser), authority},
      {"LocalSystem", build(kLocalAppData, helper, kPolicyDigest, "S-1-5-18"), authority},
      {"no SID", build(kLocalAppData, helper, kPolicyDigest, ""),
       std::string(portable_host_message::kSidInvalid)},
      {"a privileged policy",
       [] {
         // This policy carries the same helper digest that is passed to the build, so the refusal
         // must come from its other contents, not from a digest mismatch.
         const trust::WindowsHelperPolicy privileged(
             {"glowmere-release", "glowmere", "hoistwarden", "authenticodePublisher", "Brightfold Inc",
              "authenticodePublisher", "Brightfold Inc", testing::kPortableHelperDigest},
             {"/opt/glowmere"}, {"protectedApplication"}, {{"release-2026", "ed25519", "AQ=="}},
             {{"directoryReplace", "platformDirectory"}}, 1);
         BuildPortableRecoveryEndpoint(kLocalAppData, privileged, testing::kPortableHelperDigest,
                                       kPolicyDigest, kUser);
       },
       authority},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HostError(row.build), row.expected);
  }
}

TEST(PortableRecoveryEndpoint, Validation) {
  struct Row {
    const char* name;
    std::function<void(PortableRecoveryEndpoint&)> change;
    std::string expected;
  };
  const std::string binding(portable_host_message::kPathBindingChanged);
  const std::string authority(portable_host_message::kAuthorityInvalid);
  // Two messages are told apart. A field that is unacceptable by itself gives the authority
  // message, and one that is well formed but disagrees with the stored digest or paths gives the
  // binding message. User 1501 is a valid SID, yet the digest was made for 1500. The folder "home"
  // also disagrees with the stored paths, but its form is what gets reported.
  const std::vector<Row> rows = {
      {"unchanged", [](PortableRecoveryEndpoint&) {}, kNoError},
      {"a trailing separator", [](PortableRecoveryEndpoint& e) { e.helperPath += "/"; }, kNoError},
      {"a dot segment", [](PortableRecoveryEndpoint& e) { e.hostDirectory += "/."; }, kNoError},
      {"another letter case", [](PortableRecoveryEndpoint& e) { e.helperPath.back() = 'N'; }, binding},
      {"a digest bound to another user", [](PortableRecoveryEndpoint& e) { e.userSid = "S-1-22-1-1501"; },
       binding},
      {"version 2", [](PortableRecoveryEndpoint& e) { e.version = 2; }, authority},
      {"no policy id", [](PortableRecoveryEndpoint& e) { e.policyId.clear(); }, authority},
      {"a relative folder", [](PortableRecoveryEndpoint& e) { e.localAppDataPath = "home"; }, authority},
      {"another policy file", [](PortableRecoveryEndpoint& e) { e.policyPath += ".old"; }, binding},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so that changes do not add up.
    PortableRecoveryEndpoint endpoint = Endpoint();
    row.change(endpoint);
    EXPECT_EQ(HostError([&] { endpoint.validate(); }), row.expected);
  }
}

TEST(PortableRecoveryEndpoint, ComparablePaths) {
  // The "." goes, "Bar/.." cancels out and the trailing slashes are dropped, while letter case
  // stays. This is why validation accepts a trailing separator but not a different case.
  EXPECT_EQ(NormalizeComparablePath("/Foo/./Bar/../Baz//"), "/Foo/Baz");
  EXPECT_EQ(NormalizeComparablePath("/"), "/");
}

TEST(PortableRecoveryEndpoint, DisjointFromMutationRoots) {
  const PortableRecoveryEndpoint endpoint = Endpoint();
  struct Row {
    const char* name;
    std::string stage;
    std::string target;
    bool refused;
  };
  // Overlap counts in both directions: a root may neither lie in the host directory nor contain
  // it, as /home/ada/.local does. A relative root cannot be placed at all and is refused with the
  // same message.
  const std::vector<Row> rows = {
      {"elsewhere", "/home/ada/stage", "/home/ada/apps/glowmere", false},
      {"the stage is the host directory", endpoint.hostDirectory, "/home/ada/apps/glowmere", true},
      {"the stage lies inside it", endpoint.hostDirectory + "/stage", "/home/ada/apps/glowmere", true},
      {"the target contains it", "/home/ada/stage", "/home/ada/.local", true},
      {"a relative stage", "stage", "/home/ada/apps/glowmere", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HostError([&] { endpoint.requireDisjointFrom(row.stage, row.target); }),
              row.refused ? std::string(portable_host_message::kOverlapsMutationRoot) : kNoError);
  }
}

TEST(PortableRecoveryEndpoint, ClassifiesSources) {
  const PortableRecoveryEndpoint endpoint = Endpoint();
  struct Row {
    const char* name;
    std::string helper;
    std::string policy;
    // 1 means the endpoint's own pair, 0 an unrelated folder holding both files under their fixed
    // names, and 2 any other combination in these rows.
    int expected;
  };
  const std::string host = endpoint.hostDirectory;
  // The fixed names alone do not earn a 0. In /home/ada/.local/share both names are right, but
  // that folder contains the host directory, so the answer is 2. A pair with just one matching
  // half is also 2, never 1.
  const std::vector<Row> rows = {
      {"its own pair", endpoint.helperPath, endpoint.policyPath, 1},
      {"its own pair through a dot segment", host + "/./hoistwarden", host + "/verna_lift_helper_policy.json",
       1},
      {"an application elsewhere", "/home/ada/apps/glowmere/hoistwarden",
       "/home/ada/apps/glowmere/verna_lift_helper_policy.json", 0},
      {"only the helper matches", endpoint.helperPath, "/home/ada/apps/verna_lift_helper_policy.json", 2},
      {"another policy file name", "/home/ada/apps/hoistwarden", "/home/ada/apps/policy.json", 2},
      {"another letter case of the helper name", "/home/ada/apps/Hoistwarden",
       "/home/ada/apps/verna_lift_helper_policy.json", 2},
      {"a folder above the host directory", "/home/ada/.local/share/hoistwarden",
       "/home/ada/.local/share/verna_lift_helper_policy.json", 2},
      {"relative paths", "hoistwarden", "verna_lift_helper_policy.json", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(endpoint.classifySource(row.helper, row.policy), row.expected);
  }
}

}  // namespace
}  // namespace hoistwarden::recovery
