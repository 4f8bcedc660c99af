/*
 * Checks the reader and writer for a subset of SDDL, the text form of Windows security
 * descriptors. One descriptor is compared field by field, then texts in the writer's own form must
 * come back unchanged, other spellings must come back in that form, and text outside the subset
 * must be refused as a whole.
 */
#include "platform/sddl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hoistwarden::platform {
namespace {

constexpr const char* kInstallerProtected = "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)";

TEST(SddlTest, ReadsTheInstallerProtectedDescriptor) {
  const std::optional<SecurityDescriptor> descriptor = ParseSddl(kInstallerProtected);
  ASSERT_TRUE(descriptor.has_value());
  EXPECT_EQ(descriptor->owner, AdministratorsSid());
  EXPECT_EQ(descriptor->group, AdministratorsSid());
  EXPECT_TRUE(descriptor->daclProtected);
  // OICI in the text becomes these two flags together.
  constexpr std::uint8_t kInherit = kObjectInheritAce | kContainerInheritAce;
  const std::vector<Ace> expected{
      {AceType::accessAllowed, kInherit, kFileAllAccess, LocalSystemSid()},
      {AceType::accessAllowed, kInherit, kFileAllAccess, AdministratorsSid()},
      {AceType::accessAllowed, kInherit, kGenericRead | kGenericExecute, UsersSid()},
  };
  EXPECT_EQ(descriptor->dacl, expected);
}

TEST(SddlTest, WritesWhatItReads) {
  // These texts are already in the form the writer uses, which is why they can be compared
  // literally. An access mask without a short name stays a hex number, and the empty text is a
  // descriptor with no parts.
  const char* const texts[] = {
      kInstallerProtected,
      "O:S-1-22-1-1000G:S-1-22-1-1000D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-1000)",
      "O:S-1-5-21-1-2-3-4G:S-1-5-21-1-2-3-4D:P(A;;FA;;;S-1-5-21-1-2-3-4)(A;;FA;;;SY)",
      "D:(D;OICINPIOID;FR;;;AU)(A;;FW;;;BU)(A;;FX;;;SY)(A;;GAGRGWGX;;;BA)(A;;0x1200a9;;;SY)(A;;0x0;;;SY)",
      "O:SYG:S-1-22-2-50",
      "D:P",
      "D:",
      "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::optional<SecurityDescriptor> descriptor = ParseSddl(text);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(FormatSddl(*descriptor), text);
  }
}

TEST(SddlTest, AbsentPartsStayAbsentAndAnEmptyDaclDiffersFromNone) {
  const SecurityDescriptor onlyDacl = *ParseSddl("D:P(A;;FA;;;SY)");
  EXPECT_FALSE(onlyDacl.owner.has_value());
  EXPECT_FALSE(onlyDacl.group.has_value());
  // "D:" has an access list without entries, which grants nobody anything, while the empty text
  // has no list at all. Mixing them up would change who gets access.
  EXPECT_NE(*ParseSddl("D:"), *ParseSddl(""));
  EXPECT_TRUE(ParseSddl("D:")->dacl->empty());
}

TEST(SddlTest, WritesEquivalentSpellingsInOneForm) {
  // Flags and rights are put into a fixed order, and known ids and masks get their short names. FR
  // is 0x120089 and FW is 0x120116; together they make 0x12019f, which has no name and is written
  // as a number.
  const struct {
    const char* text;
    const char* written;
  } rows[] = {
      {"D:(A;CIOI;GXGR;;;S-1-5-32-545)", "D:(A;OICI;GRGX;;;BU)"},
      {"D:(A;;0x1f01ff;;;S-1-5-18)", "D:(A;;FA;;;SY)"},
      {"D:(A;;0x1F01FF;;;SY)", "D:(A;;FA;;;SY)"},
      {"D:(A;;0x80000000;;;SY)", "D:(A;;GR;;;SY)"},
      {"D:(A;;FRFW;;;SY)", "D:(A;;0x12019f;;;SY)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<SecurityDescriptor> descriptor = ParseSddl(row.text);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(FormatSddl(*descriptor), row.written);
  }
}

TEST(SddlTest, RefusesTextOutsideTheSubset) {
  // Among these are parts in the wrong order or given twice, an audit list, a repeated flag, half
  // a flag or right, and a mask of 0x100000000, the first that does not fit in 32 bits. The last
  // row shows that leading space is not skipped.
  const char* const texts[] = {
      "O:",
      "O:XX",
      "O:S-1-5-18G:",
      "G:SYO:SY",
      "D:PD:P",
      "D:PAI(A;;FA;;;SY)",
      "D:P(A;;FA;;;SY)S:(AU;SA;FA;;;WD)",
      "D:P(A;;FA;;;SY",
      "D:P(A;;FA;;;SY))",
      "D:P(X;;FA;;;SY)",
      "D:P(OA;;FA;;;SY)",
      "D:P(A;XX;FA;;;SY)",
      "D:P(A;OIOI;FA;;;SY)",
      "D:P(A;O;FA;;;SY)",
      "D:P(A;;;;;SY)",
      "D:P(A;;FAFA;;;SY)",
      "D:P(A;;GRG;;;SY)",
      "D:P(A;;0x;;;SY)",
      "D:P(A;;0xZZ;;;SY)",
      "D:P(A;;0x100000000;;;SY)",
      "D:P(A;;FA;guid;;SY)",
      "D:P(A;;FA;;guid;SY)",
      "D:P(A;;FA;;;)",
      "D:P(A;;FA;;;SY;extra)",
      "D:P(A;;FA;;)",
      " O:SY",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseSddl(text), std::nullopt);
  }
}

}  // namespace
}  // namespace hoistwarden::platform
