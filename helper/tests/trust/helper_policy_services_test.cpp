/*
 * Checks the policy services against independent references: a validator for tokens, the known
 * SHA-256 of "abc", the system clock and the link /proc/self/exe. The second test writes a policy
 * file, opens it beneath a directory handle and passes that one handle to the reader and to the
 * path lookup. It then removes the file and uses the handle again.
 */
#include "trust/helper_policy_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/text_validators.h"
#include "platform/file_system_calls.h"
#include "platform/path_walk_calls.h"
#include "scratch_directory.h"
#include "trust/windows_helper_policy_error.h"

namespace hoistwarden::trust {
namespace {

TEST(HelperPolicyServices, TokensDigestsClockAndOwnPath) {
  // A set drops duplicates, so a size of 64 at the end means that no two tokens were equal.
  std::set<std::string> tokens;
  for (int index = 0; index < 64; ++index) {
    const std::string token = GenerateSecureReadyToken();
    EXPECT_TRUE(core::IsBase64UrlNonce(token)) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 64u);
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Bytes("abc")[0], 0xba);
  const std::int64_t system = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  // Both values are in milliseconds, so the clocks may differ by up to one minute.
  EXPECT_LE(std::abs(CurrentUnixTimeMilliseconds() - system), 60000);
  EXPECT_EQ(HelperExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(HelperPolicyServices, ReadsBoundedPolicyTextAndDropsOneLineFeed) {
  testing::ScratchDirectory scratch;
  struct Row {
    const char* name;
    std::string content;
    std::string expected;  // the text, or the message
  };
  for (const Row& row :
       {Row{"one LF dropped", "{}\n", "{}"}, Row{"only one LF", "{}\n\n", "{}\n"},
        Row{"CR kept", "{}\r\n", "{}\r"}, Row{"empty", "", "protected policy is not a bounded regular file"},
        Row{"largest", std::string(1048576, 'x'), std::string(1048576, 'x')},
        Row{"too large", std::string(1048577, 'x'), "protected policy is not a bounded regular file"}}) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path file = scratch.path() / "policy.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << row.content;
    platform::OwnedHandle directory;
    ASSERT_EQ(platform::OpenDirectoryWithoutLinks(scratch.path().string(), directory), 0);
    platform::OwnedHandle handle;
    ASSERT_EQ(platform::OpenBeneath(directory.get(), "policy.json", platform::OpenAccess::read,
                                    platform::OpenKind::nonDirectory, false, 0, handle),
              0);
    // One column serves both outcomes: a text returned where a message is expected fails the first
    // comparison, and an unexpected refusal fails the second.
    try {
      EXPECT_EQ(ReadBoundedPolicyText(handle), row.expected);
    } catch (const WindowsHelperPolicyError& error) {
      EXPECT_EQ(error.what(), row.expected);
    }
    EXPECT_EQ(FinalPolicyPath(handle), file.string());
    // The open handle keeps the removed file alive, so the next lookup works on a valid descriptor
    // whose file no longer has a name.
    std::filesystem::remove(file);
    try {
      FinalPolicyPath(handle);
      // Records a failure without throwing, so the handler below can't swallow it.
      ADD_FAILURE() << "the final path of a removed file was accepted";
    } catch (const WindowsHelperPolicyError& error) {
      EXPECT_STREQ(error.what(), "protected policy final path changed");
    }
  }
}

}  // namespace
}  // namespace hoistwarden::trust
