/*
 * Runs a probe program as a separate process against real files and compares the line it prints
 * with the expected text. The protected cases install a signed copy of the probe beside a policy
 * in a test system root; the portable ones put both in a throwaway user's home and run there as
 * that user. `PolicyText` builds the policies, so that a case can differ from a loadable one in a
 * single respect. The tests need root, because they change owners, groups and user ids, and are
 * skipped otherwise.
 */
#if HOISTWARDEN_TEST_ROOTS

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/sha256_hasher.h"
#include "signing_world.h"
#include "throwaway_user.h"
#include "trust/protected_endpoint_registry.h"

namespace hoistwarden::trust {
namespace {

using testing::ReadText;
using testing::WriteText;

// `CreateTransactionEndpoint` and the probe's "recover" argument must get the same id, as the id
// is what ties a recovery to the endpoint stored for it.
constexpr const char* kTransactionId = "0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b";

// Runs the probe at `program` with `arguments` and returns its one line of output.
std::string RunProbe(const std::filesystem::path& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program.string());
  // The pointers refer to the storage of the strings in `arguments`, so they are taken only after
  // the insert above, which may move the strings, and the vector must stay unchanged until the
  // spawn.
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  // posix_spawn finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  int output[2];
  // Close-on-exec keeps the pipe's own descriptors out of the probe. The copy that adddup2 makes
  // as descriptor 1 doesn't inherit that flag, so the probe's standard output stays open.
  if (::pipe2(output, O_CLOEXEC) != 0) {
    return "pipe failed";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  // Reading ends at end of file, which can come only because this process has already closed its
  // own write end. It runs before waitpid, since a probe that writes more than the pipe holds
  // would otherwise block while the test waits for its exit.
  while ((count = ::read(output[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(output[0]);
  int status = 0;
  // posix_spawn returns an error number, and after a failure `child` holds no usable id, so the
  // check comes before waitpid. The exit status is collected but not judged: a probe that refuses
  // a policy and exits with an error still has its message returned.
  if (spawned != 0 || ::waitpid(child, &status, 0) != child) {
    return "the probe did not run";
  }
  // Strips the final line feeds, so "loaded glowmere-user\n" compares equal to "loaded
  // glowmere-user".
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

std::string FileSha256(const std::filesystem::path& path) {
  return core::Sha256Hex<std::runtime_error>(ReadText(path), core::Sha256FailureMessages::Uniform("sha256"));
}

// A canonical helper policy: privileged (exact publisher, the install root) or portable (pinned to
// `helperDigest`, no install roots).
std::string PolicyText(bool portable, const std::string& installRoot, const std::string& helperDigest,
                       std::int64_t minimumProtocol = 1) {
  auto text = [](const std::string& value) { return MakeJsonString(value); };
  auto signer = [&](const char* kind, const std::string& value) {
    return MakeJsonObject({{"kind", text(kind)}, {"value", text(value)}});
  };
  // Stays empty for a portable policy, which makes "allowedInstallRoots" an empty array rather
  // than a missing member.
  JsonArray roots;
  if (!portable) {
    roots.push_back(text(installRoot));
  }
  // The text has no final line feed. Callers may append a single "\n" and the policy still loads,
  // while "\r\n" or "\n\n" is refused as not canonical.
  return SerializeCanonicalJson(MakeJsonObject({
      {"policyVersion", MakeJsonInteger(3)},
      {"policyId", text(portable ? "glowmere-user" : "glowmere-release")},
      {"applicationPackageId", text("com.example.glowmere")},
      {"helperServiceId", text("hoistwarden")},
      {"allowedApplicationSigner", portable ? signer("sha256", std::string(64, 'a'))
                                            : signer("authenticodePublisher", testing::kPublisher)},
      {"allowedHelperSigner",
       portable ? signer("sha256", helperDigest) : signer("authenticodePublisher", testing::kPublisher)},
      {"allowedTargetClasses", MakeJsonArray({text(portable ? "sameUserWritable" : "protectedApplication")})},
      {"allowedInstallRoots", MakeJsonArray(std::move(roots))},
      {"releaseRootPublicKeys",
       MakeJsonArray(
           {MakeJsonObject({{"keyId", text("release-2026")},
                            {"algorithm", text("ed25519")},
                            {"publicKeyBase64", text("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=")}})})},
      {"allowedStrategies", MakeJsonArray({MakeJsonObject({{"strategy", text("directoryReplace")},
                                                           {"provider", text("platformDirectory")}})})},
      {"minimumHelperProtocolVersion", MakeJsonInteger(minimumProtocol)},
  }));
}

// A root-owned install root in the test system root: the signed probe as "hoistwarden" and its policy.
class ProtectedPolicyLoadTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here returns from SetUp and keeps the test's body from running,
  // so the bodies can rely on a signed helper and a valid policy being in place.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    std::filesystem::create_directories(install());
    // Gives "opt/glowmere" and then "opt" mode 0755 whatever the umask was, because a parent that
    // others may write is refused. The loop stops at the system root and leaves that folder alone;
    // it ends only because `install()` lies below that root.
    for (std::filesystem::path folder = install(); folder != world_.systemRoot();
         folder = folder.parent_path()) {
      ::chmod(folder.c_str(), 0755);
    }
    ASSERT_TRUE(world_.sign(POLICY_LOAD_PROBE_PROGRAM, helper().string()));
    ::chmod(helper().c_str(), 0755);
    // An empty helper digest is enough here, as the privileged form names a publisher and leaves
    // that argument unused.
    writePolicy(PolicyText(false, install().string(), "") + "\n");
  }
  std::filesystem::path install() const { return world_.systemRoot() / "opt/glowmere"; }
  std::filesystem::path helper() const { return install() / "hoistwarden"; }
  std::filesystem::path policy() const { return install() / "verna_lift_helper_policy.json"; }
  std::string registry() const { return (world_.systemRoot() / "var/lib/verna-lift/registry").string(); }
  // Removing the old file first matters: a symbolic link at this path is replaced instead of
  // written through, and a policy given to another owner becomes a new file of the test's own
  // user. The chmod then sets the mode independently of the umask.
  void writePolicy(const std::string& text) const {
    std::filesystem::remove(policy());
    WriteText(policy(), text);
    ::chmod(policy().c_str(), 0644);
  }
  std::string probe(std::vector<std::string> arguments) const {
    return RunProbe(helper(), std::move(arguments));
  }
  // Loads for a caller that runs as `user`, with the supplementary group 0 when `rootGroup`.
  std::string probeForCaller(const testing::ThrowawayUser& user, bool rootGroup) const {
    const gid_t groups[] = {0};
    testing::ParkedChild caller([&] {
      // The order is fixed: groups and group ids change while the process is still root, and the
      // user id goes last, because giving it up also gives up the right to change the others. With
      // `rootGroup` false, a count of 0 clears the supplementary groups.
      return ::setgroups(rootGroup ? 1 : 0, groups) == 0 &&
             ::setresgid(user.gid(), user.gid(), user.gid()) == 0 &&
             ::setresuid(user.uid(), user.uid(), user.uid()) == 0;
    });
    // The probe itself still runs as root; only the process whose id it gets has the user's
    // credentials. `caller` stays in scope until the probe has finished.
    return probe({"pipe", std::to_string(caller.pid())});
  }

  testing::SigningWorld world_;
};

// The steps build on each other's state: a load for a pipe caller needs the registration, and a
// recovery also needs an endpoint stored for its transaction. Reordering them changes the expected
// messages.
TEST_F(ProtectedPolicyLoadTest, RegistrationPipeAndRecoveryLoadAgainstTheRegisteredBinding) {
  testing::ThrowawayUser user;
  ASSERT_TRUE(user.made());
  EXPECT_EQ(probe({"validate"}), "loaded glowmere-release");
  EXPECT_EQ(probeForCaller(user, false), "registered protected helper endpoint is unavailable");
  EXPECT_EQ(probe({"register"}), "loaded glowmere-release");
  EXPECT_EQ(probeForCaller(user, false), "loaded glowmere-release");
  // A root caller could write everything.
  EXPECT_EQ(probe({"pipe", std::to_string(::getpid())}),
            "protected helper parent is writable by the named-pipe caller");

  // The helper is registered by now, but nothing is stored yet for this transaction, so the
  // recovery is still refused.
  EXPECT_EQ(probe({"recover", kTransactionId}), "registered protected helper endpoint is unavailable");
  const std::optional<ProtectedHelperEndpointRecord> registered =
      FindEndpointForHelper(registry(), "com.example.glowmere", helper().string());
  ASSERT_TRUE(registered);
  // Stores the registered record under the transaction's id, which is what lets the next recovery
  // load.
  CreateTransactionEndpoint(registry(), kTransactionId, *registered);
  EXPECT_EQ(probe({"recover", kTransactionId}), "loaded glowmere-release");

  // A caller in a group that may write the policy: refused for the pipe, while the modes without a
  // caller still load.
  ::chmod(policy().c_str(), 0664);
  // Mode 0664 adds write for the file's group, and the caller belongs to group 0 only through its
  // supplementary list. The content is unchanged, so the refusal comes from the caller's access
  // and not from the binding.
  EXPECT_EQ(probeForCaller(user, true), "protected helper policy is writable by the named-pipe caller");
  EXPECT_EQ(probe({"validate"}), "loaded glowmere-release");
  EXPECT_EQ(probe({"recover", kTransactionId}), "loaded glowmere-release");
  ::chmod(policy().c_str(), 0644);

  // This policy differs from the registered one only in its minimum protocol version, 2 instead of
  // 1, and in the final line feed. Both the pipe load and the recovery compare against what was
  // recorded earlier, so both refuse it.
  writePolicy(PolicyText(false, install().string(), "", 2));
  EXPECT_EQ(probeForCaller(user, false), "registered protected helper endpoint binding changed");
  EXPECT_EQ(probe({"recover", kTransactionId}), "registered protected helper endpoint binding changed");
}

TEST_F(ProtectedPolicyLoadTest, RefusesPoliciesAndObjectsOutsideTheRules) {
  testing::ThrowawayUser user;
  ASSERT_TRUE(user.made());
  const std::string canonical = PolicyText(false, install().string(), "");
  // `change` damages a valid installation in one way, and `expected` is the line the probe must
  // then print.
  struct Row {
    const char* name;
    std::function<void()> change;
    std::string expected;
  };
  // The size rows bracket the limit: 0 and 1048577 bytes are refused as unbounded, while exactly
  // 1048576 bytes get as far as the check for canonical JSON.
  const std::vector<Row> rows = {
      {"policy symlink",
       [&] {
         // The link's target holds valid canonical text, so the content can't be what causes the
         // refusal.
         WriteText(install() / "elsewhere.json", canonical);
         std::filesystem::remove(policy());
         std::filesystem::create_symlink(install() / "elsewhere.json", policy());
       },
       "protected helper policy has unsafe filesystem metadata"},
      {"0 bytes", [&] { writePolicy(""); }, "protected policy is not a bounded regular file"},
      {"1048577 bytes", [&] { writePolicy(std::string(1048577, ' ')); },
       "protected policy is not a bounded regular file"},
      // Read whole: leading spaces before the canonical text parse, and only then fail as not canonical.
      {"1048576 bytes are read",
       [&] { writePolicy(std::string(1048576 - canonical.size(), ' ') + canonical); },
       "protected helper policy is not canonical JSON"},
      {"CRLF", [&] { writePolicy(canonical + "\r\n"); }, "protected helper policy is not canonical JSON"},
      {"two LF", [&] { writePolicy(canonical + "\n\n"); }, "protected helper policy is not canonical JSON"},
      {"group-writable with a non-zero gid",
       [&] {
         ::chown(policy().c_str(), 0, user.gid());
         ::chmod(policy().c_str(), 0664);
       },
       "protected helper policy grants untrusted write authority"},
      {"ancestor writable by others", [&] { ::chmod(install().parent_path().c_str(), 0777); },
       "protected helper parent grants untrusted write authority"},
      {"policy owned by a throwaway user", [&] { ::chown(policy().c_str(), user.uid(), user.gid()); },
       "protected helper policy owner or DACL protection is invalid"},
      {"policy in another letter case",
       [&] { std::filesystem::rename(policy(), install() / "Verna_Lift_Helper_Policy.json"); },
       "protected helper policy is unavailable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    EXPECT_EQ(probe({"validate"}), row.expected);
    // Undoes whatever the row did. Removing a file that doesn't exist is no error, so the same
    // steps serve each row; `writePolicy` also brings back the policy's owner and mode.
    std::filesystem::remove(install() / "Verna_Lift_Helper_Policy.json");
    std::filesystem::remove(install() / "elsewhere.json");
    ::chmod(install().parent_path().c_str(), 0755);
    writePolicy(canonical + "\n");
    // Proves that the installation loads again. It is fatal because leftovers of one row would
    // falsify the results of the next.
    ASSERT_EQ(probe({"validate"}), "loaded glowmere-release");
  }
}

// A portable helper and its policy in the user's own folder, loaded as the user.
TEST(PortablePolicyLoad, LoadsOnlyAPortablePolicyPinnedToASignedHelper) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << testing::kNeedsRootMessage;
  }
  testing::SigningWorld world;
  ASSERT_TRUE(world.ready());
  testing::ThrowawayUser user;
  ASSERT_TRUE(user.made());
  const std::filesystem::path folder = user.home() / "app";
  std::filesystem::create_directories(folder);
  const std::filesystem::path signedHelper = folder / "hoistwarden";
  ASSERT_TRUE(world.sign(POLICY_LOAD_PROBE_PROGRAM, signedHelper.string()));
  // The unsigned copy gets a folder of its own, since the policy is placed beside the helper under
  // a fixed name.
  const std::filesystem::path unsignedFolder = user.home() / "unsigned";
  std::filesystem::create_directories(unsignedFolder);
  std::filesystem::copy_file(POLICY_LOAD_PROBE_PROGRAM, unsignedFolder / "hoistwarden");
  // Taken from the signed copy in place, as that is the file a portable policy has to pin.
  const std::string digest = FileSha256(signedHelper);

  struct Row {
    const char* name;
    std::filesystem::path helper;
    std::string policyText;  // empty: a symbolic link to a valid policy
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"pinned portable policy", signedHelper, PolicyText(true, "", digest), "loaded glowmere-user"},
      {"privileged policy", signedHelper, PolicyText(false, folder.string(), ""),
       "portable helper policy grants unsupported authority"},
      {"unpinned helper digest", signedHelper, PolicyText(true, "", std::string(64, 'c')),
       "portableElevationRejected"},
      {"unsigned helper", unsignedFolder / "hoistwarden",
       PolicyText(true, "", FileSha256(unsignedFolder / "hoistwarden")), "unsigned or untrusted helper"},
      {"policy symlink", signedHelper, "", "portable helper policy has unsafe filesystem metadata"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path rowPolicy = row.helper.parent_path() / "verna_lift_helper_policy.json";
    // The rows for the signed helper share one policy path, and create_symlink fails when
    // something already exists there.
    std::filesystem::remove(rowPolicy);
    if (row.policyText.empty()) {
      WriteText(folder / "real.json", PolicyText(true, "", digest));
      std::filesystem::create_symlink(folder / "real.json", rowPolicy);
    } else {
      WriteText(rowPolicy, row.policyText + "\n");
    }
    // The test creates these files as root, so they are handed to the user after the last write.
    // lchown changes a symbolic link itself and not its target.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user.home())) {
      ::lchown(entry.path().c_str(), user.uid(), user.gid());
    }
    ::chmod(row.helper.c_str(), 0755);
    // getpid is called inside the lambda, so the probe is given the id of the process that starts
    // it.
    const std::string outcome = user.run([&] {
      return RunProbe(row.helper, {"portable", std::to_string(::getpid())});
    });
    EXPECT_EQ(outcome, row.expected);
  }
}

}  // namespace
}  // namespace hoistwarden::trust

#endif
