/*
 * Builds ZIP archives in memory, damages one part of each, and checks that the preflight refuses
 * it with the expected message or lets it pass. Most rows start from a good archive and hand its
 * layout to a patch, which overwrites fields at known offsets from a record's start. Where a value
 * stands in both the central and the local header, a patch changes both unless the row is about
 * the difference. Further tests cover the entry limit, an absent file, the normalising of entry
 * names and the decoding of their bytes.
 */
#include "update/io/zip_preflight.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "download_outcome.h"
#include "update/core/update_error.h"
#include "update/io/archive_path.h"
#include "update/io/zip_messages.h"
#include "zip_fixture.h"

namespace glowmere::update::testing {
namespace {

// The limits given to the preflight: 4294967296 bytes for one entry and 8589934592 for all entries
// together. Both are inclusive, so the rows try the exact value and one byte more.
constexpr qint64 k4GiB = qint64{4} * 1024 * 1024 * 1024;
constexpr qint64 k8GiB = 2 * k4GiB;

// The patches address these entries by index and count on their shape: 0 is stored, holds 5 bytes
// and has a name of 10 characters, 1 is a folder, 2 is the deflated one, and 3 is the last.
// Reordering or renaming them changes what many rows test.
const QList<ZipFixtureEntry> kPlainEntries = {
    {"readme.txt", "hello"},
    {"bin/", ""},
    {"bin/tool", QByteArray(3000, 'q'), true},
    {"bin/data.txt", "some text"},
};

using Patch = std::function<void(QByteArray&, const ZipFixtureLayout&)>;

// Nothing is built until the returned function is called, so it owns its entries and its patch.
// The layout is taken before the patch runs: once a patch inserts or removes bytes, the positions
// behind that point no longer hold.
std::function<QByteArray()> patched(QList<ZipFixtureEntry> entries, Patch patch, bool zip64 = false) {
  return [entries = std::move(entries), patch = std::move(patch), zip64] {
    QByteArray archive = writeZipFixture(entries, zip64);
    patch(archive, layoutOf(archive));
    return archive;
  };
}

// Gives entry `index` another name of the same length in both of its headers.
void rename(QByteArray& archive, const ZipFixtureLayout& layout, int index, const QByteArray& name) {
  // The name follows the fixed part of a header, which is 46 bytes in the central directory and 30
  // in a local header. The name length fields stay as they are, so a name of another length would
  // not match them.
  archive.replace(layout.central[index] + 46, name.size(), name);
  archive.replace(localOf(archive, layout, index) + 30, name.size(), name);
}

// Sends the reader to the ZIP64 end record: the classic end record's counts hold their sentinel.
void throughZip64(QByteArray& archive, const ZipFixtureLayout& layout) {
  // Offset 8 counts the entries on this disk and offset 10 the entries in all.
  patchField(archive, layout.end + 8, 0xFFFF, 2);
  patchField(archive, layout.end + 10, 0xFFFF, 2);
}

// Entries of one stored byte each whose headers declare the given uncompressed sizes through ZIP64
// blocks only.
std::function<QByteArray()> declaredSizes(const QList<std::uint64_t>& sizes) {
  // The sizes are only declared, so an entry of 4 GiB costs one byte of data. For the total,
  // 4294967296 + 4294967295 + 1 is exactly 8 GiB, and a last entry of 2 goes one byte over.
  QList<ZipFixtureEntry> entries;
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    // The compressed size in the block is 1, which is true of the data; only the uncompressed size
    // is invented.
    entries.append({"big" + QByteArray::number(i), "x", false, false, zip64SizesBlock(sizes[i], 1)});
  }
  return patched(entries, [count = sizes.size()](QByteArray& archive, const ZipFixtureLayout& layout) {
    for (int i = 0; i < count; ++i) {
      // The compressed size is at 20 in a central header and at 18 in a local one, and the
      // uncompressed size follows 4 bytes later in both. With all four fields at the sentinel, the
      // real values can come only from the ZIP64 block.
      for (const qsizetype header : {layout.central[i] + 20, localOf(archive, layout, i) + 18}) {
        patchField(archive, header, 0xFFFFFFFF, 4);
        patchField(archive, header + 4, 0xFFFFFFFF, 4);
      }
    }
  });
}

// The last entry streamed, with its descriptor changed by `change`; the directory moves with it.
std::function<QByteArray()> streamedDescriptor(std::function<void(QByteArray&, qsizetype)> change) {
  // The streamed entry comes last so that only the directory and the end record lie behind its
  // descriptor. Removing bytes there leaves the local header offsets of both entries valid.
  return patched({{"first.txt", "one"}, {"streamed.txt", "streamed bytes", false, true}},
                 [change](QByteArray& archive, const ZipFixtureLayout& layout) {
                   const qsizetype before = archive.size();
                   change(archive, layout.descriptors.last());
                   // The number of bytes taken out: 4 when only the signature goes, 16 when the
                   // whole descriptor goes (signature, CRC-32 and two sizes of 4 bytes each), and
                   // 0 when a field is merely overwritten.
                   const qsizetype moved = before - archive.size();
                   // The end record is looked up again, since the position in the old layout is
                   // off by the removed bytes.
                   const qsizetype end = layoutOf(archive).end;
                   // Offset 16 holds the start of the directory. Without this correction the
                   // archive would be wrong in a second place, and the row would no longer test
                   // the descriptor alone.
                   patchField(archive, end + 16, fieldAt(archive, end + 16, 4) - moved, 4);
                 });
}

// One case of the table. A row that stops after its archive expects a pass with symbolic links
// refused.
struct PreflightRow {
  const char* name;
  std::function<QByteArray()> archive;
  // Empty when the archive passes.
  QString error{};
  // Compares only the start of the message, for a message that goes on after the fixed text.
  bool errorIsPrefix = false;
  bool rejectSymlinks = true;
};

// Each row should break a single rule, because only one message can be reported. When adding a
// row, keep the other fields consistent, or an earlier check may answer in place of the one meant.
TEST(ZipPreflightTest, RefusesWhatEveryReaderWouldNotSeeAlike) {
  const PreflightRow rows[] = {
      {"a plain archive passes", [] { return writeZipFixture(kPlainEntries); }},
      {"an empty archive passes", [] { return writeZipFixture({}); }},
      {"21 bytes", [] { return QByteArray(21, '\0'); }, zip_message::kEndMissing},
      {"bytes appended after the archive", [] { return writeZipFixture(kPlainEntries) + "tail"; },
       zip_message::kEndMalformed},
      {"a comment that reaches the end passes",
       patched(kPlainEntries,
               [](QByteArray& archive, const ZipFixtureLayout& layout) {
                 // The comment length is the last field of the end record, at offset 20. Seven is
                 // the length of "comment", so the record ends exactly where the file does.
                 patchField(archive, layout.end + 20, 7, 2);
                 archive += "comment";
               })},
      {"a comment that stops short of the end",
       patched(kPlainEntries,
               [](QByteArray& archive, const ZipFixtureLayout& layout) {
                 // Eight bytes follow a declared length of 7, which leaves one byte after the end
                 // of the archive.
                 patchField(archive, layout.end + 20, 7, 2);
                 archive += "comment!";
               }),
       zip_message::kEndMalformed},
      {"another disk", patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, l.end + 4, 1, 2); }),
       zip_message::kMultiDisk},
      {"entries on this disk differ from the total",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, l.end + 8, 3, 2); }),
       zip_message::kMultiDisk},
      {"100,001 entries",
       patched(
           kPlainEntries,
           [](QByteArray& a, const ZipFixtureLayout& l) {
             // A 16-bit count cannot hold 100001, so the number goes into the ZIP64 record, in
             // both of its counts to keep them equal. The directory still has four entries: the
             // limit must be applied to the declared count before the directory is found to be too
             // short.
             throughZip64(a, l);
             patchField(a, l.zip64End + 24, 100001, 8);
             patchField(a, l.zip64End + 32, 100001, 8);
           },
           true),
       zip_message::tooManyEntries(100001, 100000)},
      {"an entry of exactly 4 GiB passes", declaredSizes({4294967296})},
      {"an entry one byte over 4 GiB", declaredSizes({4294967297}), zip_message::entryOverLimit(k4GiB)},
      {"entries of exactly 8 GiB in all pass", declaredSizes({4294967296, 4294967295, 1})},
      {"entries one byte over 8 GiB in all", declaredSizes({4294967296, 4294967295, 2}),
       zip_message::entriesOverLimit(k8GiB)},
      {"two entries at one local offset",
       patched(kPlainEntries,
               [](QByteArray& a, const ZipFixtureLayout& l) {
                 // Entry 3 now points to the local header of entry 2. Their names and methods
                 // differ as well, but the shared offset is what must be reported.
                 patchField(a, l.central[3] + 42, fieldAt(a, l.central[2] + 42, 4), 4);
               }),
       zip_message::kOffsetsOverlap},
      {"data that runs into the next local header",
       patched(kPlainEntries,
               [](QByteArray& a, const ZipFixtureLayout& l) {
                 // Five bytes of data are declared as 100 in both headers. The headers agree with
                 // each other, so only the reach into entry 1 is left to refuse.
                 patchField(a, l.central[0] + 20, 100, 4);
                 patchField(a, localOf(a, l, 0) + 18, 100, 4);
               }),
       zip_message::kLocalDataRange},
      {"a streamed entry with a signed descriptor passes", streamedDescriptor([](QByteArray&, qsizetype) {})},
      {"a streamed entry with an unsigned descriptor passes",
       streamedDescriptor([](QByteArray& a, qsizetype at) { a.remove(at, 4); })},
      {"a streamed entry whose descriptor names another CRC-32",
       streamedDescriptor([](QByteArray& a, qsizetype at) { patchField(a, at + 4, 0x12345678, 4); }),
       zip_message::kDescriptorDiffers},
      {"a streamed entry without its descriptor",
       streamedDescriptor([](QByteArray& a, qsizetype at) { a.remove(at, 16); }), zip_message::kDescriptorTruncated},
      {"a sentinel size without a ZIP64 block",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, l.central[0] + 24, 0xFFFFFFFF, 4); }),
       zip_message::kZip64ExtraMissing},
      {"a symbolic link made on Unix",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { madeOn(a, l, 3, 3, 0120777); }),
       zip_message::symbolicLink("bin/data.txt")},
      {"the same attributes from another host pass",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { madeOn(a, l, 3, 0, 0120777); })},
      {"a symbolic link passes when links are allowed",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { madeOn(a, l, 3, 3, 0120777); }), {},
       false, false},
      {"a regular Unix file passes",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { madeOn(a, l, 3, 3, 0100755); })},
      {"a name that climbs out",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { rename(a, l, 0, "../readme."); }),
       zip_message::unsafePath("../readme.")},
      {"a name with a drive",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { rename(a, l, 0, "C:readme.t"); }),
       zip_message::unsafePath("C:readme.t")},
      {"a name that is not UTF-8 though flagged so",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { rename(a, l, 0, "read\xff" "e.txt"); }),
       zip_message::kInvalidUtf8Name, true},
      {"a name with other bytes, not flagged UTF-8, passes",
       patched(kPlainEntries,
               [](QByteArray& a, const ZipFixtureLayout& l) {
                 // The literal is split after \xff because the "e" that follows is a hex digit and
                 // would be read as part of the escape.
                 rename(a, l, 0, "read\xff" "e.txt");
                 // Clears the flags, and with them the UTF-8 bit, in the central header and then
                 // in the local one. Changing one alone would be refused as differing flags.
                 patchField(a, l.central[0] + 8, 0, 2);
                 patchField(a, localOf(a, l, 0) + 6, 0, 2);
               })},
      {"local flags differ",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, localOf(a, l, 0) + 6, 0, 2); }),
       zip_message::kFlagsDiffer},
      {"local method differs",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, localOf(a, l, 2) + 8, 0, 2); }),
       zip_message::kMethodsDiffer},
      {"local name differs",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { a[localOf(a, l, 0) + 30] = 'R'; }),
       zip_message::kNamesDiffer},
      {"local CRC-32 differs",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, localOf(a, l, 0) + 14, 1, 4); }),
       zip_message::kCrcDiffer},
      {"local compressed size differs",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, localOf(a, l, 0) + 18, 4, 4); }),
       zip_message::kCompressedDiffer},
      {"local uncompressed size differs",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, localOf(a, l, 0) + 22, 6, 4); }),
       zip_message::kUncompressedDiffer},
      {"a broken local signature",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { a[localOf(a, l, 1)] = 'X'; }),
       zip_message::kLocalHeaderMalformed},
      {"a broken central signature",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { a[l.central[1]] = 'X'; }),
       zip_message::kCentralHeaderMalformed},
      {"bytes between the directory and the end record pass",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { a.insert(l.end, "gap!"); })},
      {"a directory size that does not end at the last entry",
       patched(kPlainEntries,
               [](QByteArray& a, const ZipFixtureLayout& l) {
                 // The declared size grows by 4 and so takes in the gap, while the last entry
                 // still ends 4 bytes earlier. In the row above the gap lies outside the declared
                 // size and passes. The field is patched before the insert, which moves the end
                 // record away from l.end.
                 patchField(a, l.end + 12, fieldAt(a, l.end + 12, 4) + 4, 4);
                 a.insert(l.end, "gap!");
               }),
       zip_message::kDirectorySize},
      {"more entries counted than the directory holds",
       patched(kPlainEntries,
               [](QByteArray& a, const ZipFixtureLayout& l) {
                 // Both counts say 5 for a directory of four, so they agree with each other and
                 // the shortage shows only when the fifth header is read.
                 patchField(a, l.end + 8, 5, 2);
                 patchField(a, l.end + 10, 5, 2);
               }),
       zip_message::kDirectoryTruncated},
      {"a directory that runs past the end record",
       patched(kPlainEntries, [](QByteArray& a, const ZipFixtureLayout& l) { patchField(a, l.end + 12, 100000, 4); }),
       zip_message::kDirectoryRange},
      {"a ZIP64 archive passes", patched(kPlainEntries, throughZip64, true)},
      {"a ZIP64 end record before byte 20",
       [] {
         // The file is nothing but an end record at position 0. Its counts call for ZIP64, but the
         // 20-byte locator that belongs right before the record has no room there.
         QByteArray end(22, '\0');
         patchField(end, 0, 0x06054b50, 4);
         patchField(end, 8, 0xFFFF, 2);
         patchField(end, 10, 0xFFFF, 2);
         return end;
       },
       zip_message::kZip64LocatorMissing},
      {"a broken ZIP64 locator",
       patched(
           kPlainEntries,
           [](QByteArray& a, const ZipFixtureLayout& l) {
             throughZip64(a, l);
             // The field at 16 is the total number of disks, which must not be 2 in an archive of
             // one file.
             patchField(a, l.zip64Locator + 16, 2, 4);
           },
           true),
       zip_message::kZip64LocatorMalformed},
      {"a ZIP64 record that is too short",
       patched(
           kPlainEntries,
           [](QByteArray& a, const ZipFixtureLayout& l) {
             throughZip64(a, l);
             // The record's size field leaves out its first 12 bytes, so the fixed record of 56
             // bytes gives 44. The value 43 is one too few.
             patchField(a, l.zip64End + 4, 43, 8);
           },
           true),
       zip_message::kZip64RecordMalformed},
      {"ZIP64 counts that differ",
       patched(
           kPlainEntries,
           [](QByteArray& a, const ZipFixtureLayout& l) {
             throughZip64(a, l);
             // Only the count for this disk changes; the total at offset 32 stays at four.
             patchField(a, l.zip64End + 24, 3, 8);
           },
           true),
       zip_message::kZip64EntryCount},
      {"a negative ZIP64 directory offset",
       patched(
           kPlainEntries,
           [](QByteArray& a, const ZipFixtureLayout& l) {
             throughZip64(a, l);
             // The highest bit alone is set, which is the lowest possible value when the offset is
             // read as a signed 64-bit number.
             patchField(a, l.zip64End + 48, 0x8000000000000000, 8);
           },
           true),
       zip_message::kZip64DirectoryOverflow},
  };
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("artifact.zip"));
  for (const PreflightRow& row : rows) {
    SCOPED_TRACE(row.name);
    writeFileBytes(file, row.archive());
    try {
      preflightZipArchive(file, k4GiB, k8GiB, row.rejectSymlinks);
      // Reached only when nothing was thrown, so a row that expects an error fails here. A row
      // that expects a pass but is refused fails below, where its empty error is compared with the
      // message.
      EXPECT_TRUE(row.error.isEmpty()) << "passed";
    } catch (const UpdateFormatError& error) {
      if (row.errorIsPrefix) {
        EXPECT_TRUE(error.message().startsWith(row.error)) << error.what();
      } else {
        EXPECT_EQ(error.message(), row.error);
      }
    }
  }
}

// The accepted side of the entry limit, with real entries where the row for 100,001 only declares
// them. Folders without data keep the archive small, and the number in each name keeps the names
// distinct.
TEST(ZipPreflightTest, PassesOneHundredThousandEntries) {
  QList<ZipFixtureEntry> entries;
  for (int i = 0; i < 100000; ++i) {
    entries.append({"f" + QByteArray::number(i) + "/", ""});
  }
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("many.zip"));
  writeFileBytes(file, writeZipFixture(entries));
  EXPECT_NO_THROW(preflightZipArchive(file, k4GiB, k8GiB, true));
}

// The caller can tell a file that cannot be opened from one that is not a proper archive by the
// type of the exception.
TEST(ZipPreflightTest, AMissingFileIsAFileError) {
  EXPECT_THROW(preflightZipArchive(QStringLiteral("/nonexistent/artifact.zip"), 1, 1, true),
               UpdateFileSystemError);
}

TEST(ArchivePathTest, NormalisesSafeNamesAndRefusesTheRest) {
  struct PreflightRow {
    QString name;
    // Holds nullopt for a name that must be refused; an empty string is a valid result, as for
    // "./".
    std::optional<QString> normalised;
  };
  // Backslashes count as separators. Only a whole ".." component is refused, even where the path
  // would stay inside as in "a/../b", so "..." and "a..b" pass. A drive is a letter and a colon:
  // "C:x" is refused and "1:x" is an ordinary name.
  const PreflightRow rows[] = {
      {"a/./b//c", "a/b/c"},
      {"folder\\file", "folder/file"},
      {"./", ""},
      {"", ""},
      {"a/", "a"},
      {"...", "..."},
      {"a..b/c", "a..b/c"},
      {"1:x", "1:x"},
      {"../x", std::nullopt},
      {"a/../b", std::nullopt},
      {"a/..", std::nullopt},
      {"..\\x", std::nullopt},
      {"/abs", std::nullopt},
      {"\\abs", std::nullopt},
      {"C:x", std::nullopt},
      {"z:/x", std::nullopt},
  };
  for (const PreflightRow& row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    try {
      EXPECT_EQ(normalizeArchivePath(row.name), row.normalised);
    } catch (const UpdateFormatError& error) {
      EXPECT_FALSE(row.normalised);
      // The message quotes the name as it was given, with its backslashes.
      EXPECT_EQ(error.message(), zip_message::unsafePath(row.name));
    }
  }
}

TEST(ArchivePathTest, DecodesNamesByTheirFlag) {
  EXPECT_EQ(decodeZipEntryName("\xc3\xa9t\xc3\xa9", true), QString::fromUtf8("été"));
  // A leading byte order mark is kept as a character of the name and not dropped. The literal is
  // split so that "a" does not become part of the hex escape.
  EXPECT_EQ(decodeZipEntryName("\xef\xbb\xbf"
                               "a",
                               true),
            QString(QChar(0xFEFF)) + QLatin1Char('a'));
  // Without the flag the bytes are not read as UTF-8: 0xE9 alone becomes U+00E9, as in Latin-1.
  EXPECT_EQ(decodeZipEntryName("\xe9t\xe9", false), QString::fromUtf8("été"));
  // In order: a lead byte without its continuation bytes, an overlong form of "/", an encoded
  // surrogate, and a sequence cut off after its first byte.
  for (const QByteArray& malformed :
       {QByteArray("\xe9t\xe9"), QByteArray("\xc0\xaf"), QByteArray("\xed\xa0\x80"), QByteArray("\xc3")}) {
    SCOPED_TRACE(malformed.toHex().toStdString());
    EXPECT_THROW(decodeZipEntryName(malformed, true), UpdateFormatError);
  }
}

}  // namespace
}  // namespace glowmere::update::testing
