/*
 * Checks the rules for the marker that describes a staged update: path order, allowed relative
 * paths, the nonce form and the JSON members. A marker text goes through readJson into
 * StagedUpdateProvenance::fromJson, which applies the rules. updateErrorOf turns a raised update
 * error into text for comparison with the table. A canonical marker must also come back from
 * canonicalJson byte for byte.
 */
#include "update/core/staged_update_provenance.h"

#include <gtest/gtest.h>

#include "update/core/json_reader.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

using testing_support::updateErrorOf;

// The third group starts with the version digit 4 and the fourth with 9, one of the variant digits
// 8, 9, a and b. The nonce test alters these places one at a time.
const QString kNonce = QStringLiteral("3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f");
// Each digest has the 64 hex digits of a SHA-256. The two differ so that swapping the artifact and
// descriptor digests would show in the round trip.
const QString kDigestA(64, u'a');
const QString kDigestD(64, u'd');

// The stage_message texts lack the prefix that describeUpdateError puts before a format error, so
// it is added here.
QString formatError(const QString& text) {
  return QStringLiteral("FormatException: ") + text;
}

// A marker text with `entries` (a JSON array text) and the other members canonical, unless replaced.
QByteArray marker(const QByteArray& entries, const QByteArray& schema = "1",
                  const QByteArray& nonce = kNonce.toUtf8()) {
  // Members stand in alphabetical order without blanks, which the byte-for-byte round trip depends
  // on. `entries` and `schema` are pasted as raw JSON, so a row can pass {} or 1.0, while `nonce`
  // is placed between quotes.
  return R"({"artifactSha256":")" + kDigestA.toUtf8() + R"(","descriptorSha256":")" + kDigestD.toUtf8() +
         R"(","entries":)" + entries + R"(,"nonce":")" + nonce +
         R"(","packageId":"brightfoldinc_glowmere",)" + R"("schemaVersion":)" + schema + "}";
}

TEST(CompareUtf8Test, OrdersByUnsignedUtf8Bytes) {
  struct Row {
    const char* name;
    QString before;
    QString after;
  };
  // The last two rows catch the usual mistakes. Signed bytes would put é (0xC3 first) before z
  // (0x7A). Comparing UTF-16 units would put U+1F600 (0xD83D first) before U+FFFD, though in UTF-8
  // its first byte 0xF0 comes after 0xEF.
  const Row rows[] = {
      {"upper-case B (0x42) before a (0x61)", QStringLiteral("B"), QStringLiteral("a")},
      {"a/b before ab (0x2F before 0x62)", QStringLiteral("a/b"), QStringLiteral("ab")},
      {"a proper prefix first", QStringLiteral("a"), QStringLiteral("a/b")},
      {"ASCII before non-ASCII", QStringLiteral("az"), QStringLiteral("a\u00e9")},
      {"above U+FFFF after U+FFFD, as the UTF-8 bytes do", QStringLiteral("a\ufffd"),
       QStringLiteral("a") + QString::fromUcs4(U"\U0001F600")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the sign of the result counts, not its size. Both directions are checked, since a sort
    // needs them to agree.
    EXPECT_LT(compareUtf8(row.before, row.after), 0);
    EXPECT_GT(compareUtf8(row.after, row.before), 0);
    EXPECT_EQ(compareUtf8(row.before, row.before), 0);
  }
}

TEST(StageRelativePathTest, RefusesPathsThatCouldLeaveOrNameTheStageAmbiguously) {
  // Dots are refused only as a whole segment, so "..c" and ".hidden" pass. A colon is refused only
  // after a single leading letter, as in a drive name: "1:x" starts with a digit, and in "a/C:b"
  // the letter is not at the start.
  for (const char* valid : {"a", "a/b", "a.b/..c", ".hidden", "1:x", "a/C:b"}) {
    SCOPED_TRACE(valid);
    EXPECT_TRUE(isValidStageRelativePath(QString::fromUtf8(valid)));
  }
  // A leading, trailing or doubled slash makes an empty segment. The backslash is refused because
  // Windows reads it as a separator, so "a\b" would mean different paths on different platforms.
  for (const char* invalid : {"", "/a", "a/", "a//b", "a/./b", "a/../b", ".", "..", "C:x", "c:", "a\\b"}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(isValidStageRelativePath(QString::fromUtf8(invalid)));
  }
}

TEST(StageNonceTest, IsALowerCaseVersionFourUuid) {
  EXPECT_TRUE(isStageNonce(kNonce));
  // Each text breaks one thing: letter case, version digit (1), variant digit (7), hyphens, length
  // (one digit too many), and the empty text.
  for (const char* invalid : {"3B0F5C1E-8D2A-4C6B-9E7F-0A1B2C3D4E5F", "3b0f5c1e-8d2a-1c6b-9e7f-0a1b2c3d4e5f",
                              "3b0f5c1e-8d2a-4c6b-7e7f-0a1b2c3d4e5f", "3b0f5c1e8d2a4c6b9e7f0a1b2c3d4e5f",
                              "3b0f5c1e-8d2a-4c6b-9e7f-0a1b2c3d4e5f0", ""}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(isStageNonce(QString::fromLatin1(invalid)));
  }
}

TEST(StagedUpdateProvenanceTest, ReadsAndWritesTheCanonicalMarker) {
  // One entry of each kind, sorted by path. Only the file carries sha256 and only the symlink
  // carries target; the directory and the symlink have length 0.
  const QByteArray text = marker(
      R"([{"kind":"directory","length":0,"path":"lib"},)"
      R"({"kind":"file","length":3,"path":"lib/a.txt","sha256":")" +
      kDigestA.toUtf8() + R"("},{"kind":"symlink","length":0,"path":"lib/current","target":"lib/a.txt"}])");
  const StagedUpdateProvenance provenance = StagedUpdateProvenance::fromJson(readJson(text));
  ASSERT_EQ(provenance.entries.size(), 3u);
  EXPECT_EQ(provenance.entries[1],
            (StagedUpdateProvenanceEntry{QStringLiteral("file"), 3, QStringLiteral("lib/a.txt"), kDigestA,
                                         std::nullopt}));
  EXPECT_EQ(provenance.entries[2].target, QStringLiteral("lib/a.txt"));
  // Equality holds only if the writer keeps the member order, adds no blanks and omits absent
  // members instead of writing null.
  EXPECT_EQ(provenance.canonicalJson(), text);
}

TEST(StagedUpdateProvenanceTest, RefusesEachBrokenRuleWithItsMessage) {
  // A valid entry by itself, so the row that lists it twice can fail only for the repeated path.
  const QByteArray file = R"({"kind":"file","length":1,"path":"a","sha256":")" + kDigestA.toUtf8() + R"("})";
  struct Row {
    const char* name;
    QByteArray text;
    QString error;
  };
  // Some rows break several rules, and the expected message then fixes the order of the checks.
  // The row without a schema also lacks the digests, yet the schema is reported; the blank package
  // id comes with one-letter digests, yet the identity is reported; the entry without a path also
  // lacks a length. In the last row "a/b" belongs first, because 0x2F is below 0x62.
  const Row rows[] = {
      {"not an object", "[]", formatError(stage_message::kNotAnObject)},
      {"schema 2", marker("[]", "2"), formatError(stage_message::kUnsupportedSchema)},
      {"no schema", R"({"nonce":"x"})", formatError(stage_message::kUnsupportedSchema)},
      {"schema 1.0 reads as 1 (the marker reader refuses it as not canonical)", marker("[]", "1.0"),
       testing_support::kAccepted},
      {"empty nonce", marker("[]", "1", ""),
       formatError(stage_message::memberInvalid(QStringLiteral("nonce")))},
      {"nonce of another form", marker("[]", "1", kNonce.toUpper().toUtf8()),
       formatError(stage_message::kIdentityInvalid)},
      {"blank package id",
       R"({"artifactSha256":"a","descriptorSha256":"d","entries":[],"nonce":")" + kNonce.toUtf8() +
           R"(","packageId":" ","schemaVersion":1})",
       formatError(stage_message::kIdentityInvalid)},
      {"digest of 63 digits",
       R"({"artifactSha256":")" + QByteArray(63, 'a') + R"(","descriptorSha256":")" + kDigestD.toUtf8() +
           R"(","entries":[],"nonce":")" + kNonce.toUtf8() + R"(","packageId":"p","schemaVersion":1})",
       formatError(stage_message::kSha256Invalid)},
      {"entries not an array", marker("{}"), formatError(stage_message::kEntriesInvalid)},
      {"entry not an object", marker("[1]"), formatError(stage_message::kEntryNotAnObject)},
      {"entry without path", marker(R"([{"kind":"file"}])"), formatError(stage_message::kEntryPathInvalid)},
      {"entry path a/../b", marker(R"([{"kind":"directory","length":0,"path":"a/../b"}])"),
       formatError(stage_message::kInvalidEntryPathPrefix + QStringLiteral("a/../b"))},
      {"entry without kind", marker(R"([{"length":0,"path":"a"}])"),
       formatError(stage_message::kEntryKindInvalid)},
      {"negative length", marker(R"([{"kind":"directory","length":-1,"path":"a"}])"),
       formatError(stage_message::kEntryLengthInvalid)},
      {"length as a fraction", marker(R"([{"kind":"directory","length":0.5,"path":"a"}])"),
       formatError(stage_message::kEntryLengthInvalid)},
      {"file with upper-case digest",
       marker(R"([{"kind":"file","length":1,"path":"a","sha256":")" + kDigestA.toUpper().toUtf8() + R"("}])"),
       formatError(stage_message::kFileEntryInvalid)},
      {"file with a target",
       marker(R"([{"kind":"file","length":1,"path":"a","target":"b","sha256":")" + kDigestA.toUtf8() +
              R"("}])"),
       formatError(stage_message::kFileEntryInvalid)},
      {"directory of length 1", marker(R"([{"kind":"directory","length":1,"path":"a"}])"),
       formatError(stage_message::kDirectoryEntryInvalid)},
      {"directory with a null digest (null is absent)",
       marker(R"([{"kind":"directory","length":0,"path":"a","sha256":null}])"), testing_support::kAccepted},
      {"symlink without target", marker(R"([{"kind":"symlink","length":0,"path":"a"}])"),
       formatError(stage_message::kSymlinkEntryInvalid)},
      {"symlink out of the stage",
       marker(R"([{"kind":"symlink","length":0,"path":"a","target":"../outside"}])"),
       formatError(stage_message::kInvalidSymlinkTargetPrefix + QStringLiteral("../outside"))},
      {"hard link", marker(R"([{"kind":"hardlink","length":0,"path":"a"}])"),
       formatError(stage_message::kUnsupportedKindPrefix + QStringLiteral("hardlink"))},
      {"the same path twice", marker("[" + file + "," + file + "]"),
       formatError(stage_message::kDuplicatePathPrefix + QStringLiteral("a"))},
      {"ab before a/b",
       marker(R"([{"kind":"directory","length":0,"path":"ab"},)"
              R"({"kind":"directory","length":0,"path":"a/b"}])"),
       formatError(stage_message::kEntriesNotSorted)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reading the JSON happens inside the action too, so an update error from the parser would
    // land in the compared text. Accepted rows expect kAccepted, the text for an action that
    // raised nothing.
    EXPECT_EQ(updateErrorOf([&] { StagedUpdateProvenance::fromJson(readJson(row.text)); }), row.error);
  }
}

}  // namespace
}  // namespace glowmere::update
