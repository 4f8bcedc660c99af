/*
 * Turns absolute path texts into pinned directories and checks the normalised path, the final
 * name, the open parent and the refusals. Real folders, links and files are laid out under the
 * fixture's scratch directory, PinDirectoryPath is called on them, and the handles are compared
 * with what the file system reports through stat or a second pin. Refusals are compared by
 * message, kind and errno.
 */
#include "transactions/pinned_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "pinned_scratch_directory.h"
#include "transactions/file_identity.h"
#include "transactions/secure_file_mutations.h"
#include "transactions/windows_transaction_journal_error.h"

namespace hoistwarden::transactions {
namespace {

namespace fs = std::filesystem;
using Kind = WindowsTransactionJournalErrorKind;
using testing::ExpectJournalError;

class PinDirectoryPathTest : public testing::PinnedScratchDirectory {};

TEST_F(PinDirectoryPathTest, OpensTheNormalPathOnceWithItsParentAndName) {
  fs::create_directories(pathOf("install/app"));
  // The text reduces to "/install/app": "." drops out, "other/.." cancels and the trailing slash
  // goes. "other" does not exist on disk, so the reduction has to happen on the text before
  // anything is opened.
  const PinnedDirectory pinned = PinDirectoryPath(scratch_.path().string() + "/install/./other/../app/");
  EXPECT_EQ(pinned.path, pathOf("install/app").string());
  EXPECT_EQ(pinned.handle.name(), "app");
  ASSERT_TRUE(pinned.handle.hasParent());
  struct stat parent {};
  struct stat expected {};
  ASSERT_EQ(::fstat(pinned.handle.parent(), &parent), 0);
  ASSERT_EQ(::stat(pathOf("install").c_str(), &expected), 0);
  EXPECT_EQ(parent.st_ino, expected.st_ino);
  // Held, not named: the pinned directory is the one that moves.
  fs::rename(pathOf("install/app"), pathOf("install/moved"));
  // A new folder now has the old name. A pin that looked its path up again would land here, and
  // the two identities below would be equal.
  fs::create_directory(pathOf("install/app"));
  EXPECT_NE(QueryFileIdentityRejectingLinks(pinned.handle),
            QueryFileIdentityRejectingLinks(PinDirectoryPath(pathOf("install/app").string()).handle));

  // The root has no entry in a parent folder, so its handle carries no parent.
  const PinnedDirectory root = PinDirectoryPath("/");
  EXPECT_EQ(root.path, "/");
  EXPECT_FALSE(root.handle.hasParent());
}

TEST_F(PinDirectoryPathTest, RefusesALinkAnywhereOnTheWayAndWhatIsNoDirectory) {
  fs::create_directories(pathOf("real/app"));
  fs::create_directory_symlink(pathOf("real"), pathOf("linked"));
  fs::create_directory_symlink(pathOf("real/app"), pathOf("real/app-link"));
  std::ofstream(pathOf("real/file")) << "x";
  struct Row {
    const char* name;
    std::string path;
    testing::ExpectedJournalError expected;
  };
  // A link gives ELOOP both as an ancestor and as the last component, although its target is a
  // plain directory. The remaining rows share one kind and differ by errno.
  const Row rows[] = {
      {"link in an ancestor",
       pathOf("linked/app").string(),
       {journal_message::kReparsePointRejected, Kind::unsafeObject, ELOOP}},
      {"link as the directory",
       pathOf("real/app-link").string(),
       {journal_message::kReparsePointRejected, Kind::unsafeObject, ELOOP}},
      {"missing",
       pathOf("real/missing").string(),
       {journal_message::kRelativeOpenFailed, Kind::ioFailure, ENOENT}},
      {"a file",
       pathOf("real/file").string(),
       {journal_message::kRelativeOpenFailed, Kind::ioFailure, ENOTDIR}},
      {"a file on the way",
       pathOf("real/file/below").string(),
       {journal_message::kRelativeOpenFailed, Kind::ioFailure, ENOTDIR}},
      {"relative", "real/app", {journal_message::kRelativePathRejected, Kind::ioFailure, EINVAL}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectJournalError([&] { PinDirectoryPath(row.path); }, row.expected);
  }
}

}  // namespace
}  // namespace hoistwarden::transactions
