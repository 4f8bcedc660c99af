// The installer stand-in exists in test-roots builds only.
#if HOISTWARDEN_TEST_ROOTS

#include "recovery/prepared_transactions/windows_inno_prepared_transaction.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/sha256_hasher.h"
#include "error_message.h"
#include "platform/access_check.h"
#include "platform/system_roots.h"
#include "recording_event_sink.h"
#include "recovery/persistent_records/persistent_transaction_record.h"
#include "recovery/prepared_transactions/protected_host_world.h"
#include "recovery/tasks/task_world.h"
#include "trust/inno_restage_fixture.h"
#include "trust/install_request_world.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::InstallRequestWorld;

// Versions and builds of the two generations. The installer is told them through its environment
// and the request names the same pairs, so the installed record can be matched to one generation
// or to neither.
constexpr const char* kCurrentVersion = "1.4.0";
constexpr std::int64_t kCurrentBuild = 14;
constexpr const char* kDesiredVersion = "2.0.0";
constexpr std::int64_t kDesiredBuild = 20;
// The program both generations install; the running application is the current one's.
constexpr const char* kInstalledProgram = "bin/glowmere.exe";

// Hex digest of `bytes`; whichever step of the hashing fails, the error says "sha256".
std::string InnoSha256(std::string_view bytes) {
  return core::Sha256Hex<std::runtime_error>(bytes, core::Sha256FailureMessages::Uniform("sha256"));
}

// Runs the test installer at `installer` into `target` as the given generation, as a vendor installer
// would have installed it, and waits for it; true when it exited 0.
bool RunInstaller(const std::string& installer, const std::filesystem::path& target,
                  const std::filesystem::path& payload, const char* version, std::int64_t build) {
  // The variables are set in the child only, so this run leaves the test process's environment as
  // it was for installerRuns to fill later.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("VERNA_LIFT_TEST_INSTALLER_MODE", "ok", 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_PAYLOAD", payload.c_str(), 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_PACKAGE", testing::kInstallPackage, 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_VERSION", version, 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_BUILD", std::to_string(build).c_str(), 1);
    // Both strings must live until the exec, which takes pointers into them. A target /r/app gives
    // /DIR=/r/app and /LOG=/r/setup.log, so the log lies beside the target and not in it.
    const std::string dir = "/DIR=" + target.string();
    const std::string log = "/LOG=" + (target.parent_path() / "setup.log").string();
    ::execl(installer.c_str(), "installer", dir.c_str(), log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A child ended by a signal, a non-zero exit and the 127 of a failed exec all give false.
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A protected installer run over the installed application: the signed test installer staged for the
// running application, a SYSTEM task store with its runner and a recovery host program below the test
// root, and the installed generation recorded the way the installer records it.
class InnoPreparedTransactionTest : public ::testing::Test {
 protected:
  // The order matters: the host needs a ready world, the digests need the signed installer, and
  // both payloads must exist before the current generation is installed over the target.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    ASSERT_TRUE(world_.ready());
    host_.emplace(world_, transactionId_);
    root_ = world_.signing().systemRoot();

    stage_ = root_ / "stages" / "verna_lift_stage_x";
    host_->makeFolders(stage_);
    ASSERT_TRUE(world_.signing().sign(VERNA_LIFT_TEST_INSTALLER_PROGRAM, installer()));
    // Read from the signed copy, since that is the file the transaction restages: digest, signer
    // and length must describe its bytes and not those of the unsigned program.
    const trust::RetainedExecutableIdentity staged = trust::OpenFixedExecutable(installer());
    installerSha256_ = staged.sha256;
    thumbprint_ = staged.signerCertificateSha256;
    installerLength_ = static_cast<std::int64_t>(std::filesystem::file_size(installer()));

    // The installed generation, and the new build (the same program signed again with a marker).
    const std::filesystem::path current = root_ / "payloads/current/bin";
    host_->makeFolders(current);
    // Copied out of the target before the installer writes there, so the current generation
    // installs the same program that is already running.
    std::filesystem::copy_file(world_.target() / testing::kInstallExecutable, current / "glowmere.exe");
    const std::filesystem::path plain = root_ / "new-build";
    std::filesystem::copy_file("/bin/sleep", plain);
    // Bytes after the end of an executable image do not stop it from running, but they make this
    // program differ from the current one. They are added before the signing, so the signed file
    // includes them.
    std::ofstream(plain, std::ios::app) << "new build";
    const std::filesystem::path next = root_ / "payloads/new/bin";
    host_->makeFolders(next);
    ASSERT_TRUE(world_.signing().sign(plain.string(), (next / "glowmere.exe").string()));
    ::chmod((next / "glowmere.exe").c_str(), 0755);
    // Read after the signing, as these are the bytes a successful install must leave in the
    // target.
    newProgram_ = testing::ReadText(next / "glowmere.exe");
    // The payload is the folder above bin: payloads/current holds bin/glowmere.exe, which lands at
    // the same relative path below the target, the one kInstalledProgram names.
    ASSERT_TRUE(
        RunInstaller(installer(), world_.target(), current.parent_path(), kCurrentVersion, kCurrentBuild));
  }

  // installerRuns sets these in the test process itself, so without this the next test's installer
  // would inherit the mode of this one. After a skipped SetUp there is nothing to remove, which
  // unsetenv accepts.
  void TearDown() override {
    for (const char* name : {"VERNA_LIFT_TEST_INSTALLER_MODE", "VERNA_LIFT_TEST_INSTALLER_PAYLOAD",
                             "VERNA_LIFT_TEST_INSTALLER_PACKAGE", "VERNA_LIFT_TEST_INSTALLER_VERSION",
                             "VERNA_LIFT_TEST_INSTALLER_BUILD"}) {
      ::unsetenv(name);
    }
  }

  std::string installer() const { return (stage_ / "installer.exe").string(); }

  // How the helper's run of the installer goes: the installer inherits the helper's environment.
  void installerRuns(const std::string& mode, const char* version = kDesiredVersion,
                     std::int64_t build = kDesiredBuild) const {
    ::setenv("VERNA_LIFT_TEST_INSTALLER_MODE", mode.c_str(), 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_PAYLOAD", (root_ / "payloads/new").c_str(), 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_PACKAGE", testing::kInstallPackage, 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_VERSION", version, 1);
    ::setenv("VERNA_LIFT_TEST_INSTALLER_BUILD", std::to_string(build).c_str(), 1);
  }

  // Turns the world's request into one for an installer run. The transaction id must be the one
  // the restage and the host use, and the artifact's digest and length are those measured in
  // SetUp, so that request and restaged copy agree.
  core::NativeInstallRequestV1 request() const {
    core::NativeInstallRequestV1 request = world_.request();
    request.transactionId = transactionId_;
    request.strategy = "verifiedInstallerHandoff";
    request.provider = "windowsInno";
    request.signedDescriptor.canonicalSha256 = InnoSha256("descriptor");
    request.stage.provenanceSha256 = std::string(64, 'e');
    request.stage.artifactSha256 = installerSha256_;
    request.stage.artifactLength = installerLength_;
    request.currentIdentity = {kCurrentVersion, kCurrentBuild, std::string(64, 'c')};
    request.desiredIdentity = {kDesiredVersion, kDesiredBuild, std::string(64, 'd')};
    return request;
  }

  // The restaged installer and the transaction over it, as the authorizer makes them.
  std::unique_ptr<WindowsInnoPreparedTransaction> transaction(bool relaunch = true) {
    // Makes the installer's copy below the install root before the transaction exists; the owner
    // is then moved into the transaction, which holds it from there on.
    trust::ProtectedInnoRestageOwner restage =
        trust::RestageProtectedInnoInstaller(installer(), world_.installRoot().string(), transactionId_,
                                             installerSha256_, installerLength_, world_.caller());
    // What the run must look like and leave behind: silent arguments, the signer measured in
    // SetUp, and the relative path and digest of the new build's program.
    trust::ProtectedInnoExpectation expectation;
    expectation.silentArgs = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"};
    expectation.inheritInstallDirectory = true;
    expectation.relaunchAfterInstall = relaunch;
    expectation.installedExecutableRelativePath = kInstalledProgram;
    expectation.installedExecutableSha256 =
        trust::OpenFixedExecutable((root_ / "payloads/new/bin/glowmere.exe").string()).sha256;
    expectation.logFileName = "inno.log";
    expectation.signerCertificateSha256 = {thumbprint_};
    // The endpoint comes from host_, so the task that prepare registers starts the host program
    // below the test root. The long limit keeps a slow machine from failing the prepare.
    return std::make_unique<WindowsInnoPreparedTransaction>(
        InnoReplacement{.target = world_.target().string(),
                        .restage = std::move(restage),
                        .request = request(),
                        .expectation = std::move(expectation),
                        .policy = world_.policy(),
                        .caller = world_.caller()},
        host_->endpoint(), testing::kReadyHostTimeoutMilliseconds);
  }

  // Reads the index anew on each call, so tests that check several fields together keep one copy.
  std::optional<PersistentTransactionRecord> record() const { return host_->record(); }

  // Prepares and accepts the commit.
  void prepareAndAccept(WindowsInnoPreparedTransaction& transaction) {
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on to commit a transaction that was never
    // prepared.
    ASSERT_EQ(host_->prepareWithReadyHost([&] { transaction.prepare(); }), testing::kNoError);
    ASSERT_EQ(record()->recordState, "prepared");
    transaction.acceptCommit();
  }

  std::string taskPath() const { return host_->taskPath(); }

  // The copy's name holds the transaction id, so only this transaction's copy is looked for.
  bool installerCopyKept() const {
    return std::filesystem::exists(world_.installRoot() /
                                   (std::string(".verna-lift-inno-") + transactionId_ + ".exe"));
  }

  // Declared before host_, which keeps a reference to it: members are destroyed in reverse order,
  // so the host's destructor still finds a living world.
  InstallRequestWorld world_;
  const std::string transactionId_ = testing::RandomTransactionId();
  // Empty until SetUp has found the world ready, and still empty when the test is skipped.
  std::optional<testing::ProtectedHostWorld> host_;
  std::filesystem::path root_;
  std::filesystem::path stage_;
  std::string installerSha256_;
  std::string thumbprint_;
  std::int64_t installerLength_ = 0;
  std::string newProgram_;
};

// The exit code does not decide the outcome: the installer fails, but the new version is proven in
// place, so the commit completes without an error and the copy and the task are removed.
TEST_F(InnoPreparedTransactionTest, AnInstallerFailingAfterInstallingTheNewVersionCompletesAndRelaunches) {
  std::unique_ptr<WindowsInnoPreparedTransaction> prepared = transaction();
  ASSERT_NO_FATAL_FAILURE(prepareAndAccept(*prepared));
  // Set before commitAfterExit, which is the call that runs the installer and passes this
  // environment on.
  installerRuns("late3");
  EXPECT_EQ(ErrorMessage<std::exception>([&] { prepared->commitAfterExit(); }), testing::kNoError);
  const PersistentTransactionRecord done = *record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.verifiedOutcome, "newTarget");
  EXPECT_EQ(done.relaunchState, "launched");
  EXPECT_EQ(testing::ReadText(world_.target() / kInstalledProgram), newProgram_);
  EXPECT_FALSE(installerCopyKept());
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is removed";
}

// The counterpart of the late failure: with the old version still proven, the same kind of exit
// means a rollback. The record is settled and the old program relaunched, and the caller still
// gets the installer's error.
TEST_F(InnoPreparedTransactionTest, AFailedInstallerKeepingTheOldVersionRollsBackWithTheInstallersError) {
  // Read before the run, to be compared with what the failed installer leaves.
  const std::string oldProgram = testing::ReadText(world_.target() / kInstalledProgram);
  std::unique_ptr<WindowsInnoPreparedTransaction> prepared = transaction();
  ASSERT_NO_FATAL_FAILURE(prepareAndAccept(*prepared));
  installerRuns("exit3");
  EXPECT_EQ(ErrorMessage<trust::WindowsInnoPolicyError>([&] { prepared->commitAfterExit(); }),
            trust::inno_policy_message::kInstallerFailed)
      << "the installer's own error is raised";
  const PersistentTransactionRecord done = *record();
  EXPECT_EQ(done.recordState, "rolledBack");
  EXPECT_EQ(done.verifiedOutcome, "oldTarget");
  EXPECT_EQ(done.relaunchState, "launched") << "the old version is started again";
  EXPECT_EQ(testing::ReadText(world_.target() / kInstalledProgram), oldProgram);
  EXPECT_FALSE(installerCopyKept());
}

// Without proof for either version neither completed nor rolledBack may be recorded. The
// installer's copy and the task stay, as the transaction is not settled.
TEST_F(InnoPreparedTransactionTest, AnOutcomeNoVersionProvesNeedsManualActionAndKeepsCopyAndTask) {
  // "partial" puts the new program in place but records no install: neither generation is proven.
  std::unique_ptr<WindowsInnoPreparedTransaction> prepared = transaction();
  ASSERT_NO_FATAL_FAILURE(prepareAndAccept(*prepared));
  installerRuns("partial");
  EXPECT_EQ(ErrorMessage<trust::WindowsInnoPolicyError>([&] { prepared->commitAfterExit(); }),
            protected_inno_message::kAmbiguous);
  EXPECT_EQ(record()->recordState, "manualActionRequired");
  EXPECT_TRUE(installerCopyKept());
  EXPECT_NE(testing::TaskWorld::taskState(taskPath()), -1) << "the recovery task is kept";
}

// A completed install whose request asks for no relaunch ends as notRequested instead of launched,
// and the task is still removed.
TEST_F(InnoPreparedTransactionTest, NoRelaunchAskedTakesNoClaimAndRemovesTheTask) {
  std::unique_ptr<WindowsInnoPreparedTransaction> prepared = transaction(false);
  ASSERT_NO_FATAL_FAILURE(prepareAndAccept(*prepared));
  installerRuns("ok");
  prepared->commitAfterExit();
  const PersistentTransactionRecord done = *record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.relaunchState, "notRequested");
  EXPECT_EQ(testing::TaskWorld::taskState(taskPath()), -1);
}

// By the time the task is removed the install is already settled, so a failure there is reported
// as an event and neither raised nor allowed to change the record.
TEST_F(InnoPreparedTransactionTest, AFailingTaskRemovalAfterCompletionReportsItAndKeepsTheCommit) {
  std::unique_ptr<WindowsInnoPreparedTransaction> prepared = transaction();
  ASSERT_NO_FATAL_FAILURE(prepareAndAccept(*prepared));
  // A directory inside the task cannot be unlinked as a task file, so removing the task fails.
  const std::filesystem::path task =
      std::filesystem::path(platform::CurrentSystemRoots().systemTasks) / taskPath().substr(1);
  // Done after the prepare, which registers the task. create_directory makes a single level, so it
  // throws if the task's own directory is not there.
  std::filesystem::create_directory(task / "blocking");
  installerRuns("ok");
  // Starts recording only now, so the events of the prepare are not among those checked.
  testing::RecordingEventSink events;
  EXPECT_EQ(ErrorMessage<std::exception>([&] { prepared->commitAfterExit(); }), testing::kNoError);
  const PersistentTransactionRecord done = *record();
  EXPECT_EQ(done.recordState, "completed");
  EXPECT_EQ(done.relaunchState, "launched");
  ASSERT_FALSE(events.events.empty());
  // The report of the failed removal must be the last event, after those of the commit and the
  // relaunch.
  EXPECT_EQ(events.events.back().id, 1058u);
  EXPECT_TRUE(std::filesystem::exists(task / "blocking")) << "the task is left behind";
  std::filesystem::remove(task / "blocking");
}

}  // namespace
}  // namespace hoistwarden::recovery

#endif
