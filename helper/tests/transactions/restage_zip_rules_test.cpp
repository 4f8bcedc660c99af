/*
 * Tests the rules that decide which zip archives may be restaged, from a single path up to a whole
 * archive. The archive tests go through InventoryFailure, which builds a zip in memory, runs
 * InventorySignedZip over it and returns the refusal message, or an empty string for an accepted
 * archive. The other tests call the path, limit and storage rules directly. Accepted neighbours
 * stand among the refused cases, so a rule that becomes too strict is noticed as well as one that
 * becomes too loose.
 */
#include "transactions/restage_zip_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restage_test_support.h"
#include "transactions/windows_archive_restage_error.h"
#include "zip_fixture.h"

namespace hoistwarden::transactions {
namespace {

using testing::BuildZipFixture;
using testing::RestageFailure;
using testing::ZipFixtureEntry;

// Joins the copies with slashes and adds none at the end: d with a count of 3 gives d/d/d, which
// is three components.
std::string Repeated(const std::string& component, int count) {
  std::string path;
  for (int index = 0; index < count; ++index) {
    path += (index == 0 ? "" : "/") + component;
  }
  return path;
}

struct InventoryCase {
  const char* name;
  std::vector<ZipFixtureEntry> entries;
  std::string_view expected;  // empty: accepted
  ArchiveRestageLimits limits = kArchiveRestageHardBounds;
};

// A refusal is caught inside RestageFailure, so the reader is closed on that path too. *accepted
// then keeps its old content, while *map receives whatever had been collected by that point. The
// archive string must live until mz_zip_reader_end, because the reader works on its bytes without
// copying them.
std::string InventoryFailure(const InventoryCase& row, std::vector<ZipInventoryEntry>* accepted = nullptr,
                             ZipDirectoryMap* map = nullptr) {
  const std::string archive = BuildZipFixture(row.entries);
  mz_zip_archive reader{};
  if (!mz_zip_reader_init_mem(&reader, archive.data(), archive.size(), 0)) {
    // A fixture that miniz itself rejects must not pass for an accepted archive, so this returns a
    // text and not an empty string.
    return "reader refused the fixture";
  }
  ZipDirectoryMap directories;
  const std::string failure = RestageFailure([&] {
    auto entries = InventorySignedZip(reader, row.limits, directories);
    if (accepted != nullptr) {
      *accepted = std::move(entries);
    }
  });
  mz_zip_reader_end(&reader);
  if (map != nullptr) {
    *map = std::move(directories);
  }
  return failure;
}

// Changes one limit and leaves the others at their hard bounds, so a refusal can be put down to
// that limit.
ArchiveRestageLimits WithLimit(std::uint64_t ArchiveRestageLimits::*member, std::uint64_t value) {
  ArchiveRestageLimits limits = kArchiveRestageHardBounds;
  limits.*member = value;
  return limits;
}

TEST(RestageZipRulesTest, InventoryRefusesEveryUnsafeEntry) {
  // The limit rows stay just below what their entries need: 5 bytes against 4, 3 + 3 = 6 against
  // 5, two entries against one. By the sum in the last test, the name f costs 120 + 1 + 2 + 1 + 32
  // + 2 = 158, above the 150 allowed. Unix modes sit in the upper 16 bits of the attributes, hence
  // the shifts. The name with a zero byte states its length, since a plain literal would end at
  // that byte.
  const std::vector<InventoryCase> rows = {
      {"plain file and directory", {{"a/"}, {"a/b.txt", "data"}}, ""},
      {"traversal", {{"a/../b", "x"}}, restage_message::kTraversal},
      {"dot segment", {{"./a", "x"}}, restage_message::kTraversal},
      {"empty segment", {{"a//b", "x"}}, restage_message::kTraversal},
      {"absolute path", {{"/etc/passwd", "x"}}, restage_message::kMalformedPath},
      {"drive path", {{"C:x", "x"}}, restage_message::kMalformedPath},
      {"backslash", {{"a\\b", "x"}}, restage_message::kMalformedPath},
      {"UNC path", {{"//server/share", "x"}}, restage_message::kMalformedPath},
      {"stream name", {{"a:b", "x"}}, restage_message::kMalformedPath},
      {"zero byte in name", {{std::string("a\0b", 3), "x"}}, restage_message::kNameEncoding},
      {"device name with extension", {{"dir/aux.txt", "x"}}, restage_message::kInvalidSegment},
      {"device name in other case", {{"Com1", "x"}}, restage_message::kInvalidSegment},
      {"COM10 and console are no devices", {{"COM10", "x"}, {"console", "y"}}, ""},
      {"trailing dot", {{"name.", "x"}}, restage_message::kInvalidSegment},
      {"trailing space", {{"dir /x", "x"}}, restage_message::kInvalidSegment},
      {"wildcard", {{"a*b", "x"}}, restage_message::kInvalidSegment},
      {"control character", {{"a\x01", "x"}}, restage_message::kInvalidSegment},
      {"segment of 256 characters", {{std::string(256, 'n'), "x"}}, restage_message::kInvalidSegment},
      {"invalid UTF-8", {{"a\xC3(", "x"}}, restage_message::kPathNotUtf8},
      {"256 components", {{Repeated("d", 256), "x"}}, ""},
      {"257 components", {{Repeated("d", 257), "x"}}, restage_message::kPathDepth},
      {"duplicate file", {{"a.txt", "1"}, {"a.txt", "2"}}, restage_message::kCollision},
      {"case collision", {{"Readme.txt", "1"}, {"README.TXT", "2"}}, restage_message::kCollision},
      {"directory named twice", {{"a/"}, {"a/"}}, restage_message::kCollision},
      {"implied directory then its entry", {{"a/x.txt", "1"}, {"a/"}}, ""},
      {"file then a child of it", {{"a", "1"}, {"a/b", "2"}}, restage_message::kParentCollision},
      {"parents differing in case", {{"A/x", "1"}, {"a/y", "2"}}, restage_message::kParentCollision},
      {"directory then file of its name", {{"a/"}, {"a", "1"}}, restage_message::kCollision},
      {"root control name in capitals",
       {{".VERNA_LIFT_ARTIFACT.ZIP", "x"}},
       restage_message::kRootControlName},
      {"control name below the root", {{"sub/.verna_lift_artifact.zip", "x"}}, ""},
      {"symbolic link", {{"link", "target", 0, 0120777U << 16}}, restage_message::kType},
      {"FIFO", {{"fifo", "", 0, 010644U << 16}}, restage_message::kType},
      {"reparse point bit", {{"r", "x", 0, 0x400}}, restage_message::kType},
      {"directory with content", {{"d/", "x", 0, testing::kUnixDirectoryEntry}}, restage_message::kType},
      {"regular file bits", {{"f", "x", 0, testing::kUnixRegularFile}}, ""},
      {"bzip2 method", {{"f", "x", 12}}, restage_message::kMethod},
      {"encrypted entry", {{"f", "x", 0, 0, 1}}, restage_message::kMethod},
      {"deflated entry", {{"f", std::string(1000, 'z'), MZ_DEFLATED}}, ""},
      {"entry above its limit",
       {{"f", "12345"}},
       restage_message::kEntryExpansion,
       WithLimit(&ArchiveRestageLimits::maxEntryBytes, 4)},
      {"total above its limit",
       {{"f", "123"}, {"g", "456"}},
       restage_message::kTotalExpansion,
       WithLimit(&ArchiveRestageLimits::maxTotalBytes, 5)},
      {"more entries than allowed",
       {{"f", "1"}, {"g", "2"}},
       restage_message::kEntryCount,
       WithLimit(&ArchiveRestageLimits::maxEntries, 1)},
      {"no entries", {}, restage_message::kEntryCount},
      {"path storage above its limit",
       {{"f", "1"}},
       restage_message::kPathStorage,
       WithLimit(&ArchiveRestageLimits::maxPathStorageBytes, 150)},
      {"limits beyond the hard bounds",
       {{"f", "1"}},
       restage_message::kHardBounds,
       WithLimit(&ArchiveRestageLimits::maxDepth, 257)},
  };
  for (const InventoryCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(InventoryFailure(row), row.expected);
  }
}

TEST(RestageZipRulesTest, InventoryListsEntriesInOrderAndImpliesParents) {
  std::vector<ZipInventoryEntry> entries;
  ZipDirectoryMap directories;
  // The file comes before its parent's own entry. A is first implied by the file and then made
  // explicit by the second entry, while A/b stays implied; with the file itself this gives the
  // three map keys checked below.
  const InventoryCase row{"nested", {{"A/b/c.txt", "abc"}, {"A/"}}, ""};
  ASSERT_EQ(InventoryFailure(row, &entries, &directories), "");

  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].index, 0U);
  EXPECT_EQ(entries[0].entryPath.utf8Path, "A/b/c.txt");
  EXPECT_EQ(entries[0].entryPath.widePath, "A\\b\\c.txt");
  EXPECT_EQ(entries[0].entryPath.foldedKey, "a\\b\\c.txt");
  EXPECT_EQ(entries[0].uncompressedSize, 3U);
  EXPECT_TRUE(entries[1].directory);

  // Keys are in the folded form, lower case with backslashes, and a parent has a key just as a
  // file does.
  ASSERT_EQ(directories.size(), 3U);
  EXPECT_TRUE(directories.at("a").explicitEntry);
  EXPECT_TRUE(directories.at("a").directory);
  EXPECT_FALSE(directories.at("a\\b").explicitEntry);
  EXPECT_FALSE(directories.at("a\\b\\c.txt").directory);
}

TEST(RestageZipRulesTest, PathRuleRefusesMalformedNames) {
  struct Row {
    const char* name;
    bool directory;
    std::string_view expected;
  };
  // The directory flag decides some rows: a/ is accepted for a directory and refused for a file,
  // and a is refused for a directory because it lacks the closing slash. An extension does not
  // hide a device name, as clock$.log shows, while COM0 and CONIN must not be mistaken for
  // devices.
  const std::vector<Row> rows = {
      {"a/", false, restage_message::kFileDirectorySuffix},
      {"a//", true, restage_message::kDirectoryNotCanonical},
      {"a", true, restage_message::kDirectoryNotCanonical},
      {"a/.", false, restage_message::kTraversal},
      {"", false, restage_message::kMalformedPath},
      {"Lpt9", false, restage_message::kInvalidSegment},
      {"clock$.log", false, restage_message::kInvalidSegment},
      {"a|b", false, restage_message::kInvalidSegment},
      {"a/", true, ""},
      {"CONIN", false, ""},
      {"COM0", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RestageFailure([&] { ValidateZipEntryPath(row.name, row.directory, true); }), row.expected);
  }
}

TEST(RestageZipRulesTest, HardBoundsAcceptTheBoundsAndRefuseZeroOrMore) {
  EXPECT_EQ(RestageFailure([] { CheckArchiveRestageHardBounds(kArchiveRestageHardBounds); }), "");
  // Pointers to members let each limit be tested alone. The check above accepts the bound itself,
  // so bound + 1 is the first value past the edge, and zero is refused at the other end.
  for (auto member : {&ArchiveRestageLimits::maxEntries, &ArchiveRestageLimits::maxTotalBytes,
                      &ArchiveRestageLimits::maxEntryBytes, &ArchiveRestageLimits::maxPathStorageBytes,
                      &ArchiveRestageLimits::maxSealBytes, &ArchiveRestageLimits::maxDepth,
                      &ArchiveRestageLimits::maxRecoveryWork}) {
    const std::uint64_t bound = kArchiveRestageHardBounds.*member;
    EXPECT_EQ(RestageFailure([&] { CheckArchiveRestageHardBounds(WithLimit(member, 0)); }),
              restage_message::kHardBounds);
    EXPECT_EQ(RestageFailure([&] { CheckArchiveRestageHardBounds(WithLimit(member, bound + 1)); }),
              restage_message::kHardBounds);
  }
}

TEST(RestageZipRulesTest, PathStorageCountsUtf16UnitsOfEveryForm) {
  // The accented letter takes two UTF-8 bytes but one UTF-16 unit, and the emoji takes four bytes
  // but two units, so a count that mixes bytes with units misses the total of 218.
  const ZipEntryPath path = ValidateZipEntryPath("d\xC3\xA9/\xF0\x9F\x98\x80", false, true);
  // 120 + utf8 (8) + 2 x wide units (5) + folded bytes (8) + 32 x 2 components + 2 x (2 + 2) units.
  EXPECT_EQ(ZipPathStorageSize(path), 120U + 8 + 10 + 8 + 64 + 8);
}

}  // namespace
}  // namespace hoistwarden::transactions
