/*
 * Runs the stable-copy preparation as a separate user and checks the files it leaves, the text it
 * answers with and the event numbers it logs. The success tests start the helper executable
 * through prepareFrom, while most refusals call PreparePortableRecoveryEndpoint directly in a
 * child so that a test can choose the policy path and the caller. The expected host path is partly
 * read back from disk, so a preparation has to have run before host() means anything. File stamps
 * then tell a copy that was confirmed from one that was rebuilt.
 */
#if HOISTWARDEN_TEST_ROOTS

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/file_handle.h"
#include "platform/owned_handle.h"
#include "portable_helper_world.h"
#include "recording_event_sink.h"
#include "recovery/portable_endpoint/portable_recovery_files.h"
#include "recovery/portable_endpoint/portable_recovery_messages.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "recovery/portable_recovery/stable_copy_preparation.h"
#include "trust/helper_policy_services.h"
#include "trust/retained_executable_identity.h"

namespace hoistwarden::recovery {
namespace {

using testing::PortableHelperWorld;
using testing::ReadText;
using testing::WriteText;
using Events = std::vector<std::uint32_t>;

// O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links in earlier
// folders are still followed.
platform::FileHandle OpenForReading(const std::filesystem::path& path) {
  return platform::FileHandle(platform::OwnedHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)));
}

// The two fields catch different changes: a replaced file has another inode, while a file
// rewritten in place keeps its inode but gets a new modification time.
struct FileStamp {
  ino_t inode = 0;
  std::int64_t modifiedNanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::filesystem::path& path) {
  // EXPECT is used because ASSERT needs a function returning void; after a failed stat the
  // returned stamp is built from the zeroed status.
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  // The LL constant keeps the sum in 64 bits: 2 s and 5 ns become 2000000005.
  return {status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
}

// Directory order is unspecified, so the result suits comparisons with a single expected name. A
// missing folder makes the iterator throw.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class StableCopyPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!world_.ready()) {
      GTEST_SKIP() << PortableHelperWorld::kSkipMessage;
    }
  }

  // The helper prepares the stable copy for a caller: itself, as the application it serves is the
  // user's own process here.
  std::string prepareFrom(const std::filesystem::path& helper) const {
    return world_.runAsUser(helper, {"prepare", "$$"});
  }
  // The path has three levels: the host root, one binding folder, and a folder named by the
  // helper's digest.
  std::filesystem::path host() const { return world_.hostRoot() / binding() / world_.helperDigest(); }
  std::string binding() const {
    const std::vector<std::string> names = NamesIn(world_.hostRoot());
    // With no entry or more than one, the placeholder yields a path that does not match, so the
    // comparison fails instead of an arbitrary folder being picked.
    return names.size() == 1 ? names.front() : std::string("several bindings");
  }
  std::string expectedEndpoint() const { return "endpoint " + host().string(); }

  PortableHelperWorld world_;
};

TEST_F(StableCopyPreparation, CreatesTheCopyOnceAndThenOnlyConfirmsIt) {
  const std::string first = prepareFrom(world_.helper());
  // This has to stop the test before expectedEndpoint(), because listing a missing host root would
  // throw; the helper's answer is printed as the clue.
  ASSERT_TRUE(std::filesystem::exists(world_.hostRoot())) << first;
  EXPECT_EQ(first, expectedEndpoint());
  const std::filesystem::path copy = host() / "hoistwarden";
  const std::filesystem::path policy = host() / "verna_lift_helper_policy.json";
  EXPECT_EQ(ReadText(copy), ReadText(world_.helper()));
  EXPECT_EQ(ReadText(policy), world_.policyText()) << "stored without the source's final line feed";
  struct Row {
    std::filesystem::path path;
    unsigned mode;
  };
  // The rows cover the whole chain from the host root down, since a private file under an open
  // folder would not be enough. The helper copy keeps its execute bit, the policy does not.
  for (const Row& row : {Row{world_.hostRoot(), 0700}, Row{host().parent_path(), 0700}, Row{host(), 0700},
                         Row{copy, 0700}, Row{policy, 0600}}) {
    SCOPED_TRACE(row.path);
    struct stat status {};
    // lstat judges the entry itself, so a symbolic link in its place would not pass on the
    // strength of its target.
    ASSERT_EQ(::lstat(row.path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, world_.user().uid());
    EXPECT_EQ(status.st_gid, world_.user().gid());
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 0100600
    // becomes 0600 and a stray special bit would fail the row.
    EXPECT_EQ(status.st_mode & 07777, row.mode);
  }
  EXPECT_EQ(world_.takeEvents(), Events{}) << "a preparation that succeeds logs nothing";

  SCOPED_TRACE("a second preparation writes nothing");
  const FileStamp copyStamp = StampOf(copy);
  const FileStamp policyStamp = StampOf(policy);
  EXPECT_EQ(prepareFrom(world_.helper()), expectedEndpoint());
  EXPECT_EQ(StampOf(copy), copyStamp);
  EXPECT_EQ(StampOf(policy), policyStamp);
  // A single name here also shows that no working or set-aside folder was left beside the host.
  EXPECT_EQ(NamesIn(host().parent_path()), std::vector<std::string>{world_.helperDigest()});

  SCOPED_TRACE("the stable copy confirms itself through its own proof");
  // Takes out what was logged so far, so that the exact list below belongs to the run started from
  // the copy.
  world_.takeEvents();
  EXPECT_EQ(prepareFrom(copy), expectedEndpoint());
  EXPECT_EQ(StampOf(copy), copyStamp);
  EXPECT_EQ(StampOf(policy), policyStamp);
  // Vector equality checks order as well as content, and 1041 is deliberately absent from the
  // expected sequence.
  EXPECT_EQ(world_.takeEvents(),
            (Events{1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1042, 1043, 1044, 1045}));
}

TEST_F(StableCopyPreparation, RebuildsACopyItCannotConfirm) {
  const std::string first = prepareFrom(world_.helper());
  ASSERT_TRUE(std::filesystem::exists(world_.hostRoot())) << first;
  const std::filesystem::path copy = host() / "hoistwarden";
  const std::filesystem::path policy = host() / "verna_lift_helper_policy.json";
  struct Row {
    const char* name;
    std::filesystem::path file;
    std::string content;
  };
  // Both rows leave a file in place under the right name, so existence alone cannot confirm the
  // copy. The first holds a correct beginning cut at 4096 bytes, the second a policy for the same
  // digest with different text.
  const std::vector<Row> rows = {
      {"a truncated helper copy", copy, ReadText(world_.helper()).substr(0, 4096)},
      {"a policy copy of other bytes", policy,
       testing::PortablePolicyText(world_.helperDigest(), "glowmere-x")},
  };
  // The rows share one host: the preparation in the first row repairs the copy that the second row
  // then damages.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FileStamp before = StampOf(row.file);
    // Truncating and appending keeps the inode, owner and mode, so the damage is in the content
    // alone and a new inode later can come only from a rebuild.
    ASSERT_EQ(::truncate(row.file.c_str(), 0), 0);
    {
      // The inner scope closes the stream, which flushes the damaged content before the helper
      // looks at it.
      std::ofstream out(row.file, std::ios::binary | std::ios::app);
      out << row.content;
    }
    EXPECT_EQ(prepareFrom(world_.helper()), expectedEndpoint());
    // Only the inode is compared, because the damage itself has already changed the modification
    // time.
    EXPECT_NE(StampOf(row.file).inode, before.inode) << "rebuilt in a new host directory";
    EXPECT_EQ(ReadText(copy), ReadText(world_.helper()));
    EXPECT_EQ(ReadText(policy), world_.policyText());
    EXPECT_EQ(NamesIn(host().parent_path()), std::vector<std::string>{world_.helperDigest()})
        << "the set-aside directory is gone";
    EXPECT_EQ(world_.takeEvents(), Events{});
  }
}

// Runs the preparation inside a child as the user with the helper and policy files the test names,
// and reports the outcome and the events.
class StableCopyRefusals : public StableCopyPreparation {
 protected:
  std::string prepareInChild(const std::filesystem::path& policyPath, bool callerIsParent) const {
    // Taken before the child starts; inside the lambda getpid() gives the child's own number.
    const pid_t parent = ::getpid();
    // In the child, HOME is set to the user's home and XDG_DATA_HOME is removed, so the test
    // runner's environment cannot redirect the data folder.
    return world_.user().run([&] {
      ::setenv("HOME", world_.user().home().c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
      // Declared outside the try block so that events recorded before an exception can still be
      // reported.
      testing::RecordingEventSink sink;
      std::string outcome;
      try {
        const trust::RetainedExecutableIdentity identity =
            trust::OpenFixedExecutable(world_.helper().string());
        // The choice decides whose process counts as the caller: true gives the test process,
        // which runs as another user, and false gives the child itself.
        const platform::OwnedHandle caller(testing::OpenPidfd(callerIsParent ? parent : ::getpid()));
        PreparePortableRecoveryEndpoint(portablePolicy(), identity, OpenForReading(world_.helper()),
                                        OpenForReading(policyPath), caller.get());
        outcome = "prepared";
      } catch (const std::exception& error) {
        // The message is turned into text because an exception cannot cross the process boundary.
        outcome = error.what();
      }
      // Event numbers follow the outcome, separated by spaces, as in "<message> 1020"; a run
      // without events gives just "prepared".
      for (const testing::RecordedEvent& event : sink.events) {
        outcome += " " + std::to_string(event.id);
      }
      return outcome;
    });
  }
  // Parsed from the world's text and not from policyPath, so a row with another path differs in
  // location alone.
  trust::WindowsHelperPolicy portablePolicy() const {
    return LoadStableRecoveryPolicy(world_.policyText(), world_.helperDigest());
  }
};

TEST_F(StableCopyRefusals, RefusesAnotherUserAndAPolicyElsewhere) {
  const std::filesystem::path elsewhere = world_.user().home() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  WriteText(elsewhere / "verna_lift_helper_policy.json", world_.policyText());
  WriteText(world_.app() / "other_policy.json", world_.policyText());
  // Comes after the files above are written, so that they are included in what the user is given.
  world_.handToUser();
  struct Row {
    const char* name;
    std::filesystem::path policy;
    bool callerIsParent;
    std::string expected;
  };
  // The first row is the control: it succeeds with the same setup, so each refusal below stems
  // from the one thing its row changes. Both misplaced policies hold the correct text.
  const std::vector<Row> rows = {
      {"the user's own caller", world_.policy(), false, "prepared"},
      {"a caller of another user", world_.policy(), true,
       std::string(portable_host_message::kNotExactNonElevatedUser) + " 1020"},
      {"a policy in another folder", elsewhere / "verna_lift_helper_policy.json", false,
       std::string(portable_run_message::kSourcePolicyNotAdjacent) + " 1021"},
      {"a policy under another name", world_.app() / "other_policy.json", false,
       std::string(portable_run_message::kSourcePolicyNotAdjacent) + " 1021"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(prepareInChild(row.policy, row.callerIsParent), row.expected);
  }
}

TEST_F(StableCopyRefusals, RefusesAnApplicationFolderAroundTheHost) {
  // The application lies in the user's data folder, so its folder contains the stable host.
  const std::filesystem::path around = world_.localAppData() / "hoistwarden";
  std::filesystem::create_directories(world_.localAppData());
  // The helper and its policy are placed side by side under the expected names, so the adjacency
  // rule is met and the overlap is what gets refused.
  std::filesystem::copy_file(world_.helper(), world_.localAppData() / "hoistwarden");
  WriteText(world_.localAppData() / "verna_lift_helper_policy.json", world_.policyText());
  world_.handToUser();
  ::chmod(around.c_str(), 0755);
  EXPECT_EQ(world_.runAsUser(around, {"prepare", "$$"}),
            portable_run_message::kStableHostOverlapsApplication);
  EXPECT_EQ(world_.takeEvents(), Events{1022});
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
