/*
 * Seals small payload trees on disk and checks the entries, the digest and the refusals. The
 * fixture creates an empty payload folder, and its seal method walks that folder into a
 * PayloadSeal while collecting the handles that stay open. Later tests pass measurements to the
 * walk, which lets it reuse a recorded digest instead of reading a file, and these depend on the
 * file clock having moved past the last change. The final test hashes a file with no descriptor
 * left.
 */
#include "transactions/payload_seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/json_canonical_writer.h"
#include "payload_measurement_fixture.h"
#include "pinned_scratch_directory.h"
#include "transactions/restage_zip_rules.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

// The two digests use different characters so that swapping the arguments would show in the sealed
// text.
const std::string kDescriptorSha(64, 'd');
const std::string kArtifactSha(64, 'a');

class PayloadSealTest : public testing::PinnedScratchDirectory {
 protected:
  PayloadSealTest() { std::filesystem::create_directory(pathOf("payload")); }

  PayloadSeal seal() {
    // Drops the handles of the previous seal, so the count a test reads belongs to the latest one.
    retained_.clear();
    return ComputePayloadSealAtPath(root_, "payload", "pkg", kDescriptorSha, kArtifactSha, retained_);
  }

  // The message of the failed seal, or "" when it sealed.
  std::string sealFailure() {
    // A seal can fail with either error type, and the callers compare messages only. Any other
    // exception escapes and fails the test.
    try {
      seal();
    } catch (const WindowsArchiveRestageError& error) {
      return error.what();
    } catch (const WindowsTransactionJournalError& error) {
      return error.what();
    }
    return "";
  }

  std::vector<platform::FileHandle> retained_;
};

TEST_F(PayloadSealTest, EmptyPayloadSealsToTheCanonicalObjectOfFiveKeys) {
  const PayloadSeal result = seal();
  const std::string text = SerializePayloadSeal("pkg", kDescriptorSha, kArtifactSha, {});
  EXPECT_EQ(text, "{\"artifactSha256\":\"" + kArtifactSha + "\",\"descriptorSha256\":\"" + kDescriptorSha +
                      "\",\"entries\":[],\"packageId\":\"pkg\",\"schemaVersion\":1}");
  EXPECT_TRUE(result.entries.empty());
  // The seal digest is the SHA-256 of the canonical text itself, so a change to key order or
  // spacing would change every seal.
  EXPECT_EQ(result.payloadSealSha256, RestageSha256Hex(text));
  EXPECT_EQ(retained_.size(), 1U);
}

TEST_F(PayloadSealTest, ListsEntriesInByteOrderWithKindsLengthsAndDigests) {
  writeFile("payload/a-b", "");
  writeFile("payload/a/b", "abc");

  // Order is by the bytes of the whole path: '-' is 0x2D and '/' is 0x2F, so a-b comes before a/b.
  // A walk that listed all of folder a first would give a, a/b, a-b instead.
  const PayloadSeal result = seal();
  ASSERT_EQ(result.entries.size(), 3U);
  EXPECT_EQ(result.entries[0].path, "a");
  EXPECT_EQ(result.entries[0].kind, "directory");
  EXPECT_EQ(result.entries[1].path, "a-b");
  EXPECT_EQ(result.entries[1].sha256, RestageSha256Hex(""));
  EXPECT_EQ(result.entries[2].path, "a/b");
  EXPECT_EQ(result.entries[2].length, 3);
  EXPECT_EQ(result.entries[2].sha256, RestageSha256Hex("abc"));
  EXPECT_EQ(retained_.size(), 1U) << "only the root stays open; every entry is closed once sealed";
  const std::string text = SerializePayloadSeal("pkg", kDescriptorSha, kArtifactSha, result.entries);
  // A directory entry carries length 0 and no sha256 key.
  EXPECT_NE(text.find("{\"kind\":\"directory\",\"length\":0,\"path\":\"a\"}"), std::string::npos);
}

TEST_F(PayloadSealTest, AnyChangeToTheTreeChangesTheDigest) {
  writeFile("payload/bin/tool", "0123456789");
  writeFile("payload/readme", "text");
  const std::string original = seal().payloadSealSha256;
  EXPECT_EQ(seal().payloadSealSha256, original);

  // The last digit goes from 9 to 8 with the length still 10, so only the content digest can
  // reveal this change; the next case grows the file to 11 bytes.
  const auto oneByte = [this] { writeFile("payload/bin/tool", "0123456788"); };
  const auto length = [this] { writeFile("payload/bin/tool", "01234567890"); };
  const auto directory = [this] { std::filesystem::create_directory(pathOf("payload/empty")); };
  for (const auto& [name, change] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"one byte", oneByte}, {"one length", length}, {"one empty directory", directory}}) {
    SCOPED_TRACE(name);
    // Undoes the previous case, so each change is measured against the original tree. Removing a
    // folder that does not exist is no error.
    writeFile("payload/bin/tool", "0123456789");
    std::filesystem::remove(pathOf("payload/empty"));
    change();
    EXPECT_NE(seal().payloadSealSha256, original);
  }
}

TEST_F(PayloadSealTest, RefusesNamesAndObjectsAnInstallMustNotCarry) {
  struct Row {
    const char* name;
    std::function<void()> plant;
    std::string_view expected;
  };
  // The control name is refused only directly under the payload root; one folder down it seals,
  // shown by the empty expected message.
  const std::vector<Row> rows = {
      {"device name", [this] { writeFile("payload/CON", ""); }, restage_message::kInvalidSegment},
      {"trailing space", [this] { writeFile("payload/name ", ""); }, restage_message::kInvalidSegment},
      {"control name at the root", [this] { writeFile("payload/.verna_lift_artifact.zip", ""); },
       restage_message::kRootControlName},
      {"control name below the root", [this] { writeFile("payload/sub/.verna_lift_artifact.zip", ""); }, ""},
      {"symbolic link", [this] { std::filesystem::create_symlink("/etc/passwd", pathOf("payload/link")); },
       journal_message::kReparsePointRejected},
      {"hard link",
       [this] {
         // Two names for one file raise its link count to 2.
         writeFile("payload/one", "1");
         std::filesystem::create_hard_link(pathOf("payload/one"), pathOf("payload/two"));
       },
       journal_message::kHardLinkRejected},
      {"FIFO", [this] { ::mkfifo(pathOf("payload/fifo").c_str(), 0600); },
       journal_message::kSpecialFileRejected},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(pathOf("payload"));
    std::filesystem::create_directory(pathOf("payload"));
    row.plant();
    EXPECT_EQ(sealFailure(), row.expected);
  }
}

TEST_F(PayloadSealTest, WalksAtMost256DirectoriesDeep) {
  // The payload folder itself does not count: 256 levels of d below it still seal, and the 257th
  // is refused.
  std::string nested = "payload";
  for (int depth = 0; depth < 256; ++depth) {
    nested += "/d";
  }
  std::filesystem::create_directories(pathOf(nested));
  EXPECT_EQ(sealFailure(), "");
  std::filesystem::create_directory(pathOf(nested + "/d"));
  EXPECT_EQ(sealFailure(), restage_message::kTraversalLimit);
}

TEST_F(PayloadSealTest, BoundsTheTextAndTheInput) {
  try {
    // The canonical text for these inputs is only 220 bytes, yet a limit of 511 refuses it,
    // because the limit is compared with an estimate rather than with the finished text.
    BuildPayloadSeal("pkg", kDescriptorSha, kArtifactSha, {}, 511);
    ADD_FAILURE() << "a limit below the base estimate sealed";
  } catch (const WindowsArchiveRestageError& error) {
    EXPECT_EQ(error.what(), restage_message::kSealByteLimit);
  }
  try {
    ComputePayloadSeal(root_, "pkg", "ABC", kArtifactSha, 1, 1);
    ADD_FAILURE() << "an invalid digest sealed";
  } catch (const WindowsArchiveRestageError& error) {
    EXPECT_EQ(error.what(), restage_message::kSealInputInvalid);
  }
}

// A measurement stands for a file's content only while nothing could have changed it: the same object
// with the same length and change time. Anything else is read again.
TEST_F(PayloadSealTest, TakesAMeasuredDigestOnlyForTheUnchangedMeasuredFile) {
  // Deliberately not the digest of "alpha", so the sealed value shows whether the measurement was
  // used or the file was read.
  const std::string measuredDigest(64, 'f');
  struct Row {
    const char* name;
    std::function<void()> change;
    bool measuredStands;
  };
  const std::vector<Row> rows = {
      {"unchanged", [] {}, true},
      {"rewritten in place, same length",
       [this] {
         // Opening for both input and output avoids truncation, so the same file keeps its five
         // bytes of length and only its change time tells.
         std::ofstream(pathOf("payload/a.bin"), std::ios::binary | std::ios::in | std::ios::out) << "omega";
       },
       false},
      {"replaced by another file of the same content",
       [this] {
         // The content is equal but the renamed file is another object, so its identity no longer
         // matches the measurement.
         writeFile("payload/copy", "alpha");
         std::filesystem::rename(pathOf("payload/copy"), pathOf("payload/a.bin"));
       },
       false},
      {"permissions changed", [this] { ::chmod(pathOf("payload/a.bin").c_str(), 0600); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(pathOf("payload"));
    writeFile("payload/a.bin", "alpha");
    PayloadContentMeasurements measurements;
    measurements.record("a.bin", testing::MeasuredNow(pathOf("payload/a.bin"), measuredDigest));
    // Without this wait a change could fall on the same clock stamp as the measurement, and the
    // old digest would still appear valid.
    testing::AwaitChangeTimeBehind(pathOf("payload/a.bin"));
    row.change();
    retained_.clear();
    const PayloadSeal result = ComputePayloadSealAtPath(root_, "payload", "pkg", kDescriptorSha, kArtifactSha,
                                                        retained_, &measurements);
    ASSERT_EQ(result.entries.size(), 1U);
    EXPECT_EQ(result.entries[0].sha256,
              row.measuredStands ? measuredDigest : RestageSha256Hex(readFile("payload/a.bin")));
  }
}

TEST_F(PayloadSealTest, MeasuresEveryFileItHashesThatChangedBeforeTheWalk) {
  writeFile("payload/bin/tool", "0123456789");
  writeFile("payload/readme", "text");
  testing::AwaitChangeTimeBehind(pathOf("payload/bin/tool"));
  testing::AwaitChangeTimeBehind(pathOf("payload/readme"));
  PayloadContentMeasurements measurements;
  retained_.clear();
  const PayloadSeal result = ComputePayloadSealAtPath(root_, "payload", "pkg", kDescriptorSha, kArtifactSha,
                                                      retained_, &measurements);
  // The tree has three entries, bin, bin/tool and readme, but only the two files have content to
  // measure.
  EXPECT_EQ(measurements.size(), 2U);
  for (const core::StageProvenanceEntry& entry : result.entries) {
    SCOPED_TRACE(entry.path);
    if (entry.kind == "file") {
      // The digest is left empty because the lookup below goes by path, identity, length and
      // change time.
      const transactions::MeasuredPayloadFile now = testing::MeasuredNow(pathOf("payload/" + entry.path), {});
      const std::string* measured = measurements.digestOf(
          entry.path, now.identity,
          platform::FileStatus{.size = now.size, .changeNanoseconds = now.changeNanoseconds});
      ASSERT_NE(measured, nullptr);
      EXPECT_EQ(*measured, entry.sha256);
    }
  }
}

// A restage run with too few descriptors says so, instead of blaming the file it was about to hash.
TEST_F(PayloadSealTest, SaysSoWhenDescriptorsRunOut) {
  writeFile("artifact.zip", "bytes");
  // Opened before the limit applies, so that any shortage arises in the hashing and not here.
  const platform::FileHandle file =
      OpenRelativeNt(root_, "artifact.zip",
                     {.access = platform::OpenAccess::read, .kind = platform::OpenKind::nonDirectory});
  const std::string report = testing::RunWithDescriptorLimit(64, [&]() -> std::string {
    std::vector<platform::OwnedHandle> filler;
    // Duplicates the descriptor until the call fails; filler owns the copies and keeps them open
    // during the hash, which then finds none free.
    for (int copy = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0); copy >= 0;
         copy = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0)) {
      filler.emplace_back(copy);
    }
    return RestageSha256OfHandle(file);
  });
  EXPECT_EQ(report, restage_message::kDescriptorsExhausted);
}

}  // namespace
}  // namespace hoistwarden::transactions
