/*
 * Checks the translation between owner, group and mode on one side and a security descriptor on
 * the other. One table starts from SDDL text and expects a mode or a refusal, the second starts
 * from a mode and expects the text, and a last test goes from mode to descriptor and back. Both
 * directions take the same fake account lookup, since a user's primary group decides how the group
 * is written.
 */
#include "platform/posix_security.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/fake_user_accounts.h"
#include "platform/sddl.h"

namespace hoistwarden::platform {
namespace {

// A passwd of three users: root, 1000 (primary group 1000) and 2000 (primary group 50).
const testing::FakeUserAccounts PrimaryGroupOf({{0, 0}, {1000, 1000}, {2000, 50}});

// Goes through text so that a mismatch prints as readable SDDL.
std::string Derived(const PosixSecurity& security) {
  return FormatSddl(DeriveSecurityDescriptor(security, PrimaryGroupOf));
}

TEST(PosixSecurityTest, CreationMapsTheHelpersDescriptorsOntoOwnerGroupAndMode) {
  // An empty expected value means that the mapping refuses the descriptor, although the text
  // itself parses.
  struct Row {
    const char* name;
    const char* sddl;
    bool directory;
    bool executable;
    std::optional<PosixSecurity> expected;
  };
  const std::string user = "S-1-22-1-1000";
  const std::string exactUser = "O:" + user + "G:" + user + "D:P(A;OICI;FA;;;" + user + ")(A;OICI;FA;;;SY)";
  const std::string exactUserFile = "O:" + user + "G:" + user + "D:P(A;;FA;;;" + user + ")(A;;FA;;;SY)";
  const std::string portableRestage =
      "O:" + user + "G:" + user + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + ")";
  const char* installer = "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)";
  // In the installer rows the owner BA has full access, 7, and BU's read and execute, 5, reach
  // both group and others: 0755. For a plain file the execute bits drop out, giving 0644. The
  // entry for SY adds no bits, so the exact-user directory stays 0700. A user's SID as group
  // stands for the primary group, so 2000 yields group 50.
  const Row rows[] = {
      {"installer directory", installer, true, false, PosixSecurity{0, 0, 0755, true, false}},
      {"installer file", installer, false, false, PosixSecurity{0, 0, 0644, false, false}},
      {"installer program", installer, false, true, PosixSecurity{0, 0, 0755, false, false}},
      {"exact-user directory", exactUser.c_str(), true, false, PosixSecurity{1000, 1000, 0700, true, false}},
      {"exact-user file", exactUserFile.c_str(), false, false, PosixSecurity{1000, 1000, 0600, false, false}},
      {"portable restage", portableRestage.c_str(), true, false,
       PosixSecurity{1000, 1000, 0700, true, false}},
      {"user with another primary group", "O:S-1-22-1-2000G:S-1-22-1-2000D:P(A;;FA;;;S-1-22-1-2000)", false,
       false, PosixSecurity{2000, 50, 0600, false, false}},
      {"group entry", "O:S-1-22-1-1000G:S-1-22-2-50D:P(A;;FA;;;S-1-22-1-1000)(A;;GR;;;S-1-22-2-50)", false,
       false, PosixSecurity{1000, 50, 0640, false, false}},
      {"users reach every class", "O:SYG:BAD:P(A;;GR;;;AU)", true, false,
       PosixSecurity{0, 0, 0444, true, false}},
      {"not protected", "O:BAG:BAD:(A;;FA;;;BA)", true, false, std::nullopt},
      {"no owner", "G:BAD:P(A;;FA;;;BA)", true, false, std::nullopt},
      {"no DACL", "O:BAG:BA", true, false, std::nullopt},
      {"deny entry", "O:BAG:BAD:P(A;;FA;;;BA)(D;;FA;;;BU)", true, false, std::nullopt},
      {"inherit-only entry", "O:BAG:BAD:P(A;OICIIO;FA;;;BA)", true, false, std::nullopt},
      {"inherited entry", "O:BAG:BAD:P(A;ID;FA;;;BA)", true, false, std::nullopt},
      {"another user's entry", "O:BAG:BAD:P(A;;FA;;;S-1-22-1-1000)", true, false, std::nullopt},
      {"foreign owner", "O:S-1-5-21-1-2-3-4G:BAD:P(A;;FA;;;BA)", true, false, std::nullopt},
      {"users as owner", "O:BUG:BAD:P(A;;FA;;;BA)", true, false, std::nullopt},
      {"user without passwd entry", "O:S-1-22-1-3000G:S-1-22-1-3000D:P(A;;FA;;;S-1-22-1-3000)", true, false,
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Parsing has to succeed even for the refused rows, or a typo in the text would pass for a
    // refusal.
    const std::optional<SecurityDescriptor> descriptor = ParseSddl(row.sddl);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(PosixSecurityFromDescriptor(*descriptor, row.directory, row.executable, PrimaryGroupOf),
              row.expected);
  }
}

TEST(PosixSecurityTest, ReadbackDerivesTheDescriptorFromOwnerGroupModeAndAcl) {
  struct Row {
    const char* name;
    PosixSecurity security;
    const char* sddl;
  };
  // Each nonzero permission digit becomes one entry after a fixed one for SY: 0751 gives FA to the
  // owner, GRGX to the group and GX to BU. A digit of 0 gives none, as for 0004, where only BU's
  // read follows SY. Root as owner is written SY too, hence the doubled entry. An access ACL or a
  // set-group-id bit drops the P after D:, and creation refuses a descriptor that is not
  // protected.
  const Row rows[] = {
      {"exact-user directory",
       {1000, 1000, 0700, true, false},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-1000)"},
      {"exact-user file",
       {1000, 1000, 0600, false, false},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:P(A;;FA;;;SY)(A;;FA;;;S-1-22-1-1000)"},
      {"executable file shows no execute right",
       {1000, 1000, 0700, false, false},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:P(A;;FA;;;SY)(A;;FA;;;S-1-22-1-1000)"},
      {"private group shows its members",
       {1000, 1000, 0770, true, false},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-1000)(A;OICI;FA;;;S-1-22-2-"
       "1000)"},
      {"another group",
       {1000, 50, 0751, true, false},
       "O:S-1-22-1-1000G:S-1-22-2-50D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-1000)(A;OICI;GRGX;;;S-1-22-2-50)"
       "(A;OICI;GX;;;BU)"},
      {"root directory",
       {0, 0, 0755, true, false},
       "O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;SY)(A;OICI;GRGX;;;BA)(A;OICI;GRGX;;;BU)"},
      {"owner without rights",
       {1000, 1000, 0004, false, false},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:P(A;;FA;;;SY)(A;;GR;;;BU)"},
      {"user without passwd entry",
       {3000, 3000, 0600, false, false},
       "O:S-1-22-1-3000G:S-1-22-2-3000D:P(A;;FA;;;SY)(A;;FA;;;S-1-22-1-3000)"},
      {"access ACL",
       {1000, 1000, 0700, true, true},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-1000)"},
      {"set-group-id directory",
       {1000, 1000, 02700, true, false},
       "O:S-1-22-1-1000G:S-1-22-1-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-1000)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Derived(row.security), row.sddl);
  }
}

TEST(PosixSecurityTest, CreatedSecurityReadsBackToTheSameOwnerGroupAndMode) {
  // The files here carry no execute bits, because the way back is asked with executable false and
  // would drop them; directories keep theirs.
  const PosixSecurity created[] = {
      {1000, 1000, 0700, true, false}, {1000, 1000, 0600, false, false}, {0, 0, 0755, true, false},
      {0, 0, 0644, false, false},      {1000, 50, 0640, false, false},
  };
  for (const PosixSecurity& security : created) {
    SCOPED_TRACE(Derived(security));
    const SecurityDescriptor derived = DeriveSecurityDescriptor(security, PrimaryGroupOf);
    EXPECT_EQ(PosixSecurityFromDescriptor(derived, security.directory, false, PrimaryGroupOf), security);
  }
}

}  // namespace
}  // namespace hoistwarden::platform
