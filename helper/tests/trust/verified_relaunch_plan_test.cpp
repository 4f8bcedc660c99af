/*
 * Checks that a payload is relaunched only while it matches the identity it was sealed with. A
 * test takes that identity from the signed payload the fixture installs, gives it to a verifier
 * and mostly runs it through VerifiedRelaunchPlan with a launcher that starts nothing. Files, the
 * expected identity or the executable are then changed, and the outcome is read from the error
 * message, the launches and the number of content hashes. Without root the payload tests are
 * skipped.
 */
#include "trust/verified_relaunch_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "error_message.h"
#include "platform/owned_handle.h"
#include "recording_event_sink.h"
#include "signed_payload.h"
#include "signing_world.h"
#include "transactions/payload_measurement_fixture.h"
#include "trust/authenticode_windows_payload_verifier.h"
#include "trust/content_hash_count.h"
#include "trust/retained_executable_identity.h"
#include "trust/windows_relaunch_error.h"

namespace hoistwarden::trust {
namespace {

using testing::ErrorMessage;
using testing::kNoError;
using testing::SigningWorld;

TEST(ValidatePayloadRelativePath, RefusesEveryPathThatCouldLeaveOrAliasThePayload) {
  struct Row {
    const char* path;
    bool accepted;
  };
  // Beyond empty, absolute and dot-dot paths, the rows refuse spellings that Windows reads as
  // another name: it drops a dot or space at the end of a component, so bin/app. could mean
  // bin/app, it takes a backslash as a separator, and a colon marks a drive or stream.
  for (const Row& row : std::vector<Row>{{"bin/app", true},
                                         {"app", true},
                                         {"", false},
                                         {"/app", false},
                                         {"bin/", false},
                                         {"bin//app", false},
                                         {"bin/../app", false},
                                         {"./app", false},
                                         {"bin/app.", false},
                                         {"bin /app", false},
                                         {"bin\\app", false},
                                         {"c:app", false}}) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { ValidatePayloadRelativePath(row.path); }),
              row.accepted ? std::string(kNoError) : std::string(relaunch_message::kPathRejected));
  }
}

using PayloadTest = testing::SignedPayloadTest;
using testing::RecordingLauncher;

TEST_F(PayloadTest, LaunchesTheProvenExecutableByItsFinalPathAfterTheRelaunchEvent) {
  const transactions::PayloadIdentity expected = identityNow();
  AuthenticodeWindowsPayloadVerifier verifier(expected);
  RecordingLauncher launcher;
  VerifiedRelaunchPlan plan(expected, verifier, launcher);
  // The plan is not handed this sink, so the sink has to exist before the call to see the event.
  testing::RecordingEventSink events;
  // The added slash must not reach the launcher: the path recorded below is the canonical one.
  ASSERT_EQ(
      ErrorMessage<WindowsRelaunchError>([&] { plan.VerifyRelaunchExecutable(installed().string() + "/"); }),
      kNoError);
  EXPECT_EQ(launcher.paths, std::vector<std::string>{std::filesystem::canonical(executable()).string()});
  EXPECT_EQ(launcher.identities, std::vector<bool>{true});
  ASSERT_EQ(events.events.size(), 1U);
  EXPECT_EQ(events.events.front().id, 1016U);
}

// Each `arrange` prepares the payload and returns the expected identity; whether a file is added
// before or after sealing decides which check fails.
TEST_F(PayloadTest, RefusesADirectoryThatIsNotTheSealedSignedPayload) {
  struct Row {
    const char* name;
    std::function<transactions::PayloadIdentity(PayloadTest&)> arrange;
    std::string_view error;
  };
  for (const Row& row : std::vector<Row>{
           {"extra file",
            [](PayloadTest& test) {
              // Sealed first and changed afterwards, so the seal no longer covers what is in the
              // directory.
              transactions::PayloadIdentity expected = test.identityNow();
              testing::WriteText(test.installed() / "extra.txt", "x");
              return expected;
            },
            relaunch_message::kSealMismatch},
           {"executable sealed as a directory", [](PayloadTest& test) { return test.identityNow("empty"); },
            relaunch_message::kExecutableMissing},
           {"executable missing", [](PayloadTest& test) { return test.identityNow("bin/absent"); },
            relaunch_message::kExecutableMissing},
           {"other publisher",
            [](PayloadTest& test) { return test.identityNow("bin/app", "Other Publisher"); },
            relaunch_message::kAuthenticodeIdentityMismatch},
           {"unsigned executable",
            [](PayloadTest& test) {
              // Added before sealing, so the seal matches and the check gets as far as the missing
              // signature.
              std::filesystem::copy_file("/bin/true", test.installed() / "bin" / "plain");
              return test.identityNow("bin/plain");
            },
            relaunch_message::kAuthenticodeIdentityMismatch},
           {"other executable digest",
            [](PayloadTest& test) {
              transactions::PayloadIdentity expected = test.identityNow();
              expected.executableSha256 = std::string(64, 'e');
              return expected;
            },
            relaunch_message::kPackageIdentityMismatch},
       }) {
    SCOPED_TRACE(row.name);
    // The rows share one installed payload. Removing a file that is not there is no error, so the
    // first row needs no special case.
    std::filesystem::remove(installed() / "extra.txt");
    std::filesystem::remove(installed() / "bin" / "plain");
    const transactions::PayloadIdentity expected = row.arrange(*this);
    AuthenticodeWindowsPayloadVerifier verifier(expected);
    RecordingLauncher launcher;
    VerifiedRelaunchPlan plan(expected, verifier, launcher);
    EXPECT_EQ(
        ErrorMessage<WindowsRelaunchError>([&] { plan.VerifyRelaunchExecutable(installed().string()); }),
        row.error);
    EXPECT_TRUE(launcher.paths.empty());
  }
}

// Measurements of a restaged payload stand for its files wherever the payload is verified, under its
// restaged name and its installed one alike: only a file that changed is read again.
TEST_F(PayloadTest, ReadsOnlyWhatChangedSinceThePayloadWasMeasured) {
  const transactions::PayloadIdentity expected = identityNow();
  const std::filesystem::path data = installed() / "data.txt";
  testing::AwaitChangeTimeBehind(data);
  transactions::PayloadContentMeasurements misread;
  // Records a wrong digest for the file in its present state. Reading the file would give the
  // sealed content and no error, so a seal mismatch shows that the record was used.
  misread.record("data.txt", testing::MeasuredNow(data, std::string(64, 'f')));
  const platform::FileHandle parent = OpenApplicationParent(installed().parent_path().string());

  AuthenticodeWindowsPayloadVerifier activated(expected, misread);
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { activated.verify(parent, "app"); }),
            relaunch_message::kSealMismatch)
      << "the measurement stands for the file, which is not read";
  // The same first byte written again: the content is as sealed, the change time is not.
  std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out) << "p";
  // Opening for both input and output keeps the content, so the write above puts p over the p of
  // "payload data". The wrong digest no longer applies, the file is read, and the seal matches.
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { activated.verify(parent, "app"); }), kNoError)
      << "a file whose status changed is read";
  // Now the content differs, "Payload data" instead of "payload data", and reading it breaks the
  // seal.
  std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out) << "P";
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { activated.verify(parent, "app"); }),
            relaunch_message::kSealMismatch);
}

#if HOISTWARDEN_TEST_ROOTS
// Counts launches and reads nothing of the program launched.
class CountingLauncher final : public WindowsProcessLauncher {
 public:
  // RecordingLauncher captures the executable again by its path, which would disturb the hashes
  // counted below.
  void launch(const std::string&, int) override { ++launches; }
  int launches = 0;
};

// The executable is captured once for every verification of a restaged payload, moved or not, and the
// relaunch proves it once more on its own; a verifier without readings captures it every time.
TEST_F(PayloadTest, CapturesTheExecutableOnceWhileItStaysAsCaptured) {
  const transactions::PayloadIdentity expected = identityNow();
  testing::AwaitChangeTimeBehind(executable());
  const testing::ContentHashCount hashes([](const std::string& path) { return path.ends_with("/bin/app"); });
  const platform::FileHandle parent = OpenApplicationParent(installed().parent_path().string());
  // An empty set of measurements is enough to let this verifier reuse its own readings; the one
  // built without that argument further down hashes on each call.
  AuthenticodeWindowsPayloadVerifier restaged(expected, transactions::PayloadContentMeasurements());
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { restaged.verify(parent, "app"); }), kNoError);
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { restaged.verify(parent, "app"); }), kNoError);
  // Renaming the folder leaves the status of the executable inside it alone, so the first reading
  // still holds under the new name.
  std::filesystem::rename(installed(), installed().parent_path() / "moved");
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { restaged.verify(parent, "moved"); }), kNoError);
  EXPECT_EQ(hashes.count(), 1);
  CountingLauncher launcher;
  VerifiedRelaunchPlan plan(expected, restaged, launcher);
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>(
                [&] { plan.VerifyRelaunchExecutable((installed().parent_path() / "moved").string()); }),
            kNoError);
  EXPECT_EQ(launcher.launches, 1);
  // One from before plus one: the verification inside the plan reuses the reading, and the proof
  // of the program to start adds the second.
  EXPECT_EQ(hashes.count(), 2) << "the relaunch proves the program it starts on its own";
  // The mode is 0755 already, so only the change time moves, and that alone makes the reading
  // stale.
  ASSERT_EQ(::chmod((installed().parent_path() / "moved" / "bin" / "app").c_str(), 0755), 0);
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { restaged.verify(parent, "moved"); }), kNoError);
  EXPECT_EQ(hashes.count(), 3) << "a program whose status changed is read again";
  AuthenticodeWindowsPayloadVerifier unmeasured(expected);
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { unmeasured.verify(parent, "moved"); }), kNoError);
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { unmeasured.verify(parent, "moved"); }), kNoError);
  // Two on top of three, one for each call of the verifier without readings.
  EXPECT_EQ(hashes.count(), 5);
  std::filesystem::rename(installed().parent_path() / "moved", installed());
}
#endif

TEST_F(PayloadTest, RefusesAParentThatIsAFile) {
  const transactions::PayloadIdentity expected = identityNow();
  AuthenticodeWindowsPayloadVerifier verifier(expected);
  RecordingLauncher launcher;
  VerifiedRelaunchPlan plan(expected, verifier, launcher);
  // The last component is taken as the payload's name, so data.txt becomes its parent; it exists,
  // but it is a regular file.
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>(
                [&] { plan.VerifyRelaunchExecutable((installed() / "data.txt/x").string()); }),
            relaunch_message::kParentNotAuthoritative);
  EXPECT_TRUE(launcher.paths.empty());
}

// Verifies as the real verifier does, then puts another signed executable in the verified one's place.
class ReplacingVerifier final : public transactions::WindowsInstallPayloadVerifier {
 public:
  // `replace` runs after each verify that succeeds. The one used below renames files and can work
  // only once, so it relies on the plan verifying a single time.
  ReplacingVerifier(transactions::PayloadIdentity expected, std::function<void()> replace)
      : verifier_(std::move(expected)), replace_(std::move(replace)) {}
  transactions::PayloadIdentity verify(const platform::FileHandle& directory,
                                       std::string_view name) override {
    // A throw here skips the replacement. Otherwise the identity returned still describes the
    // verified file, while another one already lies at its path.
    transactions::PayloadIdentity observed = verifier_.verify(directory, name);
    replace_();
    return observed;
  }
  void releaseRetainedHandles() override { verifier_.releaseRetainedHandles(); }

 private:
  AuthenticodeWindowsPayloadVerifier verifier_;
  std::function<void()> replace_;
};

TEST_F(PayloadTest, StartsNothingWhenTheExecutableIsReplacedAfterVerification) {
  const transactions::PayloadIdentity expected = identityNow();
  const std::filesystem::path other = root_.path() / "other";
  const std::filesystem::path plain = root_.path() / "other-plain";
  // The payload's program is /bin/true, so this gives other content under the same publisher, and
  // a check of the publisher alone would accept it.
  std::filesystem::copy_file("/bin/false", plain);
  ASSERT_TRUE(world_.sign(plain.string(), other.string()));
  ReplacingVerifier verifier(expected, [&] {
    std::filesystem::rename(executable(), root_.path() / "moved-away");
    std::filesystem::rename(other, executable());
  });
  RecordingLauncher launcher;
  VerifiedRelaunchPlan plan(expected, verifier, launcher);
  testing::RecordingEventSink events;
  // The file now at the path fails the proof against what was verified, and this happens before an
  // event is raised or the launcher is called.
  EXPECT_EQ(ErrorMessage<WindowsRelaunchError>([&] { plan.VerifyRelaunchExecutable(installed().string()); }),
            relaunch_message::kProofMismatch);
  EXPECT_TRUE(launcher.paths.empty());
  EXPECT_TRUE(events.events.empty());
}

}  // namespace
}  // namespace hoistwarden::trust
