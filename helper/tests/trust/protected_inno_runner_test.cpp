// The installer stand-in and the hook between its exit and the end of its container exist in test-roots
// builds only.
#if HOISTWARDEN_TEST_ROOTS

#include "trust/protected_inno_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "inno_restage_fixture.h"
#include "platform/system_roots.h"
#include "platform/test_build_hooks.h"
#include "test_build_hook_table.h"
#include "trust/protected_inno_restage.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {
namespace {

using namespace std::chrono_literals;
using testing::OutcomeOf;

// An upper bound for waits that normally end much sooner, since the poll and the log loop both
// stop as soon as their condition holds.
constexpr auto kDeadline = 60s;

// Sets environment variables for one scope; the installer inherits the helper's environment.
class ScopedEnvironment {
 public:
  // The last argument of setenv makes it replace a value that is already set.
  explicit ScopedEnvironment(std::map<std::string, std::string> variables)
      : variables_(std::move(variables)) {
    for (const auto& [name, value] : variables_) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // A copy would unset the variables at its own end while the first object still needs them.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  // Names are unset, not put back to an earlier value, so two scopes that set the same name must
  // not be nested.
  ~ScopedEnvironment() {
    for (const auto& entry : variables_) {
      ::unsetenv(entry.first.c_str());
    }
  }

 private:
  std::map<std::string, std::string> variables_;
};

// Whether the process behind `pidfd` has ended, polling until `deadline` passed.
bool EndsWithin(int pidfd, std::chrono::milliseconds deadline) {
  // A pidfd becomes readable when its process ends, and it keeps referring to that process even if
  // the pid number is used again.
  pollfd entry{pidfd, POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(deadline.count()));
  // A timeout gives 0 and an error gives -1; both count as not ended.
  return ready == 1 && (entry.revents & POLLIN) != 0;
}

// Which containment a run uses: a cgroup leaf below the writable cgroup root, or a process group.
struct Containment {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  bool cgroup;
};

// A restaged, signed test installer and the request to run it, contained in a cgroup leaf when `cgroup`.
class InnoRunnerFixture : public testing::InnoRestageFixture {
 protected:
  // The choice is made in the constructor because SetUp already reads it to decide whether a
  // cgroup root is needed.
  explicit InnoRunnerFixture(bool cgroup) : cgroup_(cgroup) {}

  void SetUp() override {
    InnoRestageFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (cgroup_) {
      // Looked up only for cgroup runs; for process group runs cgroupRoot_ keeps its default
      // value, and the tests pass it to the runner unchanged.
      cgroupRoot_ = platform::WritableCgroupRoot();
      if (cgroupRoot_.empty()) {
        GTEST_SKIP() << "no writable cgroup v2 hierarchy";
      }
    }
    stageInstaller(VERNA_LIFT_TEST_INSTALLER_PROGRAM);
    const std::filesystem::path payload = scratch_.path() / "payload";
    std::filesystem::create_directories(payload / "bin");
    testing::WriteText(scratch_.path() / "app", "#!/bin/sh\nexit 0\n");
    // Signed by the same signing world as the installer, because the request lists a single
    // thumbprint for both files.
    ASSERT_TRUE(world_.sign((scratch_.path() / "app").string(), (payload / "bin/app.exe").string()));
    // Kept in a member so that the copy outlives the test body; the request below holds only its
    // path.
    restage_ =
        RestageProtectedInnoInstaller(source(), parent(), transaction_, sha256_, length_, caller_.get());

    request_.installerPath = restage_->installerPath();
    request_.installerSha256 = sha256_;
    request_.packageId = "com.example.app";
    request_.version = "2.0.0";
    request_.buildNumber = 20;
    request_.targetPath = target();
    request_.targetParent = parent();
    request_.expectation.silentArgs = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"};
    request_.expectation.inheritInstallDirectory = true;
    request_.expectation.installedExecutableRelativePath = "bin/app.exe";
    // Taken from the signed file and not from the script it was made from, since it is the signed
    // file that gets installed.
    request_.expectation.installedExecutableSha256 =
        OpenFixedExecutable((payload / "bin/app.exe").string()).sha256;
    request_.expectation.logFileName = "inno.log";
    request_.expectation.signerCertificateSha256 = {thumbprint_};
  }

  void TearDown() override {
    // The hook set by the leftover test refers to that test's local variables. Clearing it here,
    // which also happens after a failed ASSERT, keeps a later run from calling it once they are
    // gone.
    testing::SetTestBuildHook(platform::TestBuildHookPoint::afterContainedProgramExit, {});
  }

  // The object is built directly in the caller's variable, so returning it works although copying
  // is deleted. The caller must name the result: a temporary would unset the variables before the
  // installer starts.
  ScopedEnvironment installerEnvironment(const std::string& mode) const {
    return ScopedEnvironment({{"VERNA_LIFT_TEST_INSTALLER_MODE", mode},
                              {"VERNA_LIFT_TEST_INSTALLER_PAYLOAD", (scratch_.path() / "payload").string()},
                              {"VERNA_LIFT_TEST_INSTALLER_PACKAGE", "com.example.app"},
                              {"VERNA_LIFT_TEST_INSTALLER_VERSION", "2.0.0"},
                              {"VERNA_LIFT_TEST_INSTALLER_BUILD", "20"}});
  }

  // The number the installer logged after `key`, once it did.
  std::optional<pid_t> logged(const std::string& key) const {
    std::istringstream log(testing::ReadText(parent() + "/inno.log"));
    for (std::string line; std::getline(log, line);) {
      // The added space makes the key match as a whole word: with key "pid", the line "pid 4711"
      // gives 4711, while a line starting with "pids" is passed over. The first matching line
      // wins.
      if (line.starts_with(key + " ")) {
        return static_cast<pid_t>(std::stol(line.substr(key.size() + 1)));
      }
    }
    return std::nullopt;
  }

  // Has to follow the name the runner gives its leaf. With a different name, the checks that the
  // leaf is gone would pass without testing anything.
  std::string cgroupLeaf() const { return cgroupRoot_ + "/verna-lift-inno-" + transaction_; }

  bool cgroup_;
  std::string cgroupRoot_;
  ProtectedInnoRestageOwner restage_;
  ProtectedInnoRunRequest request_;
};

class ProtectedInnoRunnerTest : public InnoRunnerFixture, public ::testing::WithParamInterface<Containment> {
 protected:
  ProtectedInnoRunnerTest() : InnoRunnerFixture(GetParam().cgroup) {}
};

TEST_P(ProtectedInnoRunnerTest, HeldRestagedInstallerRunsAndTheInstalledIdentityIsVerified) {
  const ScopedEnvironment environment = installerEnvironment("ok");
  AuthenticodeProtectedWindowsInnoVerifier verifier(platform::CurrentSystemRoots().registry);
  CreateProcessProtectedWindowsInnoRunner runner(cgroupRoot_);
  const ProtectedInnoRunResult result = RunProtectedInnoInstaller(request_, verifier, runner);
  EXPECT_TRUE(result.completed);
  // Stops the test here if no pid was logged, because the next line dereferences the optional.
  ASSERT_TRUE(logged("pid"));
  // The installer logs its own pid, so equality shows that the reported process is the installer
  // itself and not a parent of it.
  EXPECT_EQ(result.runIdentity, "inno-process:" + std::to_string(*logged("pid")));
  EXPECT_TRUE(std::filesystem::exists(target() + "/bin/app.exe"));
  if (cgroup_) {
    EXPECT_FALSE(std::filesystem::exists(cgroupLeaf()));
  }
}

TEST_P(ProtectedInnoRunnerTest, FailedOrIncompleteRunsAreRefused) {
  struct Row {
    const char* mode;
    std::function<void(ProtectedInnoRunRequest&)> change;
    std::string_view expected;
    bool started;
  };
  // The first two rows start the installer and fail on its exit or on what it installed. The last
  // has a wrong digest and must be refused before the start, so no pid may be logged.
  const std::vector<Row> rows{
      {"exit3", [](ProtectedInnoRunRequest&) {}, inno_policy_message::kInstallerFailed, true},
      {"partial", [](ProtectedInnoRunRequest&) {}, inno_policy_message::kInstalledIdentityMismatch, true},
      {"ok", [](ProtectedInnoRunRequest& r) { r.installerSha256 = std::string(64, '0'); },
       inno_policy_message::kAuthenticodeMismatch, false},
  };
  AuthenticodeProtectedWindowsInnoVerifier verifier(platform::CurrentSystemRoots().registry);
  CreateProcessProtectedWindowsInnoRunner runner(cgroupRoot_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    // Without this, the pid logged by the row before would make the last row look as if its
    // installer had started.
    std::filesystem::remove(parent() + "/inno.log");
    const ScopedEnvironment environment = installerEnvironment(row.mode);
    ProtectedInnoRunRequest request = request_;
    row.change(request);
    EXPECT_EQ(OutcomeOf([&] { RunProtectedInnoInstaller(request, verifier, runner); }), row.expected);
    EXPECT_EQ(logged("pid").has_value(), row.started);
  }
}

TEST_P(ProtectedInnoRunnerTest, ChildLeftRunningInItsOwnSessionEndsWithTheRun) {
  const ScopedEnvironment environment = installerEnvironment("leftover");
  platform::OwnedHandle leftover;
  bool aliveAfterInstallerExit = false;
  // The hook runs after the installer's exit and before its container ends, which is when the
  // child can be seen to have outlived the installer.
  testing::SetTestBuildHook(platform::TestBuildHookPoint::afterContainedProgramExit, [&](const std::string&) {
    if (const std::optional<pid_t> pid = logged("leftover")) {
      // Opened while the child is still running, so that the final wait watches this process and
      // not a later one with the same pid.
      leftover = platform::OwnedHandle(testing::OpenPidfd(*pid));
      // With a zero timeout the poll returns at once, so false means that the child is running at
      // this moment.
      aliveAfterInstallerExit = leftover.valid() && !EndsWithin(leftover.get(), 0ms);
    }
  });
  // Calls the runner directly, without a verifier, so only the start and the containment are
  // tested.
  const std::string runIdentity = CreateProcessProtectedWindowsInnoRunner(cgroupRoot_).run(request_);
  // With no logged pid the expected text ends in -1 and the comparison fails, instead of an empty
  // optional being read.
  EXPECT_EQ(runIdentity, "inno-process:" + std::to_string(logged("pid").value_or(-1)));
  // Guards the next check: a child that had ended by itself before the container did would
  // otherwise pass as ended by the run.
  ASSERT_TRUE(aliveAfterInstallerExit) << "the leftover child was not running when the installer ended";
  EXPECT_TRUE(EndsWithin(leftover.get(), kDeadline));
}

TEST_P(ProtectedInnoRunnerTest, InstallerOfAKilledHelperIsEndedAndItsLeftoversRemoved) {
  const ScopedEnvironment environment = installerEnvironment("hang");
  // The run happens in a forked process so that it can be killed like a helper while the test
  // lives on to clean up after it.
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    // The forked process must not return into the test framework. With _exit it also skips the
    // fixture's destructors, which would otherwise act on files the parent still uses.
    try {
      CreateProcessProtectedWindowsInnoRunner(cgroupRoot_).run(request_);
    } catch (const std::exception&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Waits for the text the installer logs once it hangs, so the helper is killed in the middle of
  // a run and not before the start. The deadline keeps a failed start from blocking the test.
  while (testing::ReadText(parent() + "/inno.log").find("hanging") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(logged("pid")) << "the installer never started";
  // Opened before the helper is killed; afterwards the installer could end and its pid be given to
  // another process.
  const platform::OwnedHandle installer(testing::OpenPidfd(*logged("pid")));
  ASSERT_TRUE(installer.valid());
  ::kill(helper, SIGKILL);
  ::waitpid(helper, nullptr, 0);

  // The helper is dead and reaped by now, so the installer has to be found from the transaction
  // and the cgroup root alone.
  KillLeftoverInnoInstaller(transaction_, cgroupRoot_);
  EXPECT_TRUE(EndsWithin(installer.get(), kDeadline));
  if (cgroup_) {
    EXPECT_FALSE(std::filesystem::exists(cgroupLeaf()));
  }
  // Repeating the call with nothing left to kill must succeed.
  EXPECT_EQ(OutcomeOf([this] { KillLeftoverInnoInstaller(transaction_); }), "accepted") << "nothing left";
}

// A container that cannot be made or entered starts nothing: the gate is never opened, so the installer
// never logs, and its process is killed and reaped before the run fails.
class InnoRunnerContainerTest : public InnoRunnerFixture {
 protected:
  InnoRunnerContainerTest() : InnoRunnerFixture(true) {}
};

TEST_F(InnoRunnerContainerTest, InstallerIsNeverReleasedWithoutItsContainer) {
  const ScopedEnvironment environment = installerEnvironment("ok");
  std::filesystem::create_directories(scratch_.path() / "not-a-cgroup");
  struct Row {
    const char* name;
    std::string cgroupRoot;
    std::string_view expected;
  };
  // Under the missing root no leaf can be made, so the creation fails. In an ordinary directory
  // the leaf can be made, but the kernel puts no cgroup.procs file in it, so entering it fails.
  const std::vector<Row> rows{
      {"missing root", (scratch_.path() / "missing").string(), inno_policy_message::kJobCreationFailed},
      {"leaf without cgroup.procs", (scratch_.path() / "not-a-cgroup").string(),
       inno_policy_message::kContainmentFailed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OutcomeOf([&] { CreateProcessProtectedWindowsInnoRunner(row.cgroupRoot).run(request_); }),
              row.expected);
    EXPECT_FALSE(logged("pid"));
  }
}

// Runs the parameterized tests once per containment, with names that end in /cgroup or
// /processGroup.
INSTANTIATE_TEST_SUITE_P(Containments, ProtectedInnoRunnerTest,
                         ::testing::Values(Containment{"cgroup", true}, Containment{"processGroup", false}),
                         [](const ::testing::TestParamInfo<Containment>& info) { return info.param.name; });

}  // namespace
}  // namespace hoistwarden::trust

#endif
