/*
 * Checks the control record of a restage as text, as a file written in steps, and as the guide for
 * clearing an earlier restage's leftovers. The text tests change one canonical record in one place
 * at a time and expect a matching refusal. The file tests write through the pinned root, stop at
 * checkpoints or plant leftovers, and then look at which names remain. Recovery is called with the
 * same transaction, package and digests that Record() holds, so a record written with the defaults
 * matches.
 */
#include "transactions/restage_control_record.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/json_error.h"
#include "pinned_scratch_directory.h"
#include "platform/test_seam.h"
#include "restage_test_support.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

using testing::kRestageArtifactSha;
using testing::kRestageDescriptorSha;
using testing::kRestageNonce;
using testing::kRestagePackageId;
using testing::kRestageTransactionId;
using testing::MarkProtected;
using testing::RestageFailure;

constexpr auto kProtectedRestage = RestageAuthority::installerProtected;

// Only the package id can vary, which is enough to produce a well-formed record that belongs to
// another restage.
RestageControlRecord Record(std::string packageId = kRestagePackageId) {
  return {kRestageTransactionId, kRestageNonce,       std::move(packageId),
          kRestageDescriptorSha, kRestageArtifactSha, std::string(kInstallerProtectedText)};
}

TEST(RestageControlRecordTextTest, WritesAndReadsTheCanonicalSevenKeys) {
  const std::string text = SerializeRestageControlRecord(Record());
  // The canonical form has its keys in alphabetical order, no white space and a bare number as
  // schema version. The text is compared whole, so a change of order or spacing shows.
  EXPECT_EQ(text, "{\"artifactSha256\":\"" + kRestageArtifactSha +
                      "\",\"authority\":\"installerProtected\",\"descriptorSha256\":\"" +
                      kRestageDescriptorSha + "\",\"nonce\":\"" + kRestageNonce + "\",\"packageId\":\"" +
                      kRestagePackageId + "\",\"schemaVersion\":1,\"transactionId\":\"" +
                      kRestageTransactionId + "\"}");
  const RestageControlRecord parsed = ParseRestageControlRecord(text);
  EXPECT_EQ(parsed.transactionId, kRestageTransactionId);
  EXPECT_EQ(parsed.nonce, kRestageNonce);
  EXPECT_EQ(parsed.packageId, kRestagePackageId);
  EXPECT_EQ(parsed.authority, kInstallerProtectedText);
}

TEST(RestageControlRecordTextTest, RefusesAnyOtherText) {
  const std::string text = SerializeRestageControlRecord(Record());
  const auto replaced = [&text](const std::string& from, const std::string& to) {
    std::string changed = text;
    // Replaces the first match only. `from` has to occur in the text: otherwise find returns npos
    // and replace throws std::out_of_range.
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  struct Row {
    const char* name;
    std::string text;
    std::string_view expected;
  };
  // Rows with a wrong shape (spacing, keys, schema version) are refused as not canonical, and rows
  // with the right shape but a bad value as an invalid binding. The extra key "aaa" sorts before
  // "artifactSha256", so the order stays right and the number of keys is what is wrong. The digest
  // of 64 "A" has the right length and fails for its case alone.
  const std::vector<Row> rows = {
      {"space after a colon", replaced("\"authority\":", "\"authority\": "),
       restage_message::kRecordNotCanonical},
      {"eighth key", replaced("{", "{\"aaa\":1,"), restage_message::kRecordNotCanonical},
      {"schema version 2", replaced("\"schemaVersion\":1", "\"schemaVersion\":2"),
       restage_message::kRecordNotCanonical},
      {"missing nonce", replaced("\"nonce\":\"" + kRestageNonce + "\",", ""),
       restage_message::kRecordNotCanonical},
      {"not an object", "[]", restage_message::kRecordNotCanonical},
      {"unknown authority", replaced("installerProtected", "protected"),
       restage_message::kRecordBindingInvalid},
      {"upper-case digest", replaced(kRestageArtifactSha, std::string(64, 'A')),
       restage_message::kRecordBindingInvalid},
      {"nonce not version 4", replaced("-40de-", "-30de-"), restage_message::kRecordBindingInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RestageFailure([&] { ParseRestageControlRecord(row.text); }), row.expected);
  }
  // Broken JSON and a value of the wrong JSON type come out as JsonError, not as a restage
  // failure, so a caller has to expect both kinds.
  EXPECT_THROW(ParseRestageControlRecord("{"), JsonError);
  EXPECT_THROW(
      ParseRestageControlRecord(replaced("\"packageId\":\"" + kRestagePackageId + "\"", "\"packageId\":7")),
      JsonError);
}

class RestageControlRecordTest : public testing::PinnedScratchDirectory {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the protected restage descriptor gives objects to root";
    }
  }

  // The protected authority takes no caller credentials, hence the null pointers. The returned
  // handle keeps the record open; a call that drops it leaves a record that nobody holds.
  platform::FileHandle write(const RestageControlRecord& record = Record()) {
    return WriteRestageControlRecord(root_, record, kProtectedRestage, nullptr,
                                     BuildRestageCreateSecurityDescriptor(kProtectedRestage, nullptr));
  }

  void recover(const ArchiveRestageLimits& limits = kArchiveRestageHardBounds) {
    RecoverPreviousRestage(root_, kRestageTransactionId, kRestagePackageId, kRestageDescriptorSha,
                           kRestageArtifactSha, kProtectedRestage, nullptr, limits);
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(pathOf(name)); }

  // A leftover payload tree: `depth` nested directories with one file in the deepest.
  void plantPayload(int depth) {
    // A depth of 2 gives payload/d/d/f: two directories below the payload root and a file on the
    // third level. Each object is marked separately, because plain file calls do not give it the
    // protected rights that recovery checks.
    std::string path = payloadName_;
    std::filesystem::create_directories(pathOf(path));
    MarkProtected(pathOf(path));
    for (int level = 0; level < depth; ++level) {
      path += "/d";
      std::filesystem::create_directory(pathOf(path));
      MarkProtected(pathOf(path));
    }
    writeFile(path + "/f", "payload");
    MarkProtected(pathOf(path + "/f"));
  }

  const std::string recordName_ = RestageControlRecordName(kRestageTransactionId);
  const std::string payloadName_ = RestagePayloadDirectoryName(kRestageNonce);
  const std::string copyName_ = RestageArchiveCopyName(kRestageNonce);
};

TEST_F(RestageControlRecordTest, WritesThroughNextAndLeavesTheStateOfEachCheckpoint) {
  struct Row {
    RestageCheckpoint checkpoint;
    bool next;
    bool record;
  };
  // Until promotion the content exists solely under the ".next" name, and promotion moves it to
  // the final one. A stop at a checkpoint therefore leaves one of the two names, never both, and a
  // record under its final name is complete.
  const Row rows[] = {{RestageCheckpoint::controlNextCreated, true, false},
                      {RestageCheckpoint::controlNextFlushed, true, false},
                      {RestageCheckpoint::controlRecordPromoted, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<std::uint32_t>(row.checkpoint));
    // Clears what the previous row's stop left behind. Removing a name that is not there is no
    // error, so the first row passes through as well.
    std::filesystem::remove(pathOf(recordName_));
    std::filesystem::remove(pathOf(recordName_ + ".next"));
    testing::StopAtCheckpoint stop(row.checkpoint);
    {
      // The inner block removes the injector again before the checks, and before the undisturbed
      // write after the loop.
      const platform::ScopedTestSeam<WindowsTransactionFaultInjector> installed(stop);
      EXPECT_THROW(write(), std::runtime_error);
    }
    EXPECT_EQ(exists(recordName_ + ".next"), row.next);
    EXPECT_EQ(exists(recordName_), row.record);
  }
  // The last row stopped after promotion and left its record in place, so the name has to be free
  // before the full write.
  std::filesystem::remove(pathOf(recordName_));
  const platform::FileHandle record = write();
  // The handle answers to the final name although the file was first created as ".next".
  EXPECT_EQ(record.name(), recordName_);
  EXPECT_EQ(readFile(recordName_), SerializeRestageControlRecord(Record()));
  // An empty string from RestageFailure means that no failure was raised.
  EXPECT_EQ(RestageFailure([&] { VerifyRestageSecurityDescriptor(record, kProtectedRestage, nullptr); }), "");
}

TEST_F(RestageControlRecordTest, RemovesEveryLeftoverOfTheSameTransaction) {
  // The returned handle is dropped at once, so the record is on disk without a holder, as after a
  // restage that ended.
  write();
  plantPayload(3);
  writeFile(copyName_, "zip");
  MarkProtected(pathOf(copyName_));
  // Planted after write(), which uses the ".next" name itself on its way to the record.
  writeFile(recordName_ + ".next", "partial");
  MarkProtected(pathOf(recordName_ + ".next"));
  writeFile("unrelated", "kept");

  EXPECT_EQ(RestageFailure([&] { recover(); }), "");
  EXPECT_FALSE(exists(recordName_));
  EXPECT_FALSE(exists(recordName_ + ".next"));
  EXPECT_FALSE(exists(payloadName_));
  EXPECT_FALSE(exists(copyName_));
  EXPECT_TRUE(exists("unrelated"));
  // Nothing left: a second recovery has nothing to do.
  EXPECT_EQ(RestageFailure([&] { recover(); }), "");
}

TEST_F(RestageControlRecordTest, LeavesLeftoversThatBreakARuleUntouched) {
  struct Row {
    const char* name;
    std::function<void()> plant;
    ArchiveRestageLimits limits;
    std::string_view expected;
  };
  // The payload of depth 2 used with the first two limits has its file on level 3, over a maxDepth
  // of 2, and at least three objects, over a maxEntries of 2. The other bounds keep their hard
  // values, so one limit is tested at a time.
  ArchiveRestageLimits shallow = kArchiveRestageHardBounds;
  shallow.maxDepth = 2;
  ArchiveRestageLimits few = kArchiveRestageHardBounds;
  few.maxEntries = 2;
  ArchiveRestageLimits littleWork = kArchiveRestageHardBounds;
  littleWork.maxRecoveryWork = 8;
  const std::vector<Row> rows = {
      {"record of another package", [this] { write(Record("com.other")); }, kArchiveRestageHardBounds,
       restage_message::kRecordBindingChanged},
      {"payload whose rights were widened",
       [this] {
         write();
         plantPayload(1);
         // 0757 lets others write to an inner directory while the payload root keeps its protected
         // rights, so the refusal depends on checking below the root.
         std::filesystem::permissions(pathOf(payloadName_ + "/d"), std::filesystem::perms(0757));
       },
       kArchiveRestageHardBounds, restage_message::kAceMaskChanged},
      {"tree deeper than allowed",
       [this] {
         write();
         plantPayload(2);
       },
       shallow, restage_message::kRecoveryDepth},
      {"more objects than allowed",
       [this] {
         write();
         plantPayload(2);
       },
       few, restage_message::kRecoveryEntries},
      {"more work than allowed",
       [this] {
         write();
         plantPayload(3);
       },
       littleWork, restage_message::kRecoveryWork},
      {"oversized record",
       [this] {
         // One byte more than 64 KiB. The content is no record either, but the size is what gets
         // reported.
         writeFile(recordName_, std::string(65537, ' '));
         MarkProtected(pathOf(recordName_));
       },
       kArchiveRestageHardBounds, restage_message::kRecordTooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows reuse the same names, so the directory is emptied before the next one plants its
    // objects.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      std::filesystem::remove_all(entry.path());
    }
    row.plant();
    // Comes after the row's plant, since write() would use this name and move it to the record's
    // name.
    writeFile(recordName_ + ".next", "partial");
    MarkProtected(pathOf(recordName_ + ".next"));
    // Two rows plant no payload, so the check below compares with the state before recovery
    // instead of expecting a payload.
    const bool payload = exists(payloadName_);

    EXPECT_EQ(RestageFailure([&] { recover(row.limits); }), row.expected);
    EXPECT_TRUE(exists(recordName_));
    EXPECT_EQ(exists(payloadName_), payload);
    // The unfinished ".next" file is cleared even when recovery refuses; the record and the
    // payload it may lead to stay for a later attempt.
    EXPECT_FALSE(exists(recordName_ + ".next"));
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
