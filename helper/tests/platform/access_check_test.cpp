/*
 * Checks how a caller's access to an object is worked out from owner, group and mode, and that a
 * credential snapshot agrees with the kernel. The table test computes over made-up ids, so it
 * needs neither root nor real files, while the snapshot test reads the running process.
 */
#include "platform/access_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace hoistwarden::platform {
namespace {

TEST(AccessCheckTest, GrantsTheBitsOfTheCallersClassWithRootOverriding) {
  // The member belongs to group 50 through its supplementary list alone; its own gid 2000 serves
  // the effective group row.
  const CredentialSnapshot root{0, 0, {}};
  const CredentialSnapshot owner{1000, 1000, {}};
  const CredentialSnapshot member{2000, 2000, {50}};
  const CredentialSnapshot stranger{3000, 3000, {}};
  struct Row {
    const char* name;
    PosixSecurity object;
    CredentialSnapshot token;
    std::uint32_t granted;
  };
  // One class of bits decides, without adding the others: under 0077 the owner's digit is 0, so
  // uid 1000 gets 0 although a stranger would get 7.
  const Row rows[] = {
      {"root reads and writes a private file", {1000, 50, 0600, false, false}, root, 6},
      {"root executes a file with any execute bit", {1000, 50, 0601, false, false}, root, 7},
      {"root enters any directory", {1000, 50, 0000, true, false}, root, 7},
      {"owner gets the owner bits", {1000, 50, 0640, false, false}, owner, 6},
      {"owner bits apply even when others get more", {1000, 50, 0077, false, false}, owner, 0},
      {"supplementary group member", {1000, 50, 0750, true, false}, member, 5},
      {"effective group member", {1000, 2000, 0730, true, false}, member, 3},
      {"everyone else", {1000, 50, 0751, true, false}, stranger, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GrantedAccess(row.object, row.token), row.granted);
    EXPECT_TRUE(AccessCheck(row.object, row.token, row.granted));
    EXPECT_EQ(AccessCheck(row.object, row.token, kWriteAccess), (row.granted & kWriteAccess) != 0);
  }
}

TEST(AccessCheckTest, SnapshotsTheRunningProcess) {
  const CredentialSnapshot token = CurrentCredentials();
  EXPECT_EQ(token.uid, ::geteuid());
  EXPECT_EQ(token.gid, ::getegid());
  // With a size of 0, getgroups stores nothing and returns the number of supplementary groups.
  EXPECT_EQ(static_cast<int>(token.groups.size()), ::getgroups(0, nullptr));
}

}  // namespace
}  // namespace hoistwarden::platform
