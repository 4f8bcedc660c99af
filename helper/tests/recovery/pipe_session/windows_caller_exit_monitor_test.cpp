/*
 * Runs the caller exit monitor against a real process, a copy of sleep started from a scratch
 * folder. The factory's create() compares a request with the running program and the policy and
 * gives back a monitor, whose waitForExit() looks at the program again and then waits for the exit
 * or the deadline. One table test compares plain values without a process. The tests that start a
 * caller need root and a ready signing world, and some need the hooks of a build with
 * HOISTWARDEN_TEST_ROOTS.
 */
#include "recovery/pipe_session/windows_caller_exit_monitor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "error_message.h"
#include "platform/owned_handle.h"
#include "platform/process_start_identity.h"
#include "platform/test_build_hooks.h"
#include "recording_event_sink.h"
#include "recovery/pipe_session/windows_one_shot_transport_error.h"
#include "test_build_hook_table.h"
#include "trust/content_hash_count.h"
#include "trust/signing_world.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::RecordingEventSink;
using testing::SigningWorld;

constexpr const char* kPackage = "com.example.glowmere";

// A protected policy whose one sealed install root is `installRoot`.
trust::WindowsHelperPolicy MonitorProtectedPolicy(
    const std::filesystem::path& installRoot = "/opt/glowmere") {
  // The tests do not put their callers below the default root, so a test that needs create() to
  // succeed under this policy passes its own folder.
  const std::string digest(64, 'a');
  return trust::WindowsHelperPolicy({"p", kPackage, "hoistwarden", "authenticodePublisher",
                                     testing::kPublisher, "authenticodePublisher", "Brightfold Inc", digest},
                                    {installRoot.string()}, {"protectedApplication"},
                                    {{"k", "ed25519", "AQ=="}}, {{"directoryReplace", "platformDirectory"}},
                                    1);
}

trust::WindowsHelperPolicy MonitorPortablePolicy(const std::string& callerDigest) {
  // This policy pins the caller by digest instead of by publisher and names no install root, so
  // the place of the program sets no limit here.
  const std::string digest(64, 'a');
  return trust::WindowsHelperPolicy(
      {"p", kPackage, "hoistwarden", "sha256", callerDigest, "sha256", digest, digest}, {},
      {"sameUserWritable"}, {{"k", "ed25519", "AQ=="}}, {{"directoryReplace", "platformDirectory"}}, 1);
}

// A running caller: a copy of sleep (signed by the test publisher unless asked otherwise) started as a
// child of the test, held as a pidfd; killed and reaped at the end.
class RunningCaller {
 public:
  RunningCaller(const SigningWorld& world, const std::filesystem::path& folder, bool signedProgram)
      : program_(folder / "caller") {
    // Signing reads one file and writes another, so the plain copy has a name of its own next to
    // the program that is run.
    const std::filesystem::path plain = folder / "caller-plain";
    std::filesystem::copy_file("/bin/sleep", plain);
    if (signedProgram) {
      EXPECT_TRUE(world.sign(plain.string(), program_.string()));
    } else {
      std::filesystem::copy_file(plain, program_);
    }
    ::chmod(program_.c_str(), 0755);
    // The child sleeps for 600 seconds, longer than a test needs, and leaves with 127 if the
    // program cannot be started.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program_.c_str(), "caller", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The child has not been reaped, so its id cannot have been used again and the pidfd names the
    // right process even if it has already ended.
    pidfd_ = platform::OwnedHandle(testing::OpenPidfd(pid_));
    // The child runs the caller's program once its exe link names it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Between fork and exec the child still runs the test binary, and a check made then would
    // measure the wrong program. The deadline keeps a failed exec from looping without end.
    while (!runsProgram() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_TRUE(runsProgram());
  }
  // A copy would kill and reap the same process a second time.
  RunningCaller(const RunningCaller&) = delete;
  RunningCaller& operator=(const RunningCaller&) = delete;
  ~RunningCaller() { stop(); }

  void stop() {
    // The test on pid_ matters for more than a second call: kill with -1 would signal every
    // process it may reach, and -1 is also what a failed fork leaves here.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      // Lets a test stop the caller early and the destructor call stop() again without effect.
      pid_ = -1;
    }
  }

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_.get(); }
  const std::filesystem::path& program() const { return program_; }

  // What the caller's own request says of it.
  core::NativeInstallCallerV1 request() const {
    // The start identity is read from the live process, while the digest is taken from whatever
    // file lies at the path now. Tests that replace the program therefore take the request first.
    std::int64_t identity = 0;
    EXPECT_EQ(platform::ReadPidfdStartIdentity(pidfd(), identity), 0);
    return {pid_, platform::FormatProcessStartIdentity(identity), trust::OpenFixedExecutable(program_).sha256,
            kPackage, testing::kPublisher};
  }

  // Puts another file at the program's path by renaming over it.
  void replaceProgram() const {
    // The copy has the same bytes and digest but is another file. The rename takes the path away
    // from the running program, which goes on with the old file, now without a name.
    const std::filesystem::path other = program_.parent_path() / "other";
    std::filesystem::copy_file(program_, other);
    std::filesystem::rename(other, program_);
  }

 private:
  bool runsProgram() const {
    std::error_code error;
    // A failed read gives an empty path, which differs from program_, so a child that has gone
    // counts as not running the program.
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) == program_;
  }

  std::filesystem::path program_;
  pid_t pid_ = -1;
  platform::OwnedHandle pidfd_;
};

class CallerExitMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can
      // rely on root and a ready world.
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
  }

  SigningWorld world_;
  // The callers are locals of the test bodies, so they are killed before this folder is destroyed.
  testing::ScratchDirectory folder_;
};

TEST_F(CallerExitMonitorTest, RefusesARequestPidOtherThanThePipeServerBeforeOpeningAnything) {
  RunningCaller caller(world_, folder_.path(), true);
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy();
  // No pidfd at all: a check that opened something first would fail with another message.
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), -1, policy, program, platform::SystemClock());
  // 4294967296 is 2^32, which would become 0 if it were cut to 32 bits. The last value is the id
  // of a live process, only not that of the pipe server.
  for (const std::int64_t processId : std::vector<std::int64_t>{0, -1, 4294967296, ::getpid()}) {
    SCOPED_TRACE(processId);
    // Starts from a correct request and changes the id alone, so nothing else can cause the
    // refusal.
    core::NativeInstallCallerV1 request = caller.request();
    request.processId = processId;
    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(request); }),
              core::caller_exit_message::kPidMismatch);
  }
}

TEST(VerifyFrozenCallerIdentity, AcceptsOnlyTheExactCallerOfThePolicy) {
  // The frozen identity and the request below describe the same caller. The start identity is
  // written as 16 lower-case hex digits with the leading zero, so 0x01DA2B3C4D5E6F70 must be sent
  // as "linux:01da2b3c4d5e6f70".
  FrozenCallerIdentity frozen;
  frozen.processId = 4242;
  frozen.startIdentity = 0x01DA2B3C4D5E6F70;
  frozen.executableIdentity.authenticodeTrusted = true;
  frozen.executableIdentity.signerName = testing::kPublisher;
  frozen.executableIdentity.sha256 = std::string(64, 'c');
  const core::NativeInstallCallerV1 sent{4242, "linux:01da2b3c4d5e6f70", std::string(64, 'c'), kPackage,
                                         testing::kPublisher};
  const trust::WindowsHelperPolicy protectedPolicy = MonitorProtectedPolicy();
  const trust::WindowsHelperPolicy portablePolicy = MonitorPortablePolicy(std::string(64, 'c'));
  struct Row {
    const char* name;
    // Changes the request, the frozen identity or both, starting from a pair that matches. Two
    // rows show that the start identity is compared as exact text, since another case or a dropped
    // zero is refused although the number is the same. The last row uses the byte 0xff, which
    // cannot occur in UTF-8.
    std::function<void(core::NativeInstallCallerV1&, FrozenCallerIdentity&)> change;
    bool portable;
    std::string_view error;
  };
  using Request = core::NativeInstallCallerV1;
  using Frozen = FrozenCallerIdentity;
  for (const Row& row : std::vector<Row>{
           {"as sent", [](Request&, Frozen&) {}, false, kNoError},
           {"as sent, portable", [](Request&, Frozen&) {}, true, kNoError},
           {"upper-case start identity",
            [](Request&request, Frozen&) { request.processStartIdentity = "linux:01DA2B3C4D5E6F70"; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"start identity without leading zero",
            [](Request&request, Frozen&) { request.processStartIdentity = "linux:1da2b3c4d5e6f70"; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"other process", [](Request&request, Frozen&) { request.processId = 4243; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"other digest", [](Request&request, Frozen&) { request.executableSha256 = std::string(64, 'f'); },
            false, core::caller_exit_message::kIdentityMismatch},
           {"other package", [](Request&request, Frozen&) { request.packageId = "com.example.other"; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"request names another publisher",
            [](Request&request, Frozen&) { request.signerIdentity = "Glowmere publisher"; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"program signed by another publisher",
            [](Request&, Frozen&frozen) { frozen.executableIdentity.signerName = "Brightfold Inc"; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"unsigned program",
            [](Request&, Frozen&frozen) { frozen.executableIdentity.authenticodeTrusted = false; }, false,
            core::caller_exit_message::kIdentityMismatch},
           {"portable pin on another program",
            [](Request&request, Frozen&frozen) {
              // The request and the program agree on the digest 'd' here, so only the policy's pin
              // on 'c' can refuse them.
              request.executableSha256 = std::string(64, 'd');
              frozen.executableIdentity.sha256 = request.executableSha256;
            },
            true, core::caller_exit_message::kIdentityMismatch},
           {"portable request without publisher",
            [](Request&request, Frozen&) { request.signerIdentity.clear(); }, true,
            core::caller_exit_message::kInvalidPublisher},
           {"portable request with invalid UTF-8 publisher",
            [](Request&request, Frozen&) { request.signerIdentity = "Glowmere \xff"; }, true,
            core::caller_exit_message::kInvalidPublisher},
       }) {
    SCOPED_TRACE(row.name);
    // Works on copies, so that a change made by one row does not reach the next.
    Request request = sent;
    Frozen changed = frozen;
    row.change(request, changed);
    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] {
                VerifyFrozenCallerIdentity(request, changed, row.portable ? portablePolicy : protectedPolicy);
              }),
              row.error);
  }
}

TEST_F(CallerExitMonitorTest, FreezesTheRunningCallerThatSentTheRequest) {
  RunningCaller caller(world_, folder_.path(), true);
  // The test's own folder is the sealed root, so the caller lies in an accepted place.
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy(folder_.path());
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(caller.request()); }), kNoError);
  core::NativeInstallCallerV1 request = caller.request();
  // Puts another valid hex digit in the last place, '1' for '0' and '0' for any other, so the text
  // keeps its form and only its value is wrong. The same factory accepted the unchanged request
  // just before.
  request.processStartIdentity.back() = request.processStartIdentity.back() == '0' ? '1' : '0';
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(request); }),
            core::caller_exit_message::kIdentityMismatch);
}

TEST_F(CallerExitMonitorTest, RefusesAnUnsignedCallerWhoseDigestsAllMatch) {
  RunningCaller caller(world_, folder_.path(), false);
  const core::NativeInstallCallerV1 request = caller.request();
  // The pin is the digest of the program that really runs, which leaves the missing signature as
  // the only reason to refuse.
  const trust::WindowsHelperPolicy policy = MonitorPortablePolicy(request.executableSha256);
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(request); }),
            core::caller_exit_message::kIdentityMismatch);
}

TEST_F(CallerExitMonitorTest, PortablePolicyPinsTheRunningCallersDigest) {
  RunningCaller caller(world_, folder_.path(), true);
  const core::NativeInstallCallerV1 request = caller.request();
  const trust::WindowsHelperPolicy pinned = MonitorPortablePolicy(request.executableSha256);
  // The two policies differ only in the pinned digest, and both meet the same process and the same
  // request.
  const trust::WindowsHelperPolicy otherPin = MonitorPortablePolicy(std::string(64, 'e'));
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] {
              // Each attempt has a measurement of its own, so nothing the first may leave in it
              // reaches the second.
              trust::CallerProgramMeasurement program;
              WindowsCallerExitMonitorFactory(caller.pid(), caller.pidfd(), pinned, program,
                                              platform::SystemClock())
                  .create(request);
            }),
            kNoError);
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] {
              trust::CallerProgramMeasurement program;
              WindowsCallerExitMonitorFactory(caller.pid(), caller.pidfd(), otherPin, program,
                                              platform::SystemClock())
                  .create(request);
            }),
            core::caller_exit_message::kIdentityMismatch);
}

TEST_F(CallerExitMonitorTest, RefusesACallerWhoseProgramWasReplacedAfterItStarted) {
  RunningCaller caller(world_, folder_.path(), true);
  const core::NativeInstallCallerV1 request = caller.request();
  // The request was taken before this, so it still describes the program the caller runs.
  caller.replaceProgram();
  // This policy's root does not hold the caller either, which elsewhere gives kIdentityMismatch.
  // The message expected below shows that the missing path is noticed before the place is judged.
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy();
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  // The running program has no name any more: no file at any path is the one it runs.
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(request); }),
            core::caller_exit_message::kPathUnavailable);
}

#if HOISTWARDEN_TEST_ROOTS
TEST_F(CallerExitMonitorTest, RefusesAProgramPutAtTheCallersPathWhileItIsFrozen) {
  RunningCaller caller(world_, folder_.path(), true);
  const core::NativeInstallCallerV1 request = caller.request();
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy(folder_.path());
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  // The hook swaps the file after the caller's path has been read and before the file there is
  // opened. The path was right when it was read, but it now leads to a file that the process does
  // not run.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenCallerPathReadAndOpen,
                            [&](const std::string&) { caller.replaceProgram(); });
  // Made after request(), which hashes the program itself and would otherwise confuse the count.
  const testing::ContentHashCount hashes(caller.program().string());
  // The result is kept and compared later, so that the hook is removed before any check.
  const std::string refusal = ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(request); });
  // The hook refers to `caller`, a local of this test, and must not stay set for the tests that
  // follow.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::betweenCallerPathReadAndOpen, {});
  EXPECT_EQ(refusal, core::caller_exit_message::kChangedDuringVerification);
  EXPECT_EQ(hashes.count(), 0) << "a file the caller does not run is not read";
}

// Root reads the program of a protected session's caller only once its place could be the sealed
// application's: below a sealed install root, in folders nobody but root can change.
TEST_F(CallerExitMonitorTest, ReadsNoProgramOfAProtectedCallerFromAnotherPlace) {
  const std::filesystem::path folder = folder_.path();
  RunningCaller caller(world_, folder, true);
  const core::NativeInstallCallerV1 request = caller.request();
  struct Row {
    const char* name;
    trust::WindowsHelperPolicy policy;
    mode_t folderMode;
    std::string_view error;
  };
  // The third row cuts the last character off the folder's path, as "/tmp/ab" for "/tmp/abc": a
  // prefix of the text but not a folder above the program. The last two rows share the mode 0777,
  // which refuses the protected caller and leaves the portable one accepted.
  const std::vector<Row> rows = {
      {"below a sealed root, in root's folders", MonitorProtectedPolicy(folder), 0700, kNoError},
      {"outside the sealed roots", MonitorProtectedPolicy(), 0700,
       core::caller_exit_message::kIdentityMismatch},
      {"below a root that only shares the folder's prefix",
       MonitorProtectedPolicy(folder.string().substr(0, folder.string().size() - 1)), 0700,
       core::caller_exit_message::kIdentityMismatch},
      {"in a folder others can change", MonitorProtectedPolicy(folder), 0777,
       core::caller_exit_message::kIdentityMismatch},
      {"same-user session, in a folder others can change", MonitorPortablePolicy(request.executableSha256),
       0777, kNoError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The mode is set for every row, because the folder keeps the mode of the row before.
    ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
    const testing::ContentHashCount hashes(caller.program().string());
    trust::CallerProgramMeasurement program;
    WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), row.policy, program,
                                            platform::SystemClock());
    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>([&] { factory.create(request); }), row.error);
    // An accepted caller's program is hashed once. A refused one is not hashed at all, which shows
    // that the refusal came from its place and not from its content.
    EXPECT_EQ(hashes.count(), row.error == kNoError ? 1 : 0);
  }
  // Takes away the write access for others that the last rows gave.
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
}
#endif

TEST_F(CallerExitMonitorTest, RefusesToWaitWhenTheProgramWasReplacedBeforeCommit) {
  RunningCaller caller(world_, folder_.path(), true);
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy(folder_.path());
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  // The monitor is made while the program is still in place, so the refusal below can only come
  // from waitForExit().
  const auto monitor = factory.create(caller.request());
  // The new file has the same bytes, so comparing digests alone would not notice the change.
  caller.replaceProgram();
  // The sink is not passed to the monitor, so it has to exist before waitForExit() to receive the
  // events.
  RecordingEventSink events;
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                [&] { monitor->waitForExit(platform::SystemClock().unixMilliseconds() + 60000); }),
            core::caller_exit_message::kChangedBeforeExit);
  // No event at all means that the refusal came before the wait was reported, not after waiting
  // out the 60 seconds.
  EXPECT_TRUE(events.events.empty());
}

// Keeps the ids in the order of recording, so a comparison also checks which event came first.
std::vector<std::uint32_t> MonitorEventIds(const RecordingEventSink& sink) {
  std::vector<std::uint32_t> ids;
  for (const testing::RecordedEvent& event : sink.events) {
    ids.push_back(event.id);
  }
  return ids;
}

TEST_F(CallerExitMonitorTest, FailsAtTheDeadlineWhileTheCallerRuns) {
  RunningCaller caller(world_, folder_.path(), true);
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy(folder_.path());
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  // One monitor serves both rows, so a wait that timed out must leave it usable for another.
  const auto monitor = factory.create(caller.request());
  struct Row {
    std::int64_t fromNow;
    std::string_view error;
    std::vector<std::uint32_t> events;
  };
  // A deadline 2 seconds ahead is waited for and times out; one that passed 1ms ago has a message
  // of its own. Both report the event 1001 and neither reports 1002, since the caller is still
  // running.
  for (const Row& row : std::vector<Row>{{2000, core::caller_exit_message::kTimedOut, {1001}},
                                         {-1, core::one_shot_transport_message::kDeadlineExpired, {1001}}}) {
    SCOPED_TRACE(row.fromNow);
    // A new sink for each row keeps the events of the first wait out of the second.
    RecordingEventSink events;
    EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                  [&] { monitor->waitForExit(platform::SystemClock().unixMilliseconds() + row.fromNow); }),
              row.error);
    EXPECT_EQ(MonitorEventIds(events), row.events);
  }
}

TEST_F(CallerExitMonitorTest, ReportsTheWaitAndTheExitOfTheCaller) {
  RunningCaller caller(world_, folder_.path(), true);
  const trust::WindowsHelperPolicy policy = MonitorProtectedPolicy(folder_.path());
  trust::CallerProgramMeasurement program;
  WindowsCallerExitMonitorFactory factory(caller.pid(), caller.pidfd(), policy, program,
                                          platform::SystemClock());
  // The caller has to be running while create() examines it, so the signal that ends it comes only
  // afterwards.
  const auto monitor = factory.create(caller.request());
  ::kill(caller.pid(), SIGTERM);
  // The ended caller stays unreaped until stop() collects it. A pidfd reports the end of a process
  // without waiting for that, so the test needs no waitpid here.
  RecordingEventSink events;
  EXPECT_EQ(ErrorMessage<WindowsOneShotTransportError>(
                [&] { monitor->waitForExit(platform::SystemClock().unixMilliseconds() + 600000); }),
            kNoError);
  // The order counts: 1001 for the wait comes before 1002 for the exit.
  EXPECT_EQ(MonitorEventIds(events), (std::vector<std::uint32_t>{1001, 1002}));
}

}  // namespace
}  // namespace hoistwarden::recovery
