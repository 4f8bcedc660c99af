/*
 * Runs whole plugin calls in this process against a fake helper, and checks both the answers and
 * the records the helper leaves behind. A test that needs special behaviour sets a
 * FakeHelperScript before the call, then awaits the answer and reads the records through the site.
 * Tests that change the stage build a new PluginSetting for each row, while others reuse the
 * fixture's one and only replace the script. Records are mostly awaited, because the helper is a
 * process of its own and may write them after the plugin has answered.
 */
#include "update_plugin/verna_lift_runner_plugin.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "channel/verna_lift_error_code.h"
#include "core/helper_outcome_table.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/native_install_authorization_error.h"
#include "core/native_install_wire_codec.h"
#include "platform/owned_handle.h"
#include "support/channel_value_printer.h"
#include "support/condition_wait.h"
#include "support/fake_helper_site.h"
#include "support/install_scene.h"
#include "support/plugin_call.h"
#include "support/scratch_folder.h"
#include "support/status_mapping_rows.h"
#include "update_plugin/install_target.h"
#include "update_plugin/runner_sha256.h"

namespace glowmere::runner {
namespace {

namespace file = testing::fake_helper_file;
namespace exit_code = hoistwarden::core::helper_exit_code;
using hoistwarden::platform::OwnedHandle;
using testing::AwaitAnswer;
using testing::ErrorOf;
using testing::FakeHelperScript;
using testing::InstallScene;

constexpr const char* kPluginTransactionId = "5f0e6c8a-2b4d-4e1f-9a3c-7d8e9f0a1b2c";

// The value must hold a map, since the result of asMap is dereferenced directly. Casting const
// away is allowed because the caller passes a value that is not const itself.
ChannelValue::Map& MapOf(ChannelValue& value) {
  return const_cast<ChannelValue::Map&>(*value.asMap());
}

// Replaces the value of a key that is already there. An unknown key changes nothing, so a misspelt
// one would leave a test running with the unaltered arguments.
void Set(ChannelValue& arguments, const std::string& key, ChannelValue value) {
  for (auto& [name, entry] : MapOf(arguments)) {
    if (name == key) entry = std::move(value);
  }
}

// An installed application, its stage and a fake helper, served by the plugin in this process. The
// tests run as root take the protected road (the helper started directly, not through pkexec); others
// own the install and take the same-user road.
struct PluginSetting {
  // The order of these members matters: scene and site are built from the scratch path, and the
  // plugin from both. Destruction runs the other way, so the plugin goes first and the folder
  // last.
  testing::ScratchFolder scratch;
  InstallScene scene{scratch.path()};
  testing::FakeHelperSite site{scratch.path() / "helper"};
  testing::InProcessPlugin plugin{scene, site};

  // Returns once the call is answered, which may be before the helper itself has ended.
  MethodResult install(const ChannelValue& arguments) {
    std::future<MethodResult> answer = plugin.call("installUpdate", arguments);
    return AwaitAnswer(answer);
  }
  MethodResult query(const std::string& transactionId = kPluginTransactionId) {
    std::future<MethodResult> answer = plugin.query(ChannelValue::Map{{"transactionId", transactionId}});
    return AwaitAnswer(answer);
  }
  hoistwarden::JsonValue record(std::string_view name) const {
    return hoistwarden::ParseJson(site.awaitRecord(name));
  }
};

class VernaLiftRunnerPluginTest : public ::testing::Test {
 protected:
  // Must stay ahead of the references below, which are bound to its members in order of
  // declaration.
  PluginSetting setting_;
  InstallScene& scene_ = setting_.scene;
  testing::FakeHelperSite& site_ = setting_.site;
  testing::InProcessPlugin& plugin_ = setting_.plugin;
};

TEST_F(VernaLiftRunnerPluginTest, TheVersionIsAnsweredAtOnceAndOtherMethodsAreNotImplemented) {
  std::future<MethodResult> info = plugin_.call("getCurrentVersionInfo", {});
  std::future<MethodResult> build = plugin_.call("getCurrentVersion", {});
  std::future<MethodResult> other = plugin_.call("checkForUpdates", {});
  // A wait of zero seconds only looks at the state, so "ready" means that the answer was there
  // without any waiting.
  ASSERT_EQ(info.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(std::get<ChannelValue>(info.get()),
            (ChannelValue::Map{{"version", "1.3.0"}, {"buildNumber", "11"}}));
  // Both version calls give the build number as text, not as an integer.
  EXPECT_EQ(std::get<ChannelValue>(build.get()), ChannelValue("11"));
  EXPECT_TRUE(std::holds_alternative<NotImplemented>(other.get()));
}

// Each row spoils one thing, either the stage on disk or the arguments handed over, and expects a
// rejection for that very reason before a helper is started.
TEST(VernaLiftRunnerPlugin, AStageThatDoesNotMatchTheHandOffStartsNoHelper) {
  using Stage = std::function<void(PluginSetting&)>;
  using HandOff = std::function<void(ChannelValue&)>;
  // `stage` runs before the arguments are taken from the scene and `handOff` after; an empty
  // function leaves its side as it was. `because` is a part of the expected message, which tells
  // apart rows that share one error code.
  struct Row {
    const char* name;
    Stage stage;
    HandOff handOff;
    const char* because;
  };
  // Replaces the first occurrence of `from`, which must exist, as std::string::replace throws for
  // a position past the end. Turning "{" into "{ " keeps the JSON valid but no longer canonical,
  // while turning it into "" breaks the JSON.
  const auto manifestWith = [](const std::string& from, const std::string& to) -> Stage {
    return [from, to](PluginSetting& s) {
      std::string text = s.scene.manifestText();
      s.scene.replaceManifest(text.replace(text.find(from), from.size(), to));
    };
  };
  // The file keeps its content and its name still leads to it, so the link is the only ground for
  // refusing it.
  const auto behindLink = [](const char* name) -> Stage {
    return [name](PluginSetting& s) {
      const std::filesystem::path elsewhere = s.scratch.path() / name;
      std::filesystem::rename(s.scene.stageFile(name), elsewhere);
      std::filesystem::create_symlink(elsewhere, s.scene.stageFile(name));
    };
  };
  const auto handOffWith = [](const char* key, ChannelValue value) -> HandOff {
    return [key, value](ChannelValue& arguments) { Set(arguments, key, value); };
  };
  const Row rows[] = {
      {"manifest not canonical", manifestWith("{", "{ "), nullptr, "not canonical"},
      {"manifest not JSON", manifestWith("{", ""), nullptr, "manifest cannot be read"},
      {"manifest missing",
       [](PluginSetting& s) {
         std::filesystem::remove(s.scene.stageFile(".verna_lift_release_manifest.json"));
         s.scene.seal();
       },
       nullptr, "manifest cannot be opened"},
      {"manifest through a link", behindLink(".verna_lift_release_manifest.json"), nullptr,
       "manifest cannot be opened"},
      {"artifact of length 0", manifestWith("\"length\":1048576", "\"length\":0"), nullptr,
       "artifact is empty"},
      {"marker digest", nullptr, handOffWith("stageProvenanceSha256", std::string(64, 'f')),
       "provenance marker is not the one"},
      {"marker through a link", behindLink(".verna_lift_stage_provenance.json"), nullptr,
       "marker cannot be opened"},
      {"package id", nullptr, handOffWith("expectedPackageId", "com.glowmere.other"), "package id"},
      {"version", nullptr, handOffWith("updateVersion", "1.4.1"), "version"},
      {"build number", nullptr, handOffWith("updateBuildNumber", "7"), "build number"},
      {"artifact digest", nullptr, handOffWith("expectedArtifactSha256", std::string(64, 'f')),
       "artifact digest"},
      {"stage folder through a link",
       [](PluginSetting& s) {
         // The path handed over still leads to the same files after the move, so only the link in
         // its place can cause the rejection.
         const std::filesystem::path moved = s.scratch.path() / "stages" / "moved";
         std::filesystem::rename(s.scene.stagePath(), moved);
         std::filesystem::create_directory_symlink(moved, s.scene.stagePath());
       },
       nullptr, "cannot be opened as a directory"},
      {"stage folder without the stage name", nullptr, handOffWith("stagingPath", "/tmp/stages"),
       "is not named"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, because the changes to the stage are not undone.
    PluginSetting setting;
    if (row.stage) row.stage(setting);
    ChannelValue arguments = setting.scene.arguments();
    if (row.handOff) row.handOff(arguments);
    const PlatformError error = ErrorOf(setting.install(arguments));
    EXPECT_EQ(error.code, verna_lift_error_code::kStageRejected);
    EXPECT_NE(error.message.find(row.because), std::string::npos) << error.message;
    // Looked up once rather than awaited, since this record is not expected to appear.
    EXPECT_FALSE(setting.site.record(file::kStarted).has_value());
  }
}

// The first helper ends before it connects, the second after it has received the request. In
// HelperLink both cases lead to raiseEnded, which waits for the process and puts its exit code
// into the details.
TEST_F(VernaLiftRunnerPluginTest, AHelperThatEndsFirstIsReportedWithItsExitCode) {
  struct Row {
    const char* name;
    FakeHelperScript script;
    int exitCode;
  };
  FakeHelperScript notElevated;
  notElevated.exitBeforeConnect = exit_code::kElevationRule;
  FakeHelperScript refusing;
  refusing.installAnswer = testing::fake_install_answer::kRefuse;
  // An exit status has 8 bits here: the helper's 740 arrives as 740 & 0xFF.
  const Row rows[] = {{"elevation refused before connecting", notElevated, exit_code::kElevationRule & 0xFF},
                      {"request refused unanswered", refusing, exit_code::kModeFailed}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    site_.setScript(row.script);
    const PlatformError error = ErrorOf(setting_.install(scene_.arguments()));
    EXPECT_EQ(error.code, verna_lift_error_code::kHelperExited);
    // For the first row this is 740 - 2 * 256 = 228.
    EXPECT_EQ(error.details, (ChannelValue::Map{{"exitCode", row.exitCode}}));
    // No commit was made, so the application must not be asked to exit.
    EXPECT_EQ(plugin_.exitRequests(), 0);
  }
  // Comes from the second row, the last to run; its helper's exit has been reported by now, so the
  // record need not be awaited.
  EXPECT_EQ(site_.record(file::kFailure), hoistwarden::core::authorization_message::kPolicyDenied);
}

// Either answer takes the same branch of RunInstallConversation: a cancelReservation is sent
// first, and only then is the failure raised.
TEST(VernaLiftRunnerPlugin, AReadyNotForThisInstallIsCancelledAndRejected) {
  for (const std::string_view answer :
       {testing::fake_install_answer::kWrongEcho, testing::fake_install_answer::kExpiredReady}) {
    SCOPED_TRACE(answer);
    PluginSetting setting;
    FakeHelperScript script;
    script.installAnswer = answer;
    setting.site.setScript(script);
    EXPECT_EQ(ErrorOf(setting.install(setting.scene.arguments())).code,
              verna_lift_error_code::kHelperRejected);
    // Awaited, because the plugin does not wait for the helper to act on the cancellation before
    // it answers.
    EXPECT_EQ(setting.site.awaitRecord(file::kOutcome), "cancelled");
    EXPECT_EQ(setting.plugin.exitRequests(), 0);
    if (answer == testing::fake_install_answer::kWrongEcho) {
      // Bound to the Ready it cancels.
      const hoistwarden::core::NativeInstallCommandV1 command =
          hoistwarden::core::DecodeNativeInstallCommandV1(setting.site.awaitRecord(file::kCommand));
      EXPECT_EQ(command.operation, "cancelReservation");
      // CommandFor copies the transaction from the Ready and not from the request, so the command
      // must carry the helper's differing one.
      EXPECT_NE(command.transactionId, kPluginTransactionId);
    }
  }
}

TEST_F(VernaLiftRunnerPluginTest, AStalledHelperIsAwaitedUntilItEnds) {
  FakeHelperScript script;
  script.installAnswer = testing::fake_install_answer::kStall;
  site_.setScript(script);
  std::future<MethodResult> answer = plugin_.call("installUpdate", scene_.arguments());
  // Once the request is recorded, the plugin has nothing left to do but wait for the Ready, so the
  // check that follows does not merely catch a call that is still starting.
  site_.awaitRecord(file::kRequest);
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_EQ(::kill(site_.awaitHelperPid(), SIGKILL), 0);
  const PlatformError error = ErrorOf(AwaitAnswer(answer));
  EXPECT_EQ(error.code, verna_lift_error_code::kHelperExited);
  // A helper ended by a signal has no exit code, so the details hold "signal" instead of
  // "exitCode".
  EXPECT_EQ(error.details, (ChannelValue::Map{{"signal", SIGKILL}}));
}

// The stranger is this test process, which runs under the user ID expected of the helper on either
// road. The user alone therefore cannot tell the two apart; the process has to.
TEST_F(VernaLiftRunnerPluginTest, AStrangerOnThePipeIsClosedAndTheHelperStillServed) {
  FakeHelperScript script;
  // Holds the helper back from connecting, so that the stranger is certain to come first.
  script.gateConnect = true;
  site_.setScript(script);
  std::future<MethodResult> answer =
      plugin_.query(ChannelValue::Map{{"transactionId", kPluginTransactionId}});
  const hoistwarden::JsonValue started = setting_.record(file::kStarted);
  // The pipe name follows the program and the pipe option, hence index 2. It would be 3 behind an
  // elevation program, which neither road of these tests uses.
  const std::string pipe =
      hoistwarden::AsJsonString(hoistwarden::AsJsonArray(hoistwarden::RequireJsonMember(started, "argv"))[2]);

  OwnedHandle stranger(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // This is an abstract socket address: the first byte of sun_path stays zero and the name starts
  // at the second. The length passed to connect ends with the name, because further zero bytes
  // would count as part of it. A name of 20 characters gives 2 + 1 + 20 = 23.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, pipe.data(), pipe.size());
  ASSERT_EQ(::connect(stranger.get(), reinterpret_cast<const sockaddr*>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + pipe.size())),
            0);
  // The stranger speaks first, if the plugin has not closed it already.
  const char frame[] = {0, 0, 0, 2, '{', '}'};
  // Without MSG_NOSIGNAL, writing to a connection the plugin has already closed would raise
  // SIGPIPE and end the test process instead of returning EPIPE.
  const ssize_t sent = ::send(stranger.get(), frame, sizeof frame, MSG_NOSIGNAL);
  EXPECT_TRUE(sent == static_cast<ssize_t>(sizeof frame) || errno == EPIPE || errno == ECONNRESET) << sent;
  // Closed unheard: the stranger reads the end of the stream, nothing else.
  pollfd entry{stranger.get(), POLLIN, 0};
  // Bounds the wait, so a plugin that kept the stranger connected would fail the test here rather
  // than block it in recv.
  ASSERT_EQ(::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(testing::kPatience).count())), 1);
  char byte = 0;
  const ssize_t received = ::recv(stranger.get(), &byte, 1, 0);
  // A close with the stranger's frame still unread resets the connection.
  EXPECT_TRUE(received == 0 || (received < 0 && errno == ECONNRESET)) << received;

  // Opened only after the stranger has been turned away, which shows that the server goes on
  // accepting until the right process arrives.
  site_.openConnectGate();
  const MethodResult result = AwaitAnswer(answer);
  ASSERT_TRUE(std::holds_alternative<ChannelValue>(result)) << ErrorOf(result).message;
  EXPECT_EQ(*std::get<ChannelValue>(result).find("transactionId"), ChannelValue(kPluginTransactionId));
  EXPECT_EQ(site_.awaitRecord(file::kOutcome), "answered");
}

TEST_F(VernaLiftRunnerPluginTest, TheHelperHoldsNothingButItsStandardStreamsAndThePipe) {
  // A completed query is enough to make the helper run and record its descriptors.
  ASSERT_TRUE(std::holds_alternative<ChannelValue>(setting_.query()));
  const hoistwarden::JsonValue descriptors = setting_.record(file::kDescriptors);
  std::vector<std::int64_t> numbers;
  for (const hoistwarden::JsonValue& descriptor : hoistwarden::AsJsonArray(descriptors)) {
    const std::int64_t fd = hoistwarden::AsJsonInteger(hoistwarden::RequireJsonMember(descriptor, "fd"));
    const std::string target =
        hoistwarden::AsJsonString(hoistwarden::RequireJsonMember(descriptor, "target"));
    SCOPED_TRACE(target);
    numbers.push_back(fd);
    if (fd <= 2) {
      EXPECT_EQ(target, "/dev/null");
    } else {
      EXPECT_TRUE(target.starts_with("socket:"));
    }
  }
  // Comparing the whole list catches a descriptor inherited by accident, which would add a number,
  // as well as a missing one.
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST_F(VernaLiftRunnerPluginTest, EveryStatusTheHelperMayGiveReachesTheApplicationMapped) {
  for (const testing::StatusMappingRow& row : testing::StatusMappingRows()) {
    SCOPED_TRACE(row.name());
    FakeHelperScript script;
    script.state = row.state;
    script.resultCode = row.result;
    script.journalSha256 = row.journalSha256;
    site_.setScript(script);
    // Rebuilds the frame the fake helper is scripted to send. It has to match byte for byte, since
    // the reply carries the digest of the received frame.
    const std::string frame = hoistwarden::core::EncodeNativeInstallTransactionStatusV1(
        {1, kPluginTransactionId, row.state, row.result, row.journalSha256});
    const ChannelValue expected = ChannelValue::Map{
        {"transactionId", kPluginTransactionId},
        {"state", row.appState},
        {"resultCode", row.appResult},
        {"detail", row.state + "/" + row.result},
        {"responseDigestSha256", RunnerSha256Hex(frame)},
    };
    const MethodResult result = setting_.query();
    ASSERT_TRUE(std::holds_alternative<ChannelValue>(result)) << ErrorOf(result).message;
    EXPECT_EQ(std::get<ChannelValue>(result), expected);
  }
}

// The status itself is well formed and only its transaction differs, which RunStatusConversation
// checks after decoding. The code is therefore the one for a bad status, not the helperRejected of
// an install.
TEST_F(VernaLiftRunnerPluginTest, AStatusOfAnotherTransactionIsRefused) {
  FakeHelperScript script;
  script.wrongStatusEcho = true;
  site_.setScript(script);
  EXPECT_EQ(ErrorOf(setting_.query()).code, verna_lift_error_code::kInvalidHelperStatus);
}

}  // namespace
}  // namespace glowmere::runner
