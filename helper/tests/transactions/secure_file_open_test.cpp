/*
 * Checks how a path relative to a directory handle is validated, walked and opened, and how the
 * results are probed and read. A path is first judged as a whole, then split into components that
 * are checked and opened one after another, with the last directory kept as the parent of the
 * result. Links, hard-linked files and special files are refused wherever the tests plant them.
 * The expected errors tell refused objects, malformed names and ordinary open failures apart,
 * because the message, the kind and the errno are all compared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pinned_scratch_directory.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/secure_file_primitives.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using Kind = WindowsTransactionJournalErrorKind;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;
using testing::ExpectJournalError;

class SecureFileOpenTest : public testing::PinnedScratchDirectory {};

// Each rejected row breaks one rule: empty names, names made of dots, a trailing dot or space,
// separators, characters reserved on Windows, a NUL byte, or bytes that are not strict UTF-8. The
// last group has a message of its own, so the test also fixes which check answers.
TEST(ValidateWindowsPathComponentTest, AcceptsOnlySingleWindowsNames) {
  struct Row {
    // An owning string, because one row contains a NUL byte. That row gives its length explicitly,
    // as a plain literal would end at the NUL and test "a" instead.
    std::string name;
    std::string_view message;  // empty: accepted
  };
  const Row rows[] = {
      {"app", {}},
      {".hidden", {}},
      {"lib.so.1", {}},
      {"caf\xC3\xA9", {}},
      {"", journal_message::kComponentRejected},
      {".", journal_message::kComponentRejected},
      {"..", journal_message::kComponentRejected},
      {"...", journal_message::kComponentRejected},
      {"name.", journal_message::kComponentRejected},
      {"name ", journal_message::kComponentRejected},
      {"a/b", journal_message::kComponentRejected},
      {"a\\b", journal_message::kComponentRejected},
      {"file:stream", journal_message::kComponentRejected},
      {"a*b", journal_message::kComponentRejected},
      {"a?b", journal_message::kComponentRejected},
      {"a\"b", journal_message::kComponentRejected},
      {"a<b", journal_message::kComponentRejected},
      {"a>b", journal_message::kComponentRejected},
      {"a|b", journal_message::kComponentRejected},
      {std::string("a\0b", 3), journal_message::kComponentRejected},
      {"bad\xC3(", journal_message::kInvalidPathUtf8},
      {"overlong\xC0\xAF", journal_message::kInvalidPathUtf8},
      {"surrogate\xED\xA0\x80", journal_message::kInvalidPathUtf8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.message.empty()) {
      EXPECT_NO_THROW(ValidateWindowsPathComponent(row.name));
    } else {
      ExpectJournalError([&] { ValidateWindowsPathComponent(row.name); }, {row.message, Kind::invalid});
    }
  }
}

TEST_F(SecureFileOpenTest, WalksMixedSeparatorsAndKeepsTheLastDirectoryAsParent) {
  writeFile("a/b/c.txt", "content");
  // Both "/" and "\" separate components, so this path walks through "a" and "b" and opens
  // "c.txt".
  const platform::FileHandle file = OpenRelativeNt(root_, "a/b\\c.txt", RelativeOpenRequest{});
  EXPECT_EQ(file.name(), "c.txt");
  struct stat parent {};
  struct stat expected {};
  // The parent is known only as a descriptor, so it is compared with the directory at the path by
  // inode number.
  ASSERT_EQ(::fstat(file.parent(), &parent), 0);
  ASSERT_EQ(::stat(pathOf("a/b").c_str(), &expected), 0);
  EXPECT_EQ(parent.st_ino, expected.st_ino);
  EXPECT_EQ(ReadRelativeFileBounded(root_, "a/b/c.txt", 100), "content");
}

// The descriptors this process holds.
std::size_t OpenDescriptorCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(SecureFileOpenTest, EntriesOfOneDirectoryShareItsDescriptorInsteadOfDuplicatingIt) {
  constexpr int kEntries = 100;
  for (int index = 0; index < kEntries; ++index) {
    writeFile("dir/file-" + std::to_string(index), "x");
  }
  const std::size_t before = OpenDescriptorCount();
  const platform::FileHandle directory = OpenRelativeNt(root_, "dir", RelativeOpenRequest{});
  const std::size_t withDirectory = OpenDescriptorCount();
  // Holds all the handles open until the second count; a handle dropped in the loop would close
  // its descriptor and hide the cost.
  std::vector<platform::FileHandle> siblings;
  for (int index = 0; index < kEntries; ++index) {
    siblings.push_back(OpenRelativeNt(directory, "file-" + std::to_string(index), RelativeOpenRequest{}));
    EXPECT_EQ(siblings.back().parent(), directory.descriptor());
  }
  // Opening "dir" costs one descriptor and its parent none. The hundred siblings then add exactly
  // one each; with a duplicated parent for each they would add 200.
  EXPECT_EQ(withDirectory, before + 1);
  EXPECT_EQ(OpenDescriptorCount(), withDirectory + kEntries) << "no parent duplicate per sibling";
  // A child keeps its parent's descriptor open after the parent's own handle is gone.
  platform::FileHandle child = OpenRelativeNt(root_, "dir/file-0", RelativeOpenRequest{});
  const int parentDescriptor = child.parent();
  EXPECT_GE(::fcntl(parentDescriptor, F_GETFD), 0);
  // Deleting needs the parent directory, which no other handle in this block was used to open, so
  // success shows that the child's own reference is enough.
  DeleteExactHandle(child);
  EXPECT_FALSE(fs::exists(pathOf("dir/file-0")));
}

TEST_F(SecureFileOpenTest, RefusesMalformedRelativePaths) {
  // The file exists, so the refusals below come from the form of the path and not from a missing
  // entry; "a/../a/b" would otherwise lead to it.
  writeFile("a/b", "x");
  // These are refused as whole paths with EINVAL: a leading separator, an empty path or a colon
  // anywhere. The next group passes that check and fails once split, since "a//b" and "a/" yield
  // an empty component and the others yield "." or "..".
  for (const std::string_view path : {"/a", "\\a", "", "a:b", "a/b:stream"}) {
    SCOPED_TRACE(path);
    ExpectJournalError([&] { OpenRelativeNt(root_, path, RelativeOpenRequest{}); },
                       {journal_message::kRelativePathRejected, Kind::ioFailure, EINVAL});
  }
  for (const std::string_view path : {"a//b", "a/", "a/./b", "a/../a/b"}) {
    SCOPED_TRACE(path);
    ExpectJournalError([&] { OpenRelativeNt(root_, path, RelativeOpenRequest{}); },
                       {journal_message::kComponentRejected, Kind::invalid});
  }
  ExpectJournalError([&] { OpenRelativeNt(platform::FileHandle(), "a", RelativeOpenRequest{}); },
                     {journal_message::kRelativePathRejected, Kind::ioFailure, EINVAL});
  // One byte more than a single name may have, so the length is refused with the errno the system
  // uses for it.
  ExpectJournalError([&] { OpenRelativeNt(root_, std::string(NAME_MAX + 1, 'n'), RelativeOpenRequest{}); },
                     {journal_message::kRelativePathTooLong, Kind::ioFailure, ENAMETOOLONG});
}

// Each planted object is put in place of one component of "first/second/leaf.bin" in turn.
enum class Plant { symlinkToDirectory, symlinkToFile, hardLink, fifo, socket };

// One case of the parameterised test. The expected error is that of an ordinary open; the test
// derives the one for a metadata open from it.
struct PlantRow {
  const char* name;
  Plant plant;
  int component;  // 0 first, 1 second, 2 leaf
  testing::ExpectedJournalError expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const PlantRow& row, std::ostream* out) {
  *out << row.name;
}

class PlantedComponentTest : public testing::PinnedScratchDirectory,
                             public ::testing::WithParamInterface<PlantRow> {
 protected:
  // Builds a complete path first and then swaps one component. For a link at the second component,
  // "elsewhere/leaf.bin" exists, so a walk that followed the link would open it and the test would
  // fail.
  void plant(const PlantRow& row) {
    writeFile("first/second/leaf.bin", "payload");
    writeFile("elsewhere/leaf.bin", "other");
    const char* const components[] = {"first", "first/second", "first/second/leaf.bin"};
    const fs::path victim = pathOf(components[row.component]);
    // The name must be free, because creating a link, a FIFO or a socket fails on an existing one.
    // Removing a directory here also removes the components below it.
    fs::remove_all(victim);
    switch (row.plant) {
      case Plant::symlinkToDirectory:
        fs::create_directory_symlink(pathOf("elsewhere"), victim);
        break;
      case Plant::symlinkToFile:
        fs::create_symlink(pathOf("elsewhere/leaf.bin"), victim);
        break;
      case Plant::hardLink:
        fs::create_hard_link(pathOf("elsewhere/leaf.bin"), victim);
        break;
      case Plant::fifo:
        ASSERT_EQ(::mkfifo(victim.c_str(), 0600), 0);
        break;
      case Plant::socket: {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and one byte is held back from the copy, so the path stays
        // terminated.
        std::strncpy(address.sun_path, victim.c_str(), sizeof address.sun_path - 1);
        // Binding is what creates the socket's name in the file system. Closing the listener
        // afterwards leaves that name behind, so the object is still there to be opened.
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(listener);
        break;
      }
    }
  }
};

TEST_P(PlantedComponentTest, RefusesThePlantedObject) {
  const PlantRow& row = GetParam();
  plant(row);
  ExpectJournalError([&] { OpenRelativeNt(root_, "first/second/leaf.bin", RelativeOpenRequest{}); },
                     row.expected);
  // A metadata open of the leaf reaches the object itself and refuses it by its identity, without
  // an errno; the probe opens that way and refuses it too instead of reporting it absent.
  testing::ExpectedJournalError byIdentity = row.expected;
  // Only the leaf is opened with the requested access. For "leafSymlink" the ELOOP becomes 0,
  // while "firstSymlink" keeps it, because the directories on the way are opened alike in both
  // cases.
  if (row.component == 2) {
    byIdentity.code = 0;
  }
  ExpectJournalError(
      [&] {
        OpenRelativeNt(root_, "first/second/leaf.bin", RelativeOpenRequest{.access = OpenAccess::metadata});
      },
      byIdentity);
  ExpectJournalError([&] { OpenRelativeChecked(root_, "first/second/leaf.bin"); }, byIdentity);
}

constexpr testing::ExpectedJournalError kLinkRefused{journal_message::kReparsePointRejected,
                                                     Kind::unsafeObject, ELOOP};
// Shares ENOTDIR with kNotADirectory but not its message or kind: a FIFO in a directory's place is
// an unsafe object, a regular file there is an ordinary open failure.
constexpr testing::ExpectedJournalError kFifoAsDirectory{journal_message::kSpecialFileRejected,
                                                         Kind::unsafeObject, ENOTDIR};
constexpr testing::ExpectedJournalError kNotADirectory{journal_message::kRelativeOpenFailed, Kind::ioFailure,
                                                       ENOTDIR};

// Hard links appear only at the leaf, since directories cannot be hard-linked. The row names
// become part of the test names, so they must be unique and contain only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EachComponent, PlantedComponentTest,
    ::testing::Values(
        PlantRow{"firstSymlink", Plant::symlinkToDirectory, 0, kLinkRefused},
        PlantRow{"secondSymlink", Plant::symlinkToDirectory, 1, kLinkRefused},
        PlantRow{"leafSymlink", Plant::symlinkToFile, 2, kLinkRefused},
        PlantRow{
            "leafHardLink", Plant::hardLink, 2, {journal_message::kHardLinkRejected, Kind::unsafeObject}},
        PlantRow{"firstFifo", Plant::fifo, 0, kFifoAsDirectory},
        PlantRow{"secondFifo", Plant::fifo, 1, kFifoAsDirectory},
        PlantRow{"leafFifo", Plant::fifo, 2, {journal_message::kSpecialFileRejected, Kind::unsafeObject}},
        PlantRow{"leafSocket",
                 Plant::socket,
                 2,
                 {journal_message::kSpecialFileRejected, Kind::unsafeObject, ENXIO}}),
    [](const ::testing::TestParamInfo<PlantRow>& info) { return info.param.name; });

// The probe yields a value that tests false for an absent path and raises an error for a refused
// object. A caller may therefore read false as "nothing there" and never as "something
// suspicious".
TEST_F(SecureFileOpenTest, ProbeTellsMissingFromPresent) {
  writeFile("dir/file", "x");
  EXPECT_TRUE(OpenRelativeChecked(root_, "dir/file"));
  EXPECT_TRUE(OpenRelativeChecked(root_, "dir"));
  EXPECT_FALSE(OpenRelativeChecked(root_, "dir/missing"));
  EXPECT_FALSE(OpenRelativeChecked(root_, "missing/file"));
  // A file where a directory of the path should be: the path is not found, as on Windows.
  EXPECT_FALSE(OpenRelativeChecked(root_, "dir/file/below"));
  // A link or a FIFO in a directory's place is still refused, not taken for a missing path.
  fs::create_directory_symlink(pathOf("dir"), pathOf("link"));
  ExpectJournalError([&] { OpenRelativeChecked(root_, "link/file"); },
                     {journal_message::kReparsePointRejected, Kind::unsafeObject, ELOOP});
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
  ExpectJournalError([&] { OpenRelativeChecked(root_, "fifo/file"); },
                     {journal_message::kSpecialFileRejected, Kind::unsafeObject, ENOTDIR});
}

TEST_F(SecureFileOpenTest, CreatesOnlyNewNamesOfTheAskedKind) {
  const RelativeOpenRequest newDirectory{.kind = OpenKind::directory,
                                         .disposition = OpenDisposition::createNew};
  const RelativeOpenRequest newFile{.access = OpenAccess::write, .disposition = OpenDisposition::createNew};
  const platform::FileHandle directory = OpenRelativeNt(root_, "made", newDirectory);
  EXPECT_TRUE(QueryFileIdentityRejectingLinks(directory).directory);
  const platform::FileHandle file = OpenRelativeNt(root_, "made/new.json", newFile);
  // Writing through the descriptor shows that the new file was opened with the requested access
  // and not merely created.
  ASSERT_EQ(::write(file.descriptor(), "{}", 2), 2);
  EXPECT_EQ(readFile("made/new.json"), "{}");
  // Created private unless the caller asks otherwise.
  EXPECT_EQ(fs::status(pathOf("made")).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(pathOf("made/new.json")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // Asking for a new name must fail on an existing one of the same kind, so a caller never
  // receives an object that someone else made.
  ExpectJournalError([&] { OpenRelativeNt(root_, "made", newDirectory); },
                     {journal_message::kRelativeOpenFailed, Kind::ioFailure, EEXIST});
  ExpectJournalError([&] { OpenRelativeNt(root_, "made/new.json", newFile); },
                     {journal_message::kRelativeOpenFailed, Kind::ioFailure, EEXIST});
  // Opening an existing object as the wrong kind fails in both directions: EISDIR for a directory
  // opened as a file, ENOTDIR for the reverse.
  ExpectJournalError(
      [&] { OpenRelativeNt(root_, "made", RelativeOpenRequest{.kind = OpenKind::nonDirectory}); },
      {journal_message::kRelativeOpenFailed, Kind::ioFailure, EISDIR});
  ExpectJournalError(
      [&] { OpenRelativeNt(root_, "made/new.json", RelativeOpenRequest{.kind = OpenKind::directory}); },
      kNotADirectory);
}

TEST_F(SecureFileOpenTest, ExclusiveOpenKeepsASecondHolderOut) {
  writeFile("target.lock", "");
  const RelativeOpenRequest exclusive{.access = OpenAccess::readWrite, .exclusive = true};
  // Optional, so the handle can be released in the middle of the test.
  std::optional<platform::FileHandle> holder(OpenRelativeNt(root_, "target.lock", exclusive));
  // Both holders are in the same process, so the exclusion has to work between two opens and not
  // just between two processes. The failure has the busy kind, which sets it apart from an
  // ordinary open error.
  ExpectJournalError([&] { OpenRelativeNt(root_, "target.lock", exclusive); },
                     {journal_message::kRelativeOpenFailed, Kind::busy, EWOULDBLOCK});
  holder.reset();
  EXPECT_NO_THROW(OpenRelativeNt(root_, "target.lock", exclusive));
}

// The limit is inclusive: ten bytes pass a limit of 10 and eleven are refused, not cut short. The
// large file repeats this at 10000 and 9999 bytes, and an empty file yields an empty string.
TEST_F(SecureFileOpenTest, BoundedReadAcceptsExactlyTheLimit) {
  writeFile("empty", "");
  writeFile("ten", "0123456789");
  writeFile("eleven", "0123456789A");
  const std::string large(10000, 'x');
  writeFile("large", large);
  EXPECT_EQ(ReadRelativeFileBounded(root_, "empty", 10), "");
  EXPECT_EQ(ReadRelativeFileBounded(root_, "ten", 10), "0123456789");
  ExpectJournalError([&] { ReadRelativeFileBounded(root_, "eleven", 10); },
                     {journal_message::kFileTooLarge, Kind::invalid});
  EXPECT_EQ(ReadRelativeFileBounded(root_, "large", large.size()), large);
  ExpectJournalError([&] { ReadRelativeFileBounded(root_, "large", large.size() - 1); },
                     {journal_message::kFileTooLarge, Kind::invalid});
}

}  // namespace
}  // namespace hoistwarden::transactions
