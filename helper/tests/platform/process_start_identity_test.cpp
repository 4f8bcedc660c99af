/*
 * Checks the 64-bit start identity that joins a tag of the boot with the start time in ticks. Real
 * processes show that reading by id and by pidfd agree, fixed boot ids show how the parts are
 * composed and refused, and a fake proc tree shows that a stepped wall clock leaves the value
 * alone while a reboot changes it.
 */
#include "platform/process_start_identity.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/fake_proc_tree.h"
#include "platform/owned_handle.h"
#include "platform/process_start_identity_source.h"

namespace hoistwarden::platform {
namespace {

constexpr std::string_view kBootId = "9e58f1f6-ff67-46a5-9054-7a403bd13ac4";
// The start ticks take the low 40 bits and the boot tag the bits above, so a remainder by this
// value gives the ticks back and any identity with a tag is at least this large.
constexpr std::int64_t kTickBit = std::int64_t{1} << 40;

// The process record with field 22 (the start time in ticks) replaced.
std::string WithStartTicks(const std::string& record, std::uint64_t ticks) {
  // The command name stands in parentheses and may itself hold spaces or a ')', so the fields are
  // counted from the last ')'. What follows begins with field 3.
  std::string rest = record.substr(record.rfind(')') + 2);
  std::string head = record.substr(0, record.rfind(')') + 2);
  std::size_t start = 0;
  // Skipping 19 spaces from field 3 leads to field 22.
  for (int field = 0; field < 19; ++field) {
    start = rest.find(' ', start) + 1;
  }
  const std::size_t end = rest.find(' ', start);
  return head + rest.substr(0, start) + std::to_string(ticks) + rest.substr(end);
}

TEST(ProcessStartIdentityTest, ReadsThisProcessByIdAndByPidfdAsAPositiveValue) {
  std::int64_t byId = 0;
  ASSERT_EQ(ReadProcessStartIdentity(CurrentProcessId(), byId), 0);
  EXPECT_GT(byId, 0);
  EXPECT_GE(byId, kTickBit) << "the boot tag is never 0";

  const OwnedHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U)));
  ASSERT_TRUE(pidfd.valid());
  std::int64_t byPidfd = 0;
  ASSERT_EQ(ReadPidfdStartIdentity(pidfd.get(), byPidfd), 0);
  EXPECT_EQ(byPidfd, byId);

  const std::string text = FormatProcessStartIdentity(byId);
  // Six characters of "linux:" and 16 hex digits make 22; shorter values are padded with zeros, as
  // the last line of this test shows.
  EXPECT_EQ(text.size(), 22U);
  EXPECT_TRUE(text.starts_with("linux:"));
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 6), std::string::npos) << text;
  EXPECT_EQ(FormatProcessStartIdentity(0x12345abcdef), "linux:0000012345abcdef");
}

TEST(ProcessStartIdentityTest, RefusesAProcessThatHasExited) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::_exit(0);
  }
  const OwnedHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child, 0U)));
  ASSERT_TRUE(pidfd.valid());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  std::int64_t identity = 0;
  EXPECT_EQ(ReadProcessStartIdentity(child, identity), ESRCH);
  EXPECT_EQ(ReadPidfdStartIdentity(pidfd.get(), identity), ESRCH);
  EXPECT_EQ(ReadProcessStartIdentity(0, identity), ESRCH);
  EXPECT_EQ(ReadPidfdStartIdentity(-1, identity), EBADF);
}

TEST(ProcessStartIdentityTest, NamesOneStartOfOneBootAndNothingElse) {
  std::int64_t first = 0;
  std::int64_t later = 0;
  std::int64_t otherBoot = 0;
  ASSERT_EQ(ComposeProcessStartIdentity(kBootId, 12345, first), 0);
  // One newline at the end of the boot id is accepted and does not change the tag; two are refused
  // below.
  ASSERT_EQ(ComposeProcessStartIdentity(std::string(kBootId) + "\n", 12346, later), 0);
  ASSERT_EQ(ComposeProcessStartIdentity("0f8fad5b-d9cb-469f-a165-70867728950e", 12345, otherBoot), 0);
  EXPECT_EQ(first % kTickBit, 12345);
  EXPECT_EQ(later, first + 1) << "one boot: the start ticks tell processes apart";
  EXPECT_NE(otherBoot, first) << "another boot";
  EXPECT_GT(first, 0);

  std::int64_t unused = 0;
  // 1 << 40 is the first tick count that no longer fits below the boot tag.
  EXPECT_EQ(ComposeProcessStartIdentity(kBootId, std::uint64_t{1} << 40, unused), EOVERFLOW);
  for (const std::string_view bootId :
       {std::string_view(""), std::string_view("9e58f1f6ff6746a590547a403bd13ac4"),
        std::string_view("9E58F1F6-FF67-46A5-9054-7A403BD13AC4"),
        std::string_view("9e58f1f6-ff67-46a5-9054-7a403bd13ac4\n\n")}) {
    SCOPED_TRACE(bootId);
    EXPECT_EQ(ComposeProcessStartIdentity(bootId, 1, unused), EINVAL);
  }
}

TEST(ProcessStartIdentityTest, StaysTheSameWhenTheWallClockIsSteppedAndChangesWithAReboot) {
  testing::FakeProcTree proc;
  const LinuxProcessStartIdentitySource source(proc.root().string());
  std::int64_t real = 0;
  std::int64_t before = 0;
  // The fake tree must first give the same identity as the real system, or the comparisons after
  // it would prove nothing.
  ASSERT_EQ(SystemProcessStartIdentities().ofProcess(::getpid(), real), 0);
  ASSERT_EQ(source.ofProcess(::getpid(), before), 0);
  EXPECT_EQ(before, real);

  for (const std::chrono::seconds step : {std::chrono::hours(1), -std::chrono::hours(24 * 365)}) {
    SCOPED_TRACE(step.count());
    proc.stepWallClock(step);
    std::int64_t after = 0;
    ASSERT_EQ(source.ofProcess(::getpid(), after), 0);
    EXPECT_EQ(after, before);
  }

  // Both parts change here: another boot id, and the same process record with its start moved to
  // tick 777.
  proc.reboot("0f8fad5b-d9cb-469f-a165-70867728950e", WithStartTicks(proc.processRecordText(), 777));
  std::int64_t rebooted = 0;
  ASSERT_EQ(source.ofProcess(::getpid(), rebooted), 0);
  EXPECT_NE(rebooted, before);
  EXPECT_EQ(rebooted % kTickBit, 777);
}

}  // namespace
}  // namespace hoistwarden::platform
