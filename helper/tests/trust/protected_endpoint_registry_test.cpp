/*
 * Checks the registry entries that tie a package and a helper path, or a transaction, to one
 * endpoint record. The first tests need no storage: they cover how key paths are derived and how a
 * record is validated, serialized and decoded. The fixture tests use a registry kept as
 * directories below a scratch folder and run only as root. They write through the registration
 * functions or directly into the key's files, then go back through the lookup or open functions
 * and compare the error text. That directory tree is the state the steps of a test share, so their
 * order matters.
 */
#include "trust/protected_endpoint_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/helper_locator_path.h"
#include "endpoint_record_sample.h"
#include "platform/registry_store.h"
#include "scratch_directory.h"
#include "throwaway_user.h"
#include "trust/windows_protected_helper_locator_error.h"

namespace hoistwarden::trust {
namespace {

constexpr std::string_view kAccepted = "accepted";
constexpr const char* kNeedsRoot = "needs root to create root-owned registry keys";

// Only the locator error is turned into text. Another exception type escapes and fails the test,
// so each comparison also checks the type that was thrown.
template <typename Action>
std::string LocatorMessage(Action&& action) {
  try {
    action();
  } catch (const WindowsProtectedHelperLocatorError& error) {
    return error.what();
  }
  return std::string(kAccepted);
}

TEST(EndpointKeyPaths, PathsOfOneHelperShareAKeyAndPackageIdsFollowTheirPattern) {
  const std::string key = EndpointHelperKeyPath("glowmere.app", "/opt/glowmere/hoistwarden");
  EXPECT_TRUE(key.starts_with(EndpointPackageKeyPath("glowmere.app") + "\\"));
  // The id has 12 characters and the path 25, yet each takes up a segment of 64, with one
  // backslash between them.
  EXPECT_EQ(key.size(), std::string("SOFTWARE\\VernaLift\\Endpoints\\").size() + 64 + 1 + 64);
  // Four spellings of one path: doubled slash, dot segment, parent segment and trailing slash. The
  // test creates none of these folders, so the key has to come from the text alone.
  for (const char* same : {"/opt/glowmere//hoistwarden", "/opt/glowmere/./hoistwarden",
                           "/opt/glowmere/bin/../hoistwarden", "/opt/glowmere/hoistwarden/"}) {
    SCOPED_TRACE(same);
    EXPECT_EQ(EndpointHelperKeyPath("glowmere.app", same), key);
  }
  // Letter case is not folded: a capital G in the folder name leads to another key.
  EXPECT_NE(EndpointHelperKeyPath("glowmere.app", "/opt/Glowmere/hoistwarden"), key);
  EXPECT_EQ(LocatorMessage([] { EndpointHelperKeyPath("glowmere.app", "opt/glowmere/hoistwarden"); }),
            endpoint_message::kPathNotAbsolute);
  // The byte 0xFF cannot occur in UTF-8. The path is absolute, so it gets past the rule tested
  // just before and is refused under a message of its own.
  EXPECT_EQ(LocatorMessage([] { EndpointHelperKeyPath("glowmere.app", "/opt/\xff/hoistwarden"); }),
            endpoint_message::kPathInvalid);

  struct Row {
    std::string packageId;
    bool valid;
  };
  // The length limit is tested from both sides, 128 accepted and 129 refused. The other bad ids
  // each break one rule: a capital, a hyphen at either end, a space, or no text at all.
  for (const Row& row :
       {Row{"ab", true}, Row{"a", true}, Row{std::string(128, 'a'), true}, Row{std::string(129, 'a'), false},
        Row{"Glowmere.app", false}, Row{"glowmere-", false}, Row{"-glowmere", false}, Row{"glow mere", false},
        Row{"", false}}) {
    SCOPED_TRACE(row.packageId);
    EXPECT_EQ(LocatorMessage([&] { EndpointPackageKeyPath(row.packageId); }),
              row.valid ? kAccepted : endpoint_message::kPackageIdInvalid);
  }
  // The transaction id goes into the path as it stands, unlike the package id and helper path. The
  // same id in capitals is refused and not lowered, so one transaction cannot end up with two
  // keys.
  EXPECT_EQ(TransactionEndpointKeyPath("0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b"),
            "SOFTWARE\\VernaLift\\TransactionEndpoints\\0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b");
  EXPECT_EQ(LocatorMessage([] { TransactionEndpointKeyPath("0F1E2D3C-4B5A-4978-8A1B-0C2D3E4F5A6B"); }),
            endpoint_message::kTransactionIdInvalid);
}

TEST(EndpointRecord, ValidatesEveryRuleAndComparesFileNamesExactly) {
  struct Row {
    const char* name;
    void (*change)(ProtectedHelperEndpointRecord&);
  };
  // Each row damages one field of a valid sample. The two digests fail differently: 64 capitals
  // have the right length but the wrong case, while 63 lower-case letters are one short.
  const std::vector<Row> rows = {
      {"schema 2", [](ProtectedHelperEndpointRecord& r) { r.schemaVersion = 2; }},
      {"policy id", [](ProtectedHelperEndpointRecord& r) { r.policyId = "Policy"; }},
      {"package id", [](ProtectedHelperEndpointRecord& r) { r.packageId = "app-"; }},
      {"service id", [](ProtectedHelperEndpointRecord& r) { r.helperServiceId = ""; }},
      {"helper digest", [](ProtectedHelperEndpointRecord& r) { r.helperSha256 = std::string(64, 'A'); }},
      {"policy digest", [](ProtectedHelperEndpointRecord& r) { r.policySha256 = std::string(63, 'b'); }},
      {"relative helper",
       [](ProtectedHelperEndpointRecord& r) { r.helperPath = "opt/glowmere/hoistwarden"; }},
      {"helper not normal",
       [](ProtectedHelperEndpointRecord& r) { r.helperPath = "/opt/x/../glowmere/hoistwarden"; }},
      {"policy elsewhere",
       [](ProtectedHelperEndpointRecord& r) { r.policyPath = "/etc/verna_lift_helper_policy.json"; }},
      {"helper named .exe",
       [](ProtectedHelperEndpointRecord& r) { r.helperPath = "/opt/glowmere/hoistwarden.exe"; }},
      {"helper in other case",
       [](ProtectedHelperEndpointRecord& r) { r.helperPath = "/opt/glowmere/Hoistwarden"; }},
      {"policy in other case",
       [](ProtectedHelperEndpointRecord& r) {
         // The folder and the spelling are right and only the case differs, so the file name has
         // to be compared byte for byte.
         r.policyPath = "/opt/glowmere/Verna_Lift_Helper_Policy.json";
       }},
  };
  // The untouched sample must pass first, otherwise the refusals below would not show that the
  // changed field caused them.
  EXPECT_EQ(LocatorMessage([] { testing::SampleEndpointRecord().validate(); }), kAccepted);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProtectedHelperEndpointRecord record = testing::SampleEndpointRecord();
    row.change(record);
    EXPECT_EQ(LocatorMessage([&] { record.validate(); }), endpoint_message::kEndpointRecordInvalid);
    // Serializing applies the same rules, so an invalid record cannot become text that is then
    // stored.
    EXPECT_EQ(LocatorMessage([&] { SerializeEndpointRecord(record); }),
              endpoint_message::kEndpointRecordInvalid);
  }
}

TEST(EndpointRecord, DecodesOnlyItsOwnCanonicalText) {
  const std::string text = SerializeEndpointRecord(testing::SampleEndpointRecord());
  // Position 0 means the text starts with exactly these members: no spaces, and helperPath ahead
  // of helperServiceId.
  EXPECT_EQ(text.find("{\"helperPath\":\"/opt/glowmere/hoistwarden\",\"helperServiceId\""), 0u);
  EXPECT_EQ(DecodeEndpointRecord(text), testing::SampleEndpointRecord());

  std::string ninth = text;
  // Index 1 is just behind the opening brace. The name extra sorts before helperPath, so the
  // members stay in order and only their number is wrong.
  ninth.insert(1, "\"extra\":1,");
  // Works because schemaVersion is the last member: the cut also removes the closing brace, which
  // is then added back to keep the text valid JSON.
  std::string withoutSchema = text.substr(0, text.rfind(",\"schemaVersion\"")) + "}";
  std::string spaced = text;
  // Still valid JSON with the same values, so it can only be refused by comparing the text with
  // its canonical form.
  spaced.insert(1, " ");
  std::string schemaTwo = text;
  schemaTwo.replace(schemaTwo.rfind(":1}"), 3, ":2}");
  std::string emptyPath = text;
  // 25 is the length of the helper path, which leaves an empty string as the member's value.
  emptyPath.replace(emptyPath.find("/opt/glowmere/hoistwarden"), 25, "");
  struct Row {
    const char* name;
    std::string text;
    std::string_view expected;
  };
  // The expected messages show which check speaks first. The schema 2 text is canonical in form
  // and fails as a record, while the empty path is stopped with the text error before the record
  // rules apply.
  for (const Row& row : {Row{"ninth member", ninth, endpoint_message::kFieldsChanged},
                         Row{"no schemaVersion", withoutSchema, endpoint_message::kFieldsChanged},
                         Row{"spaces", spaced, endpoint_message::kRecordNotCanonical},
                         Row{"schema 2", schemaTwo, endpoint_message::kEndpointRecordInvalid},
                         Row{"empty helper path", emptyPath, endpoint_message::kUtf8Invalid},
                         Row{"not JSON", "{", endpoint_message::kEndpointRecordInvalid},
                         Row{"array", "[]", endpoint_message::kEndpointRecordInvalid}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LocatorMessage([&] { DecodeEndpointRecord(row.text); }), row.expected);
  }
  std::string stringSchema = text;
  // Replaces the number 1 by the string "1": the member is present and looks right, but has the
  // wrong JSON type.
  stringSchema.replace(stringSchema.rfind(":1}"), 3, ":\"1\"}");
  EXPECT_EQ(LocatorMessage([&] { DecodeEndpointRecord(stringSchema); }),
            endpoint_message::kEndpointRecordInvalid);
}

class EndpointRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << kNeedsRoot;
    }
  }
  std::string root() const { return (scratch_.path() / "registry").string(); }
  // Follows the on-disk layout of the registry: a key SOFTWARE\VernaLift\X lies at
  // registry/HKLM/view64/SOFTWARE/VernaLift/X. Tests that edit a key's files directly depend on
  // this mapping.
  std::filesystem::path keyDirectory(const std::string& keyPath) const {
    std::string relative = keyPath;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return scratch_.path() / "registry/HKLM/view64" / relative;
  }
  std::filesystem::path helperKey() const {
    return keyDirectory(EndpointHelperKeyPath("glowmere.app", "/opt/glowmere/hoistwarden"));
  }
  // Stores the bytes without serializing or validating them, so a test can plant values that
  // registration would refuse. Passing true creates the key if needed. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void setRawRecord(std::uint32_t type, std::string_view bytes) {
    EndpointKey opened =
        OpenEndpointKey(root(), EndpointHelperKeyPath("glowmere.app", "/opt/glowmere/hoistwarden"), true);
    ASSERT_EQ(platform::SetRegistryValue(opened.key.key(), "Record", type, bytes), 0);
  }
  // Drops the record it finds, so "accepted" only means that nothing was thrown; a key with no
  // record would give the same answer.
  std::string find() {
    return LocatorMessage(
        [&] { FindEndpointForHelper(root(), "glowmere.app", "/opt/glowmere/hoistwarden"); });
  }

  testing::ScratchDirectory scratch_;
};

TEST_F(EndpointRegistryTest, RegistrationWritesOnceAndTheBindingIsImmutable) {
  EXPECT_FALSE(FindEndpointForHelper(root(), "glowmere.app", "/opt/glowmere/hoistwarden"));
  RegisterProtectedHelperEndpoint(root(), testing::SampleEndpointRecord());
  struct stat first {};
  ASSERT_EQ(::stat((helperKey() / "Record.value").c_str(), &first), 0);
  RegisterProtectedHelperEndpoint(root(), testing::SampleEndpointRecord());
  struct stat second {};
  ASSERT_EQ(::stat((helperKey() / "Record.value").c_str(), &second), 0);
  // An unchanged inode shows that the second, identical registration did not put a new file in
  // place of the first.
  EXPECT_EQ(first.st_ino, second.st_ino);

  ProtectedHelperEndpointRecord changed = testing::SampleEndpointRecord();
  // The key depends only on package id and helper path, so this record meets the stored one under
  // the same key and conflicts with it.
  changed.policySha256 = std::string(64, 'c');
  EXPECT_EQ(LocatorMessage([&] { RegisterProtectedHelperEndpoint(root(), changed); }),
            endpoint_message::kImmutableBindingChanged);
  // Looks up another spelling of the path, and also proves that the refused change left the first
  // record in place.
  EXPECT_EQ(FindEndpointForHelper(root(), "glowmere.app", "/opt/glowmere//hoistwarden"),
            testing::SampleEndpointRecord());

  ProtectedHelperEndpointRecord samePlace = testing::SampleEndpointRecord();
  samePlace.helperPath = "/opt/glowmere/hoistwarden";
  RegisterProtectedHelperEndpoint(root(), samePlace);
  EXPECT_EQ(FindEndpointForHelper(root(), "glowmere.app", "/opt/glowmere/hoistwarden"),
            testing::SampleEndpointRecord());
}

TEST_F(EndpointRegistryTest, ARegistrationIntoAKeyWithoutRecordWritesAndReadsBack) {
  // Leaves a key with no Record value, the state a registration would leave behind if it stopped
  // between creating the key and writing to it.
  ASSERT_TRUE(
      OpenEndpointKey(root(), EndpointHelperKeyPath("glowmere.app", "/opt/glowmere/hoistwarden"), true)
          .created);
  RegisterProtectedHelperEndpoint(root(), testing::SampleEndpointRecord());
  EXPECT_EQ(FindEndpointForHelper(root(), "glowmere.app", "/opt/glowmere/hoistwarden"),
            testing::SampleEndpointRecord());
}

TEST_F(EndpointRegistryTest, RecordValuesOfAnotherTypeOrSizeAreInvalid) {
  // A canonical record of exactly the largest size: the directory name fills it up.
  ProtectedHelperEndpointRecord large = testing::SampleEndpointRecord();
  // Sets both paths in the captured record, so one more letter in the folder name lengthens the
  // text by two. The record keeps the length of the latest call.
  const auto sizeWith = [&large](std::size_t length) {
    const std::string directory = "/opt/" + std::string(length, 'd');
    large.helperPath = directory + "/hoistwarden";
    large.policyPath = directory + "/verna_lift_helper_policy.json";
    return SerializeEndpointRecord(large).size();
  };
  // Two characters per step cannot reach an odd difference. A base size of 600 gives length 65236
  // and exactly 131072, but 601 gives 65235 and 131071, and then one more letter in policyId
  // closes the gap.
  if (sizeWith((131072 - sizeWith(0)) / 2) == 131071) {
    large.policyId += "x";
  }
  const std::string maximal = SerializeEndpointRecord(large);

  struct Row {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    std::string_view expected;
  };
  // The largest record gets past the size check and decoding and fails only because its helper
  // path is not the one looked up. That later message shows that 131072 bytes are still allowed
  // and 131073 are not.
  for (const Row& row :
       {Row{"REG_SZ", platform::kRegSz, SerializeEndpointRecord(testing::SampleEndpointRecord()),
            endpoint_message::kRecordInvalid},
        Row{"0 bytes", platform::kRegBinary, "", endpoint_message::kRecordInvalid},
        Row{"131073 bytes", platform::kRegBinary, std::string(131073, ' '), endpoint_message::kRecordInvalid},
        Row{"131072 bytes", platform::kRegBinary, maximal, endpoint_message::kPackageBindingChanged}}) {
    SCOPED_TRACE(row.name);
    setRawRecord(row.type, row.bytes);
    EXPECT_EQ(find(), row.expected);
  }
  // Guards the arithmetic above: if the text missed the limit, the last row would no longer test
  // the boundary.
  EXPECT_EQ(maximal.size(), 131072u);
}

TEST_F(EndpointRegistryTest, ARecordOfAnotherHelperUnderTheKeyIsABindingChange) {
  ProtectedHelperEndpointRecord other = testing::SampleEndpointRecord();
  // The record is valid by itself. It is wrong only under this key, which was derived from
  // glowmere.app.
  other.packageId = "other.app";
  setRawRecord(platform::kRegBinary, SerializeEndpointRecord(other));
  EXPECT_EQ(find(), endpoint_message::kPackageBindingChanged);
}

TEST_F(EndpointRegistryTest, TransactionEndpointsArePinnedOnce) {
  const std::string txid = "0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b";
  EXPECT_FALSE(ReadTransactionEndpoint(root(), txid));
  CreateTransactionEndpoint(root(), txid, testing::SampleEndpointRecord());
  EXPECT_EQ(ReadTransactionEndpoint(root(), txid), testing::SampleEndpointRecord());
  // Repeating the same binding is accepted; only a different record for the same transaction is
  // refused.
  CreateTransactionEndpoint(root(), txid, testing::SampleEndpointRecord());
  ProtectedHelperEndpointRecord changed = testing::SampleEndpointRecord();
  changed.helperSha256 = std::string(64, 'c');
  EXPECT_EQ(LocatorMessage([&] { CreateTransactionEndpoint(root(), txid, changed); }),
            endpoint_message::kTransactionBindingChanged);

  const std::string emptyTxid = "1f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a6b";
  // Creates the key without a record. A helper registration fills such a key, as an earlier test
  // shows, but a transaction endpoint treats it as a changed binding and refuses.
  OpenEndpointKey(root(), TransactionEndpointKeyPath(emptyTxid), true);
  EXPECT_EQ(
      LocatorMessage([&] { CreateTransactionEndpoint(root(), emptyTxid, testing::SampleEndpointRecord()); }),
      endpoint_message::kTransactionBindingChanged);
}

TEST_F(EndpointRegistryTest, TheAuditRefusesTheKeptDescriptorOrTheRealOneWhenEitherFails) {
  testing::ThrowawayUser user;
  ASSERT_TRUE(user.made());
  struct Row {
    const char* name;
    std::string sddl;  // empty: the kept descriptor stays
    int mode;          // -1: the mode stays
    bool userOwned;
    std::string_view expected;
  };
  // The written descriptors vary one form: owner Administrators, P against inheritance, full
  // access for SYSTEM and Administrators, read for Authenticated Users. A row alters one of the
  // descriptor, the mode or the owner, so the refusal points at that side alone.
  const std::vector<Row> rows = {
      {"as created", "", -1, false, kAccepted},
      {"owned by a throwaway user", "", -1, true, endpoint_message::kOwnerOrDaclInvalid},
      {"mode 0777", "", 0777, false, endpoint_message::kUntrustedWriteAuthority},
      {"mode 0700 under a descriptor granting read", "", 0700, false, endpoint_message::kDaclIncomplete},
      {"mode 0775 under a descriptor of 0755", "", 0775, false, endpoint_message::kOwnerOrDaclInvalid},
      {"kept descriptor grants Users set value",
       "O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)(A;;0x2;;;BU)", -1, false,
       endpoint_message::kUntrustedWriteAuthority},
      {"kept descriptor gives Authenticated Users query only",
       "O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x1;;;AU)", -1, false, endpoint_message::kDaclIncomplete},
      {"kept descriptor without the read entry", "O:BAG:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)", -1, false,
       endpoint_message::kDaclIncomplete},
      {"kept descriptor unprotected", "O:BAG:BAD:(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)", -1, false,
       endpoint_message::kOwnerOrDaclInvalid},
      {"kept descriptor owned by a user", "O:S-1-22-1-4242G:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)", -1,
       false, endpoint_message::kOwnerOrDaclInvalid},
      {"kept descriptor unreadable", "not a descriptor", -1, false, endpoint_message::kDaclUnavailable},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Gives each row a key of its own, so damage from one row cannot reach the next. The eleven
    // rows use the endings 10 to 20, and two digits keep the id at its full length.
    const std::string txid = "0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a" + std::to_string(10 + index++);
    ASSERT_TRUE(OpenEndpointKey(root(), TransactionEndpointKeyPath(txid), true).created);
    const std::filesystem::path key = keyDirectory(TransactionEndpointKeyPath(txid));
    if (!row.sddl.empty()) {
      // The descriptor is kept as text in this file inside the key directory; truncating it
      // replaces the one written when the key was created.
      std::ofstream(key / ".security", std::ios::trunc) << row.sddl;
    }
    if (row.mode >= 0) {
      ASSERT_EQ(::chmod(key.c_str(), static_cast<mode_t>(row.mode)), 0);
    }
    if (row.userOwned) {
      ASSERT_EQ(::chown(key.c_str(), user.uid(), user.gid()), 0);
    }
    EXPECT_EQ(LocatorMessage([&] { OpenEndpointKey(root(), TransactionEndpointKeyPath(txid), false); }),
              row.expected);
    // Opening with permission to create must not skip the audit of a key that already exists, nor
    // repair it.
    EXPECT_EQ(LocatorMessage([&] { OpenEndpointKey(root(), TransactionEndpointKeyPath(txid), true); }),
              row.expected);
  }
  // Ending 10 is the key of the first row, which was accepted, so the missing descriptor is its
  // only fault. It gives the same message as unreadable text.
  std::filesystem::remove(keyDirectory(TransactionEndpointKeyPath("0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a10")) /
                          ".security");
  EXPECT_EQ(LocatorMessage([&] {
              OpenEndpointKey(root(), TransactionEndpointKeyPath("0f1e2d3c-4b5a-4978-8a1b-0c2d3e4f5a10"),
                              false);
            }),
            endpoint_message::kDaclUnavailable);
}

}  // namespace
}  // namespace hoistwarden::trust
