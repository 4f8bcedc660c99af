/*
 * Pins down how SIDs move between three forms: text such as S-1-5-18, the binary Sid buffer, and
 * the uid, gid or principal they stand for. The table tests send a text through SidFromText and
 * compare what SidToText or PrincipalOfSid makes of the result, while the binary test fixes the
 * byte layout between them. Text or bytes that break the format are expected to give nullopt.
 */
#include "platform/sid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hoistwarden::platform {
namespace {

TEST(SidTest, ParsesTextFormsAndAliasesIntoTheBinaryForm) {
  struct Row {
    std::string text;
    std::optional<std::string> canonical;  // nullopt: refused
  };
  // The long numbers sit on the limits: 281474976710655 is 2^48 - 1, the largest six-byte
  // authority, and 4294967295 is 2^32 - 1, the largest sub-authority, so one more of either is
  // refused. Fifteen sub-authorities pass and sixteen do not.
  const Row rows[] = {
      {"S-1-5-18", "S-1-5-18"},
      {"S-1-22-1-1000", "S-1-22-1-1000"},
      {"S-1-5-21-1-2-3-4", "S-1-5-21-1-2-3-4"},
      {"S-1-5", "S-1-5"},
      {"S-1-0-0", "S-1-0-0"},
      {"S-1-281474976710655-4294967295", "S-1-281474976710655-4294967295"},
      {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
      {"SY", "S-1-5-18"},
      {"BA", "S-1-5-32-544"},
      {"BU", "S-1-5-32-545"},
      {"AU", "S-1-5-11"},
      {"", std::nullopt},
      {"S-1-", std::nullopt},
      {"S-1-5-", std::nullopt},
      {"S-1-5--18", std::nullopt},
      {"S-2-5-18", std::nullopt},
      {"s-1-5-18", std::nullopt},
      {"S-1-5-018", std::nullopt},
      {"S-1-5-+18", std::nullopt},
      {"S-1-5-18 ", std::nullopt},
      {"S-1-5-4294967296", std::nullopt},
      {"S-1-281474976710656", std::nullopt},
      {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", std::nullopt},
      {"sy", std::nullopt},
      {"WD", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<Sid> sid = SidFromText(row.text);
    ASSERT_EQ(sid.has_value(), row.canonical.has_value());
    if (sid) {
      EXPECT_TRUE(IsValidSid(*sid));
      EXPECT_EQ(SidToText(*sid), row.canonical);
    }
  }
}

TEST(SidTest, BinaryFormHoldsRevisionCountAuthorityAndLittleEndianSubAuthorities) {
  // The authority 22 is big-endian in bytes 2 to 7, while each sub-authority is little-endian:
  // 1000 is 0x3E8, stored as E8 03 00 00.
  const Sid expected{1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xE8, 0x03, 0, 0};
  EXPECT_EQ(SidFromText("S-1-22-1-1000"), expected);
  EXPECT_EQ(SidOfUser(1000), expected);

  Sid truncated = expected;
  truncated.pop_back();
  Sid otherRevision = expected;
  otherRevision[0] = 2;
  // Sized for its count, 8 + 4 * 16 = 72 bytes, so the length agrees with the header and only the
  // count above 15 can cause the refusal.
  Sid tooManySubAuthorities(8 + 4 * 16, 0);
  tooManySubAuthorities[0] = 1;
  tooManySubAuthorities[1] = 16;
  for (const Sid& invalid : {Sid{}, truncated, otherRevision, tooManySubAuthorities}) {
    EXPECT_FALSE(IsValidSid(invalid));
    EXPECT_EQ(SidToText(invalid), std::nullopt);
  }
}

TEST(SidTest, MapsUidsAndGidsOntoSidsAndBack) {
  EXPECT_EQ(SidOfUser(0), LocalSystemSid());
  EXPECT_EQ(SidOfGroup(0), AdministratorsSid());
  EXPECT_EQ(SidToText(SidOfGroup(65534)), "S-1-22-2-65534");
  EXPECT_EQ(SidAlias(SidOfUser(0)), "SY");
  EXPECT_EQ(SidAlias(SidOfUser(1000)), std::nullopt);

  struct Row {
    std::string text;
    PrincipalKind kind;
    std::uint32_t id;
  };
  const Row rows[] = {
      {"S-1-5-18", PrincipalKind::localSystem, 0},
      {"S-1-5-32-544", PrincipalKind::administrators, 0},
      {"S-1-5-32-545", PrincipalKind::others, 0},
      {"S-1-5-11", PrincipalKind::others, 0},
      {"S-1-22-1-1000", PrincipalKind::user, 1000},
      {"S-1-22-2-50", PrincipalKind::group, 50},
      // Root and its group are only ever LocalSystem and Administrators.
      {"S-1-22-1-0", PrincipalKind::unmapped, 0},
      {"S-1-22-2-0", PrincipalKind::unmapped, 0},
      {"S-1-22-3-7", PrincipalKind::unmapped, 0},
      {"S-1-22-1-7-8", PrincipalKind::unmapped, 0},
      {"S-1-5-21-1-2-3-4", PrincipalKind::unmapped, 0},
      {"S-1-5-32-546", PrincipalKind::unmapped, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Dereferenced without a check, so each text in the table must be one that SidFromText
    // accepts.
    const Principal principal = PrincipalOfSid(*SidFromText(row.text));
    EXPECT_EQ(principal.kind, row.kind);
    EXPECT_EQ(principal.id, row.id);
  }
  EXPECT_EQ(PrincipalOfSid(Sid{}).kind, PrincipalKind::unmapped);
}

}  // namespace
}  // namespace hoistwarden::platform
