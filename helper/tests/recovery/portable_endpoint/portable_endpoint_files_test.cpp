/*
 * Checks how a portable policy file is read and how an endpoint's folders and files are opened,
 * created and refused, using real files on disk. The policy tests need no special user. The folder
 * tests share a fixture that makes a throwaway user, builds the endpoint for that user's home and
 * opens the home as the handle from which the root, binding and host folders are reached. Event
 * sinks are not passed to the calls: one declared before a call collects what is reported during
 * it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "error_message.h"
#include "platform/path_walk_calls.h"
#include "recording_event_sink.h"
#include "recovery/persistent_records/portable_record_samples.h"
#include "recovery/portable_endpoint/portable_endpoint_directories.h"
#include "recovery/portable_endpoint/portable_recovery_files.h"
#include "recovery/portable_endpoint/windows_portable_recovery_host_error.h"
#include "scratch_directory.h"
#include "throwaway_user.h"
#include "trust/helper_policy_services.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::RecordingEventSink;
using testing::ScratchDirectory;
using testing::ThrowawayUser;

// The temporary stream closes at the end of the statement, so the content is on file before the
// next read. Binary mode keeps line endings as given.
void WriteEndpointFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The descriptor's
// ownership moves into the returned handle.
platform::FileHandle OpenFolder(const std::filesystem::path& path) {
  platform::OwnedHandle descriptor;
  EXPECT_EQ(platform::OpenDirectoryWithoutLinks(path.string(), descriptor), 0);
  return platform::FileHandle(std::move(descriptor));
}

// Keeps the order of reporting, so comparing the result checks sequence as well as content. An
// event that is not informational fails the test here.
std::vector<std::uint32_t> EventIds(const RecordingEventSink& sink) {
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : sink.events) {
    EXPECT_EQ(event.type, platform::EventType::information) << event.id;
    ids.push_back(event.id);
  }
  return ids;
}

TEST(PortableRecoveryFiles, PolicyText) {
  const ScratchDirectory scratch;
  const std::string policy = R"({"a":1,"b":"x"})";
  struct Row {
    const char* name;
    std::string content;
    std::string expected;  // the text read, or the message
  };
  const std::string notCanonical(portable_host_message::kPolicyNotCanonical);
  // Two quotes plus limit - 2 letters make a JSON string of exactly the limit. Adding one space
  // makes it a byte too long, and that row expects the size message rather than the canonical one,
  // so size is checked first.
  const std::string atLimit = "\"" + std::string(kPortablePolicyLimit - 2, 'a') + "\"";
  const std::vector<Row> rows = {
      {"canonical", policy, policy},
      {"one trailing line feed", policy + "\n", policy},
      {"two trailing line feeds", policy + "\n\n", notCanonical},
      {"a trailing carriage return and line feed", policy + "\r\n", notCanonical},
      {"spaces between tokens", R"({"a": 1,"b":"x"})", notCanonical},
      {"a line feed alone", "\n", std::string(portable_host_message::kPolicyEmpty)},
      {"empty", "", std::string(portable_host_message::kPolicyEmpty)},
      {"exactly the limit", atLimit, atLimit},
      {"one byte more", atLimit + " ", std::string(portable_host_message::kFileExceedsLimit)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path path = scratch.path() / "verna_lift_helper_policy.json";
    WriteEndpointFile(path, row.content);
    std::string read;
    const std::string error = ErrorMessage<WindowsPortableRecoveryHostError>(
        [&] { read = ReadPortablePolicyFromPath(path.string()); });
    // One column serves both outcomes: the text when nothing was thrown, otherwise the message.
    EXPECT_EQ(error == testing::kNoError ? read : error, row.expected);
    std::filesystem::remove(path);
  }
  SCOPED_TRACE("a policy saved with a final newline digests as the text without it");
  WriteEndpointFile(scratch.path() / "with_newline.json", policy + "\n");
  // Hashing what was read must match hashing the original text, so an editor's final newline does
  // not change a policy's digest.
  EXPECT_EQ(trust::Sha256Hex(ReadPortablePolicyFromPath((scratch.path() / "with_newline.json").string())),
            trust::Sha256Hex(policy));
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [&] { ReadPortablePolicyFromPath((scratch.path() / "missing.json").string()); }),
            std::string(portable_host_message::kPolicyCannotOpen));
}

TEST(PortableRecoveryFiles, StablePolicyRefusals) {
  // Well-formed JSON that is not an acceptable policy gets the same message as text that is not
  // JSON at all.
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([] {
              LoadStableRecoveryPolicy(R"({"applicationPackageId":"x"})", testing::kPortableHelperDigest);
            }),
            std::string(portable_host_message::kStablePolicyInvalid));
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [] { LoadStableRecoveryPolicy("not json", testing::kPortableHelperDigest); }),
            std::string(portable_host_message::kStablePolicyInvalid));
  // Two separately built samples match by content. Other sample arguments are enough to break the
  // match.
  EXPECT_TRUE(SameWindowsHelperPolicy(testing::PortablePolicy(), testing::PortablePolicy()));
  EXPECT_FALSE(SameWindowsHelperPolicy(testing::PortablePolicy(), testing::PortablePolicy("release-2027")));
  EXPECT_FALSE(SameWindowsHelperPolicy(testing::PortablePolicy(),
                                       testing::PortablePolicy("release-2026", "glowmere-other")));
}

class PortableEndpointFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so the tests can rely on the
    // members being filled in.
    if (!user_.made()) {
      GTEST_SKIP() << ThrowawayUser::kSkipMessage;
    }
    sid_ = platform::SidOfUser(user_.uid());
    sidText_ = *platform::SidToText(sid_);
    // Needs the user's SID text, so it comes after that conversion. It creates no folders: the
    // first test still finds the root missing.
    endpoint_ = BuildPortableRecoveryEndpoint(user_.home().string(), testing::PortablePolicy(),
                                              testing::kPortableHelperDigest, std::string(64, 'c'), sidText_);
    localAppData_ = OpenFolder(user_.home());
  }

  // `leafExisted` is an output that tells whether the host folder, the innermost one, was already
  // there. With `create` false, missing folders are left missing.
  EndpointDirectories open(bool create, bool& leafExisted) {
    return OpenPortableEndpointDirectories(localAppData_, endpoint_, sid_, sidText_, create, leafExisted);
  }

  // Declared first and so destroyed last, after the handle opened on this user's home has been
  // closed.
  ThrowawayUser user_;
  platform::Sid sid_;
  std::string sidText_;
  PortableRecoveryEndpoint endpoint_;
  platform::FileHandle localAppData_;
};

// The blocks build on each other's state on disk and must stay in this order: nothing there, all
// levels created, all levels found, then the host folder removed. Each has its own sink, so events
// do not carry over.
TEST_F(PortableEndpointFolders, OpenOnlyWalkMarksItsProgress) {
  // Starts as true so that the false expected after creating must have been written by the call.
  bool leafExisted = true;
  {
    SCOPED_TRACE("no root folder");
    RecordingEventSink sink;
    const EndpointDirectories folders = open(false, leafExisted);
    // A missing root is no error when only opening: the handles come back invalid and nothing is
    // thrown.
    EXPECT_FALSE(folders.root.valid() || folders.binding.valid() || folders.host.valid());
    EXPECT_TRUE(sink.events.empty());
    EXPECT_FALSE(std::filesystem::exists(user_.home() / "verna_lift_portable_recovery_host_v1"));
  }
  {
    SCOPED_TRACE("creating reports nothing");
    RecordingEventSink sink;
    const EndpointDirectories folders = open(true, leafExisted);
    EXPECT_TRUE(folders.root.valid() && folders.binding.valid() && folders.host.valid());
    EXPECT_FALSE(leafExisted);
    EXPECT_TRUE(sink.events.empty());
    struct stat status {};
    ASSERT_EQ(::stat(endpoint_.hostDirectory.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, user_.uid());
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700U);
  }
  {
    SCOPED_TRACE("every level present");
    RecordingEventSink sink;
    const EndpointDirectories folders = open(false, leafExisted);
    EXPECT_TRUE(folders.host.valid());
    EXPECT_TRUE(leafExisted);
    EXPECT_EQ(EventIds(sink), (std::vector<std::uint32_t>{1037, 1038, 1039, 1040, 1042}));
  }
  {
    SCOPED_TRACE("no host folder");
    // Removes a single empty folder, which works because no file has been put in the host folder.
    std::filesystem::remove(endpoint_.hostDirectory);
    RecordingEventSink sink;
    const EndpointDirectories folders = open(false, leafExisted);
    EXPECT_TRUE(folders.root.valid() && folders.binding.valid());
    EXPECT_FALSE(folders.host.valid());
    EXPECT_FALSE(leafExisted);
    // The sequence splits after 1039: a host folder that is found gives 1040 and 1042, a missing
    // one gives 1041.
    EXPECT_EQ(EventIds(sink), (std::vector<std::uint32_t>{1037, 1038, 1039, 1041}));
  }
}

TEST_F(PortableEndpointFolders, RefusesFoldersOthersCanChange) {
  bool leafExisted = false;
  const std::filesystem::path root = user_.home() / "verna_lift_portable_recovery_host_v1";
  ASSERT_EQ(::mkdir(root.c_str(), 0770), 0);
  // With the expected owner in place, group access is what remains to be refused.
  ASSERT_EQ(::chown(root.c_str(), user_.uid(), user_.gid()), 0);
  // mkdir's mode is reduced by the umask, so the group's write bit has to be set explicitly.
  ASSERT_EQ(::chmod(root.c_str(), 0770), 0);
  EXPECT_THROW(open(true, leafExisted), std::runtime_error);
  std::filesystem::remove(root);
  // A regular file now takes the root's name. It gets the right owner too, so its type is the
  // reason for the refusal.
  WriteEndpointFile(root, "not a folder");
  ASSERT_EQ(::chown(root.c_str(), user_.uid(), user_.gid()), 0);
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>([&] { open(true, leafExisted); }),
            std::string(portable_host_message::kComponentNotPlainDirectory));
  // A leaf must be one plain name. ".." would lead out of the parent folder and "a/b" spans two
  // levels, and each is refused with its own message.
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [&] { OpenOrCreateEndpointDirectory(localAppData_, "..", sid_, sidText_, true); }),
            std::string(portable_host_message::kDirectoryLeafInvalid));
  EXPECT_EQ(ErrorMessage<WindowsPortableRecoveryHostError>(
                [&] { OpenEndpointFile(localAppData_, "a/b", platform::OpenAccess::read); }),
            std::string(portable_host_message::kFileLeafInvalid));
}

TEST_F(PortableEndpointFolders, HelperCopyRunsAndStillPassesTheAudit) {
  bool leafExisted = false;
  const EndpointDirectories folders = open(true, leafExisted);
  struct Row {
    std::string_view name;
    unsigned mode;
  };
  // The mode depends on the name: the helper copy must be executable by its owner, the policy only
  // readable and writable.
  for (const Row& row : {Row{kPortableRecoveryHelperName, 0700U}, Row{kPortableRecoveryPolicyName, 0600U}}) {
    SCOPED_TRACE(row.name);
    const EndpointFileResult created =
        OpenOrCreateEndpointFile(folders.host, row.name, platform::OpenAccess::readWrite, sid_, sidText_);
    EXPECT_TRUE(created.created);
    struct stat status {};
    ASSERT_EQ(::fstat(created.handle.descriptor(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, row.mode);
    EXPECT_EQ(status.st_uid, user_.uid());
    // The second call finds the file and must say so through `created`, so a caller can tell a
    // fresh file from an existing one.
    const EndpointFileResult opened =
        OpenOrCreateEndpointFile(folders.host, row.name, platform::OpenAccess::read, sid_, sidText_);
    EXPECT_FALSE(opened.created);
  }
  SCOPED_TRACE("a copy the user's group may read is refused");
  ASSERT_EQ(
      ::chmod((std::filesystem::path(endpoint_.hostDirectory) / "verna_lift_helper_policy.json").c_str(),
              0640),
      0);
  // Permissions are checked again when an existing file is opened, not only at creation. Mode 0640
  // adds only group read to 0600, and that is enough to throw.
  EXPECT_THROW(OpenOrCreateEndpointFile(folders.host, kPortableRecoveryPolicyName, platform::OpenAccess::read,
                                        sid_, sidText_),
               std::runtime_error);
  // Opens the helper file made in the loop, whose mode the chmod did not touch, and hashes it
  // through the handle. The result must have the same form as a digest of text in memory.
  const std::string helperDigest =
      Sha256FileHex(OpenEndpointFile(folders.host, kPortableRecoveryHelperName, platform::OpenAccess::read));
  EXPECT_EQ(helperDigest, trust::Sha256Hex(""));
}

}  // namespace
}  // namespace hoistwarden::recovery
