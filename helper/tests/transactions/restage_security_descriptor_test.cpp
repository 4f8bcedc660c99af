/*
 * Checks a restage's security descriptor from three sides: its text, the owner, group and mode it
 * leaves on a new object, and what real users can then do to that object. The fixture makes
 * objects through create(), and VerifyRestageSecurityDescriptor audits them; RestageFailure turns
 * a refusal into its message, with an empty string meaning accepted. The tests on objects expect
 * some owned by root, which takes a privileged test process, and they are skipped when either
 * throwaway account is absent.
 */
#include "transactions/restage_security_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "pinned_scratch_directory.h"
#include "restage_test_support.h"
#include "throwaway_user.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;
using testing::RestageFailure;

// A caller for the descriptor text alone: no account is needed to name it.
const platform::CredentialSnapshot kTextCaller{.uid = 65534, .gid = 65534, .groups = {}};

// Two throwaway users: the caller, and another user who must be kept out.
class RestageSecurityDescriptorTest : public testing::PinnedScratchDirectory {
 protected:
  // Skipping here also keeps the test body from running, so the tests can rely on both accounts.
  void SetUp() override {
    if (!callerAccount_.made() || !otherAccount_.made()) {
      GTEST_SKIP() << testing::ThrowawayUser::kSkipMessage;
    }
    // The second user must be able to reach the objects to try them.
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms(0755));
  }

  // Creates one object below root_ and returns it with the descriptor already applied through the
  // open handle. createNew lets a name serve only once per test, and a directory is opened for
  // reading because POSIX refuses to open one for writing. A null caller is fine for
  // installerProtected, but portableExactCaller needs one.
  platform::FileHandle create(const char* name, bool directory, RestageAuthority authority,
                              RestageCaller caller) {
    platform::FileHandle created =
        OpenRelativeNoReparse(root_, name,
                              {.access = directory ? OpenAccess::read : OpenAccess::readWrite,
                               .kind = directory ? OpenKind::directory : OpenKind::nonDirectory,
                               .disposition = OpenDisposition::createNew});
    BuildRestageCreateSecurityDescriptor(authority, caller).apply(created, directory);
    return created;
  }

  // The accounts come before the snapshots because members are initialised in declaration order,
  // and caller_ and other_ take their ids from them.
  const testing::ThrowawayUser callerAccount_;
  const testing::ThrowawayUser otherAccount_;
  const platform::CredentialSnapshot caller_{
      .uid = callerAccount_.uid(), .gid = callerAccount_.gid(), .groups = {}};
  const platform::CredentialSnapshot other_{
      .uid = otherAccount_.uid(), .gid = otherAccount_.gid(), .groups = {}};
};

// The portable text uses the caller as owner, as group and in the last entry, so uid 65534 gives
// S-1-22-1-65534 in all three places. The installer-protected text names fixed principals and
// works with a null caller, while a portable one without a caller must fail.
TEST(RestageSecurityDescriptorTextTest, NamesTheAuthorityPrincipalsExactly) {
  EXPECT_EQ(BuildRestageSecurityDescriptor(RestageAuthority::installerProtected, nullptr),
            "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)");
  EXPECT_EQ(BuildRestageSecurityDescriptor(RestageAuthority::portableExactCaller, &kTextCaller),
            "O:S-1-22-1-65534G:S-1-22-1-65534D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-65534)");
  EXPECT_EQ(
      RestageFailure([] { BuildRestageSecurityDescriptor(RestageAuthority::portableExactCaller, nullptr); }),
      restage_message::kCallerUnavailable);
}

TEST_F(RestageSecurityDescriptorTest, CreatesObjectsWithTheOwnerGroupAndModeOfTheAuthority) {
  struct Row {
    const char* name;
    bool directory;
    RestageAuthority authority;
    std::uint32_t uid;
    std::uint32_t gid;
    unsigned mode;
  };
  // The caller is passed to the protected rows too, yet they expect 0:0, so it must have no
  // influence there. Files get the same mode as directories, execute bits included.
  const Row rows[] = {
      {"protected-dir", true, RestageAuthority::installerProtected, 0, 0, 0755},
      {"protected-file", false, RestageAuthority::installerProtected, 0, 0, 0755},
      {"portable-dir", true, RestageAuthority::portableExactCaller, caller_.uid, caller_.gid, 0700},
      {"portable-file", false, RestageAuthority::portableExactCaller, caller_.uid, caller_.gid, 0700},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::FileHandle object = create(row.name, row.directory, row.authority, &caller_);
    struct stat status {};
    ASSERT_EQ(::fstat(object.descriptor(), &status), 0);
    EXPECT_EQ(status.st_uid, row.uid);
    EXPECT_EQ(status.st_gid, row.gid);
    // The mask drops the file type but keeps the set-user-id, set-group-id and sticky bits, so a
    // stray special bit fails the comparison too.
    EXPECT_EQ(status.st_mode & 07777, row.mode);
    EXPECT_EQ(RestageFailure([&] { VerifyRestageSecurityDescriptor(object, row.authority, &caller_); }), "");
  }
}

TEST_F(RestageSecurityDescriptorTest, AuditRefusesEveryChangeOfOwnerGroupOrRights) {
  struct Row {
    const char* name;
    bool directory;
    RestageAuthority authority;
    std::function<void(int)> change;
    RestageCaller auditedFor;
    std::string_view expected;
  };
  const std::uint32_t otherUid = other_.uid;
  // Each row starts from a correctly made object. From 0755, mode 0757 adds write for others and
  // is reported as a changed mask, whereas 0655 takes execute from the owner and is reported as a
  // changed descriptor. The last row alters nothing: the object belongs to caller_ but is audited
  // for other_.
  const Row rows[] = {
      {"others let in", true, RestageAuthority::portableExactCaller, [](int fd) { ::fchmod(fd, 0705); },
       &caller_, restage_message::kDescriptorChanged},
      {"set-group-id bit", true, RestageAuthority::installerProtected, [](int fd) { ::fchmod(fd, 02755); },
       &caller_, restage_message::kDaclNotProtected},
      {"others may write", false, RestageAuthority::installerProtected, [](int fd) { ::fchmod(fd, 0757); },
       &caller_, restage_message::kAceMaskChanged},
      {"owner execute bit", false, RestageAuthority::installerProtected, [](int fd) { ::fchmod(fd, 0655); },
       &caller_, restage_message::kDescriptorChanged},
      {"given to another user", false, RestageAuthority::installerProtected,
       [otherUid](int fd) { EXPECT_EQ(::fchown(fd, otherUid, 0), 0); }, &caller_,
       restage_message::kDescriptorChanged},
      {"audited for another caller", true, RestageAuthority::portableExactCaller, [](int) {}, &other_,
       restage_message::kDescriptorChanged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::FileHandle object = create(row.name, row.directory, row.authority, &caller_);
    row.change(object.descriptor());
    EXPECT_EQ(RestageFailure([&] { VerifyRestageSecurityDescriptor(object, row.authority, row.auditedFor); }),
              row.expected);
  }
}

TEST_F(RestageSecurityDescriptorTest, AnUnprivilegedSecondUserCanNeitherWriteNorRedescribe) {
  const platform::FileHandle file =
      create("payload-file", false, RestageAuthority::installerProtected, nullptr);
  const std::string path = pathOf("payload-file").string();
  // Each step has its own answer, so the EPERM text expected below stands for one outcome: opening
  // for writing failed, opening for reading worked, as 0755 allows, and fchmod was refused because
  // this user is neither owner nor root.
  const auto writeOrChmod = [&path]() -> std::string {
    if (::open(path.c_str(), O_RDWR) >= 0) {
      return "opened for writing";
    }
    const int readable = ::open(path.c_str(), O_RDONLY);
    if (readable < 0) {
      return "not readable";
    }
    return ::fchmod(readable, 0777) == 0 ? "redescribed" : std::strerror(errno);
  };
  EXPECT_EQ(otherAccount_.run(writeOrChmod), std::strerror(EPERM));
  EXPECT_EQ(RestageFailure([&] {
              VerifyRestageSecurityDescriptor(file, RestageAuthority::installerProtected, nullptr);
            }),
            "");

  // The exact caller owns its portable objects, so a change it makes is what the audit must catch.
  const platform::FileHandle own =
      create("portable-file", false, RestageAuthority::portableExactCaller, &caller_);
  const std::string ownPath = pathOf("portable-file").string();
  // The scratch directory is open to this user, so EACCES comes from the file itself, whose mode
  // 0700 gives others nothing.
  EXPECT_EQ(otherAccount_.run([&ownPath]() -> std::string {
    return ::open(ownPath.c_str(), O_RDONLY) < 0 ? std::strerror(errno) : "opened";
  }),
            std::strerror(EACCES));
  EXPECT_EQ(callerAccount_.run([&ownPath]() -> std::string {
    return ::chmod(ownPath.c_str(), 0744) == 0 ? "changed" : std::strerror(errno);
  }),
            "changed");
  // The handle was opened before the chmod, but the mode belongs to the inode, so it now shows
  // 0744 in place of 0700.
  EXPECT_EQ(RestageFailure([&] {
              VerifyRestageSecurityDescriptor(own, RestageAuthority::portableExactCaller, &caller_);
            }),
            restage_message::kDescriptorChanged);
}

TEST_F(RestageSecurityDescriptorTest, ADescriptorTheCallerCannotApplyRaisesTheRestageError) {
  // An unprivileged helper cannot give an object to root: the installer-protected descriptor fails to
  // apply, and that is the restage's own error, not a file-open error.
  const std::string report = callerAccount_.run([this]() -> std::string {
    // The object goes into the account's own home so that its creation succeeds and apply is the
    // step left to fail.
    const platform::FileHandle home(
        platform::OwnedHandle(::open(callerAccount_.home().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    const platform::FileHandle file = OpenRelativeNoReparse(
        home, "object", {.access = OpenAccess::readWrite, .disposition = OpenDisposition::createNew});
    BuildRestageCreateSecurityDescriptor(RestageAuthority::installerProtected, nullptr).apply(file, false);
    return "applied";
  });
  EXPECT_EQ(report, restage_message::kCreateDescriptorApplyFailed);
}

}  // namespace
}  // namespace hoistwarden::transactions
