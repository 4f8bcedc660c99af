#include "transactions/restage_security_descriptor.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "pinned_scratch_directory.h"
#include "restage_test_support.h"
#include "transactions/secure_file_primitives.h"
#include "transactions/windows_archive_restage_error.h"

namespace hoistwarden::transactions {
namespace {

namespace message = restage_message;
using platform::OpenAccess;
using platform::OpenDisposition;
using platform::OpenKind;
using testing::RestageFailure;

// Two unprivileged accounts of every Debian system (nobody and daemon), each with a passwd entry:
// the portable descriptor takes the group from there.
constexpr std::uint32_t kCallerUid = 65534;
constexpr std::uint32_t kOtherUid = 1;
const platform::CredentialSnapshot kCaller{.uid = kCallerUid, .gid = kCallerUid, .groups = {}};
const platform::CredentialSnapshot kOtherCaller{.uid = kOtherUid, .gid = kOtherUid, .groups = {}};

// Runs `probe` in a child that dropped to `uid`; the child's exit status is the probe's result.
int AsUser(std::uint32_t uid, const std::function<int()>& probe) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(100);
    }
    ::_exit(probe());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RestageSecurityDescriptorTest : public testing::PinnedScratchDirectory {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "creating objects for another user needs root";
    }
    // The second user must be able to reach the objects to try them.
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms(0755));
  }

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
};

TEST(RestageSecurityDescriptorTextTest, NamesTheAuthorityPrincipalsExactly) {
  EXPECT_EQ(BuildRestageSecurityDescriptor(RestageAuthority::installerProtected, nullptr),
            "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;GRGX;;;BU)");
  EXPECT_EQ(BuildRestageSecurityDescriptor(RestageAuthority::portableExactCaller, &kCaller),
            "O:S-1-22-1-65534G:S-1-22-1-65534D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-22-1-65534)");
  EXPECT_EQ(
      RestageFailure([] { BuildRestageSecurityDescriptor(RestageAuthority::portableExactCaller, nullptr); }),
      message::kCallerUnavailable);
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
  const Row rows[] = {
      {"protected-dir", true, RestageAuthority::installerProtected, 0, 0, 0755},
      {"protected-file", false, RestageAuthority::installerProtected, 0, 0, 0755},
      {"portable-dir", true, RestageAuthority::portableExactCaller, kCallerUid, kCallerUid, 0700},
      {"portable-file", false, RestageAuthority::portableExactCaller, kCallerUid, kCallerUid, 0700},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::FileHandle object = create(row.name, row.directory, row.authority, &kCaller);
    struct stat status {};
    ASSERT_EQ(::fstat(object.descriptor(), &status), 0);
    EXPECT_EQ(status.st_uid, row.uid);
    EXPECT_EQ(status.st_gid, row.gid);
    EXPECT_EQ(status.st_mode & 07777, row.mode);
    EXPECT_EQ(RestageFailure([&] { VerifyRestageSecurityDescriptor(object, row.authority, &kCaller); }), "");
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
  const Row rows[] = {
      {"others let in", true, RestageAuthority::portableExactCaller, [](int fd) { ::fchmod(fd, 0705); },
       &kCaller, message::kDescriptorChanged},
      {"set-group-id bit", true, RestageAuthority::installerProtected, [](int fd) { ::fchmod(fd, 02755); },
       &kCaller, message::kDaclNotProtected},
      {"others may write", false, RestageAuthority::installerProtected, [](int fd) { ::fchmod(fd, 0757); },
       &kCaller, message::kAceMaskChanged},
      {"owner execute bit", false, RestageAuthority::installerProtected, [](int fd) { ::fchmod(fd, 0655); },
       &kCaller, message::kDescriptorChanged},
      {"given to another user", false, RestageAuthority::installerProtected,
       [](int fd) { EXPECT_EQ(::fchown(fd, kOtherUid, 0), 0); }, &kCaller, message::kDescriptorChanged},
      {"audited for another caller", true, RestageAuthority::portableExactCaller, [](int) {}, &kOtherCaller,
       message::kDescriptorChanged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const platform::FileHandle object = create(row.name, row.directory, row.authority, &kCaller);
    row.change(object.descriptor());
    EXPECT_EQ(RestageFailure([&] { VerifyRestageSecurityDescriptor(object, row.authority, row.auditedFor); }),
              row.expected);
  }
}

TEST_F(RestageSecurityDescriptorTest, AnUnprivilegedSecondUserCanNeitherWriteNorRedescribe) {
  const platform::FileHandle file =
      create("payload-file", false, RestageAuthority::installerProtected, nullptr);
  const std::string path = pathOf("payload-file").string();
  const auto writeOrChmod = [&path] {
    const int descriptor = ::open(path.c_str(), O_RDWR);
    if (descriptor >= 0) {
      return 1;
    }
    const int readable = ::open(path.c_str(), O_RDONLY);
    if (readable < 0) {
      return 2;
    }
    return ::fchmod(readable, 0777) == 0 ? 3 : (errno == EPERM ? 0 : 4);
  };
  EXPECT_EQ(AsUser(kOtherUid, writeOrChmod), 0);
  EXPECT_EQ(RestageFailure([&] {
              VerifyRestageSecurityDescriptor(file, RestageAuthority::installerProtected, nullptr);
            }),
            "");

  // The exact caller owns its portable objects, so a change it makes is what the audit must catch.
  const platform::FileHandle own =
      create("portable-file", false, RestageAuthority::portableExactCaller, &kCaller);
  const std::string ownPath = pathOf("portable-file").string();
  EXPECT_EQ(AsUser(kOtherUid,
                   [&ownPath] { return ::open(ownPath.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1; }),
            0);
  EXPECT_EQ(AsUser(kCallerUid, [&ownPath] { return ::chmod(ownPath.c_str(), 0744); }), 0);
  EXPECT_EQ(RestageFailure([&] {
              VerifyRestageSecurityDescriptor(own, RestageAuthority::portableExactCaller, &kCaller);
            }),
            message::kDescriptorChanged);
}

}  // namespace
}  // namespace hoistwarden::transactions
