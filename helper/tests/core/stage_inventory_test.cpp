/*
 * Tests how a staged folder is walked and hashed into an inventory, and how that inventory is
 * verified against the marker file stored in the folder. A stage is filled with files and then
 * sealed, which records its content in the marker; verification takes the marker digest that the
 * caller expects. Tests save that digest, alter the stage or marker, and compare the resulting
 * error text. Wrapped hash functions count the bytes read, which shows what was refused before any
 * hashing.
 */
#include "core/stage_inventory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/stage_inventory_messages.h"
#include "staged_update_fixture.h"

namespace hoistwarden::core {
namespace {

using hoistwarden::testing::StagedUpdate;

// The plain routine under its function type, for the tests that do not watch the hashing.
const StageSha256Function kSha256 = StageSha256;
// What the signed release says the test stages may hold.
constexpr std::uint64_t kStagedBytes = 1 << 20;

// Turns an outcome into text: the error's message, or "verified" when nothing was thrown. Only
// std::runtime_error and types derived from it are caught; other exceptions escape and fail the
// test.
std::string Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "verified";
}

// The stage SHA-256 routine, showing `seen` every chunk it hashes.
StageSha256Function Observed(const std::function<void(std::string_view)>& seen) {
  // The callback is copied into the returned function, so a temporary lambda may be passed.
  // Counters that the lambda captures by reference must still outlive the hashing.
  return [seen](const StageBytes& bytes) {
    return StageSha256([&](const std::function<void(std::string_view)>& consume) {
      bytes([&](std::string_view chunk) {
        // The observer sees each chunk before the hasher consumes it, and the chunk is passed on
        // unchanged, so the digest is the same as without it.
        seen(chunk);
        consume(chunk);
      });
    });
  };
}

// The canonical marker of the same stage folder without its last entry.
std::string LessListed(const std::string& markerText) {
  StageProvenance provenance = DecodeStageProvenance(ParseJson(markerText));
  // There must be at least one entry to drop. The result is well formed and still names the same
  // folder, so only comparison with the real content can expose it.
  provenance.entries.pop_back();
  return SerializeCanonicalJson(EncodeStageProvenance(provenance));
}

// Verifies with the plain hash and the usual byte bound, giving the refusal message or "verified".
std::string Verify(const StagedUpdate& stage, const std::string& expected) {
  return Failure([&] { VerifyStagedUpdateProvenance(stage.pin(), expected, kSha256, kStagedBytes); });
}

// A stage with nested directories, an empty directory, a file of several hash chunks and a file named
// like the marker below the root (an ordinary entry there).
class StageInventoryTest : public ::testing::Test {
 protected:
  StageInventoryTest() {
    stage_.write("app", "binary");
    stage_.write("lib/libengine.so", std::string(200000, 'x'));
    stage_.write(std::string("lib/") + std::string(kStageProvenanceMarkerName), "{}");
    std::filesystem::create_directories(stage_.pathOf("share/empty"));
    // Sealing comes last, because the marker must list everything written above.
    stage_.seal();
  }

  StagedUpdate stage_;
};

TEST_F(StageInventoryTest, VerifiesAnUnchangedStageAndReturnsTheMarkersRecord) {
  const StageProvenance provenance =
      VerifyStagedUpdateProvenance(stage_.pin(), stage_.markerSha256(), kSha256, kStagedBytes);
  EXPECT_EQ(provenance.nonce, stage_.identity.nonce);
  // Entries come in path order, with a directory before its content; '.' sorts before 'l', which
  // puts the marker-like file ahead of the library. The stage's own marker at the root is not
  // listed, while empty directories are.
  const std::vector<std::string> paths{
      "app", "lib", "lib/.verna_lift_stage_provenance.json", "lib/libengine.so", "share", "share/empty"};
  ASSERT_EQ(provenance.entries.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(provenance.entries[i].path, paths[i]);
  }
  // Index 3 is lib/libengine.so in the order checked above.
  EXPECT_EQ(provenance.entries[3].length, 200000);
  EXPECT_EQ(provenance.entries[3].sha256, hoistwarden::testing::TestSha256Hex(std::string(200000, 'x')));
}

TEST_F(StageInventoryTest, HashesStagedFilesAsAStreamOfBoundedChunks) {
  std::size_t largest = 0;
  const StageSha256Function counting =
      Observed([&largest](std::string_view chunk) { largest = std::max(largest, chunk.size()); });
  const std::vector<StageProvenanceEntry> entries =
      BuildStagedInventory(stage_.pin(), counting, kStagedBytes);
  EXPECT_EQ(entries.size(), 6u);
  // Equality proves both sides: no chunk was larger than the limit, and the 200000-byte file was
  // read in full-sized chunks and not in smaller ones.
  EXPECT_EQ(largest, platform::kSha256FileChunkBytes);
}

TEST_F(StageInventoryTest, RefusesEveryChangeToTheStage) {
  // Each row alters a freshly sealed stage in one way and names the message it must cause. Changes
  // to content are found by comparing inventories, while links, special files and bad names are
  // refused for what they are, whatever the marker lists.
  const struct {
    const char* name;
    std::function<void(StagedUpdate&)> change;
    std::string_view message;
  } cases[] = {
      {"file added", [](StagedUpdate& s) { s.write("extra", ""); },
       stage_inventory_message::kInventoryChanged},
      {"file removed", [](StagedUpdate& s) { std::filesystem::remove(s.pathOf("app")); },
       stage_inventory_message::kInventoryChanged},
      {"one byte changed", [](StagedUpdate& s) { s.write("app", "binarY"); },
       stage_inventory_message::kInventoryChanged},
      {"one byte added", [](StagedUpdate& s) { s.write("app", "binary!"); },
       stage_inventory_message::kInventoryChanged},
      {"empty directory added", [](StagedUpdate& s) { std::filesystem::create_directory(s.pathOf("new")); },
       stage_inventory_message::kInventoryChanged},
      {"line break after the marker", [](StagedUpdate& s) { s.writeMarker(s.markerText() + "\n"); },
       stage_inventory_message::kMarkerDigestChanged},
      {"moved to another folder", [](StagedUpdate& s) { s.rename("verna_lift_stage_other"); },
       stage_inventory_message::kMarkerNotBound},
      {"folder nonce in upper case",
       [](StagedUpdate& s) { s.rename("verna_lift_stage_3B0F5C1E-8D2A-4C6B-9E7F-0A1B2C3D4E5F"); },
       stage_inventory_message::kMarkerNotBound},
      {"link below the root",
       [](StagedUpdate& s) { std::filesystem::create_symlink("../app", s.pathOf("lib/link")); },
       stage_inventory_message::kReparsePoint},
      {"directory link",
       [](StagedUpdate& s) { std::filesystem::create_directory_symlink("/", s.pathOf("root")); },
       stage_inventory_message::kReparsePoint},
      {"marker is a link",
       [](StagedUpdate& s) {
         // The link leads to the original marker bytes, so their digest would still match; the
         // refusal is due to the link itself.
         std::filesystem::rename(s.pathOf(kStageProvenanceMarkerName), s.pathOf("lib/marker"));
         std::filesystem::create_symlink("lib/marker", s.pathOf(kStageProvenanceMarkerName));
       },
       stage_inventory_message::kUnreadableFile},
      {"marker missing",
       [](StagedUpdate& s) { std::filesystem::remove(s.pathOf(kStageProvenanceMarkerName)); },
       stage_inventory_message::kUnreadableFile},
      {"FIFO in a directory",
       [](StagedUpdate& s) { ASSERT_EQ(::mkfifo(s.pathOf("lib/pipe").c_str(), 0600), 0); },
       stage_inventory_message::kSpecialFile},
      {"FIFO as the marker",
       [](StagedUpdate& s) {
         std::filesystem::remove(s.pathOf(kStageProvenanceMarkerName));
         // Opening a FIFO for reading normally blocks until a writer appears, so this row also
         // shows that verification does not hang on one.
         ASSERT_EQ(::mkfifo(s.pathOf(kStageProvenanceMarkerName).c_str(), 0600), 0);
       },
       stage_inventory_message::kUnreadableFile},
      {"name not valid UTF-8", [](StagedUpdate& s) { s.write("bad\xff", ""); },
       stage_inventory_message::kInvalidName},
      {"name with a surrogate", [](StagedUpdate& s) { s.write("\xed\xa0\x80", ""); },
       stage_inventory_message::kInvalidName},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new stage for each row keeps one change from affecting the next.
    StagedUpdate stage;
    stage.write("app", "binary");
    stage.write("lib/libengine.so", "engine");
    stage.seal();
    // Taken before the change, as the application would hold it; afterwards markerSha256 would
    // describe the altered marker.
    const std::string expected = stage.markerSha256();
    row.change(stage);
    EXPECT_EQ(Verify(stage, expected), row.message);
  }
}

TEST_F(StageInventoryTest, ChecksTheExpectedDigestBeforeTheStageAndTheMarkersDigestBeforeItsForm) {
  std::string upper = stage_.markerSha256();
  // An upper-case letter makes the expected digest malformed whatever digit stood there, and this
  // is reported without regard to the stage.
  upper[0] = 'A';
  EXPECT_EQ(Verify(stage_, upper), stage_inventory_message::kExpectedDigestInvalid);
  // Sixty-four zeros are a well-formed digest, so this gets past the form check and fails on the
  // comparison.
  EXPECT_EQ(Verify(stage_, std::string(64, '0')), stage_inventory_message::kMarkerDigestChanged);
  stage_.writeMarker(stage_.markerText() + "\n");
  // The marker now has two faults, a wrong digest and a trailing line break; the digest is
  // reported first.
  EXPECT_EQ(Verify(stage_, std::string(64, '0')), stage_inventory_message::kMarkerDigestChanged);
  // Once the digest matches, the extra line break is what remains, and it is refused as not bound.
  EXPECT_EQ(Verify(stage_, stage_.markerSha256()), stage_inventory_message::kMarkerNotBound);
}

// A marker put in place of the one the application checked is refused on its digest, which costs one
// read of its bytes: neither it nor the stage is parsed or walked, whatever it holds.
TEST_F(StageInventoryTest, ParsesNoMarkerButTheRequestedOne) {
  // Saved before the first replacement, since each row overwrites the marker of the same stage.
  const std::string requested = stage_.markerSha256();
  const struct {
    const char* name;
    std::string marker;
  } replacements[] = {
      {"not JSON", "not JSON"},
      {"nested past the parser's depth", std::string(100000, '[') + std::string(100000, ']')},
      {"another record", R"({"schemaVersion":"1"})"},
      {"a canonical marker of the folder that lists less", LessListed(stage_.markerText())},
  };
  for (const auto& row : replacements) {
    SCOPED_TRACE(row.name);
    stage_.writeMarker(row.marker);
    std::uint64_t hashed = 0;
    const StageSha256Function counting =
        Observed([&hashed](std::string_view chunk) { hashed += chunk.size(); });
    EXPECT_EQ(Failure([&] { VerifyStagedUpdateProvenance(stage_.pin(), requested, counting, kStagedBytes); }),
              stage_inventory_message::kMarkerDigestChanged);
    // Equal to the marker's size, the count leaves no room for a staged file: those would have
    // added 200008 bytes.
    EXPECT_EQ(hashed, row.marker.size()) << "the marker once, no staged file";
    // Requested by its own digest, the same marker is parsed, and refused for what it holds.
    const std::string parsed = Verify(stage_, stage_.markerSha256());
    EXPECT_NE(parsed, stage_inventory_message::kMarkerDigestChanged);
    EXPECT_NE(parsed, "verified");
  }
}

TEST_F(StageInventoryTest, HashesNoMoreThanTheSignedReleaseDeclares) {
  // The stage holds 6 + 200000 + 2 bytes of files.
  constexpr std::uint64_t kHeld = 200008;
  std::uint64_t hashed = 0;
  const StageSha256Function counting =
      Observed([&hashed](std::string_view chunk) { hashed += chunk.size(); });
  // A bound equal to the content is enough: the limit is inclusive.
  EXPECT_EQ(BuildStagedInventory(stage_.pin(), counting, kHeld).size(), 6u);
  EXPECT_EQ(hashed, kHeld);
  // At 200007 the three files together are one byte too many; at 5 the six bytes of "app" alone do
  // not fit; at 0 no file with content is allowed.
  for (const std::uint64_t bound : {kHeld - 1, std::uint64_t{5}, std::uint64_t{0}}) {
    SCOPED_TRACE(bound);
    // The counter is shared by all calls, so it starts again for each bound.
    hashed = 0;
    EXPECT_EQ(Failure([&] { BuildStagedInventory(stage_.pin(), counting, bound); }),
              stage_inventory_message::kTooManyBytes);
    EXPECT_LE(hashed, bound) << "a file that passes the bound is refused before it is hashed";
  }
}

TEST_F(StageInventoryTest, ReadsAMarkerOfAtMostOneMebibyte) {
  // The next line passes this marker's own digest, so its size is the only thing left to refuse
  // before its content.
  stage_.writeMarker(std::string(kMaxStageMarkerBytes + 1, ' '));
  EXPECT_EQ(Verify(stage_, stage_.markerSha256()), stage_inventory_message::kMarkerTooLarge);
  // One byte less is read, and refused only for what it says.
  stage_.writeMarker(std::string(kMaxStageMarkerBytes, ' '));
  EXPECT_NE(Verify(stage_, stage_.markerSha256()), stage_inventory_message::kMarkerTooLarge);
}

TEST_F(StageInventoryTest, RefusesATreeDeeperThanItsBound) {
  std::string path = "d";
  // The path starts with one directory and gains one per round, ending one level deeper than the
  // bound allows.
  for (std::size_t depth = 1; depth <= kMaxStagedDepth; ++depth) {
    path += "/d";
  }
  std::filesystem::create_directories(stage_.pathOf(path));
  EXPECT_EQ(Failure([&] { BuildStagedInventory(stage_.pin(), kSha256, kStagedBytes); }),
            stage_inventory_message::kTooDeep);
  // Removes only the innermost directory, which leaves a chain exactly as deep as the bound.
  std::filesystem::remove(stage_.pathOf(path));
  // The six entries of the fixture's stage plus one for each remaining level.
  EXPECT_EQ(BuildStagedInventory(stage_.pin(), kSha256, kStagedBytes).size(), 6u + kMaxStagedDepth);
}

TEST_F(StageInventoryTest, RequiresAStageSha256Function) {
  try {
    // The braces make an empty function. The error is std::invalid_argument, which does not derive
    // from std::runtime_error, so the Failure helper would not catch it and the test has its own
    // try block.
    BuildStagedInventory(stage_.pin(), {}, kStagedBytes);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(error.what(), stage_inventory_message::kSha256Required);
  }
}

TEST_F(StageInventoryTest, AcceptsAnEmptyStageAgainstAnEmptyMarker) {
  // A separate stage is needed because the fixture's own already holds files. Sealed with nothing
  // in it, its marker lists no entries and must still verify.
  StagedUpdate empty;
  empty.seal();
  EXPECT_TRUE(
      VerifyStagedUpdateProvenance(empty.pin(), empty.markerSha256(), kSha256, kStagedBytes).entries.empty());
}

}  // namespace
}  // namespace hoistwarden::core
