// verna-lift-fake-app: the application of the end-to-end scenarios. The harness signs it and installs it
// as the target's executable, and runs it as a throwaway user. It asks for an install or a transaction's
// status the way the application's updater plugin does, on the plugin's own code:
//   verna-lift-fake-app install <app.json>               hands the staged update over, then exits
//   verna-lift-fake-app query <app.json> <txid>          next start: "queryTransaction"
//   verna-lift-fake-app resolve <app.json> <txid>        next start: "resolvePendingInstallAfterExit"
//   verna-lift-fake-app                                  started by the helper (VERNA_LIFT_RESTARTED set)
// app.json: {"installRoot", "executableRelativePath", "helperPath", "version", "buildNumber", "signer",
//            "handOff": the nine values of "installUpdate"}
// Like the application, it keeps a note of a transaction that a next start heard left for an
// administrator ("$HOME/verna-lift-fake-app.left-for-administrator"): while it is there, an install whose
// helper ends before its ready frame fails with the application's line for that refusal. An install the
// helper answered, or the status of a transaction that completed or rolled back, removes it.
// A same-user install starts the helper itself ("--portable-pipe"); a protected one prints
// "nonce <nonce>" and waits for the helper that the harness starts as root on it, as an elevation prompt
// would. A staged vendor installer ("innoInstaller" artifact) is asked for as the installer hand-off. Then it
// prints "handedOver" (and exits once its standard input ends) or "status <state>/<result>" and exits with 0,
// or prints "failed <message>" and exits with 1. Started by the helper, it appends "restarted
// <VERNA_LIFT_RESTARTED> <pid>" to
// "$HOME/verna-lift-fake-app.starts", so a scenario counts the relaunches.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "channel/platform_failure.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/native_install_wire_records.h"
#include "platform/owned_handle.h"
#include "support/channel_value_json.h"
#include "system/current_process_identity.h"
#include "system/frame_connection.h"
#include "system/pipe_nonce.h"
#include "update_plugin/helper_conversations.h"
#include "update_plugin/helper_link.h"
#include "update_plugin/helper_policy_binding.h"
#include "update_plugin/helper_wire_messages.h"
#include "update_plugin/install_request_builder.h"
#include "update_plugin/install_target.h"
#include "update_plugin/install_update_arguments.h"
#include "update_plugin/native_install_request_text.h"
#include "update_plugin/persistent_recovery_request.h"
#include "update_plugin/staged_release.h"
#include "update_plugin/transaction_status_reply.h"

namespace hoistwarden::e2e {
namespace {

namespace runner = glowmere::runner;
using platform::OwnedHandle;

struct AppConfig {
  std::string installRoot;
  std::string executableRelativePath;
  std::string helperPath;
  std::string version;
  std::string buildNumber;
  std::string signer;
  JsonValue handOff;
};

AppConfig ReadConfig(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const JsonValue config = ParseJson(std::string(std::istreambuf_iterator<char>(in), {}));
  const auto text = [&](const char* key) { return AsJsonString(RequireJsonMember(config, key)); };
  return {text("installRoot"),
          text("executableRelativePath"),
          text("helperPath"),
          text("version"),
          text("buildNumber"),
          text("signer"),
          RequireJsonMember(config, "handOff")};
}

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// The pipe of a protected run: the plugin's listening end on the nonce's name, serving only a root
// peer, which it then watches through a pidfd.
class ProtectedHelperPipe {
 public:
  explicit ProtectedHelperPipe(const std::string& nonce) {
    const std::string name = runner::PipeNameForNonce(nonce);
    listener_ = OwnedHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (!listener_.valid() ||
        ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.get(), 8) != 0) {
      throw std::runtime_error("the pipe cannot listen");
    }
  }

  runner::FrameConnection& accept() {
    const auto deadline = std::chrono::steady_clock::now() + runner::kProtectedConnectTimeout;
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        throw std::runtime_error("the helper did not connect");
      }
      pollfd entry{listener_.get(), POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(left)) <= 0) {
        continue;
      }
      OwnedHandle connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      ucred peer{};
      socklen_t size = sizeof peer;
      if (!connection.valid() || ::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
          peer.uid != 0) {
        continue;
      }
      peer_ = OwnedHandle(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0U)));
      if (peer_.valid()) {
        connection_.emplace(std::move(connection), peer_.get());
        return *connection_;
      }
    }
  }

 private:
  OwnedHandle listener_;
  OwnedHandle peer_;
  std::optional<runner::FrameConnection> connection_;
};

std::string Receive(runner::FrameConnection& connection) {
  std::optional<std::string> frame = connection.readFrame();
  if (!frame) {
    throw std::runtime_error("the helper ended before it answered");
  }
  return *frame;
}

void Send(runner::FrameConnection& connection, std::string_view payload) {
  if (!connection.writeFrame(payload)) {
    throw std::runtime_error("the helper closed the pipe");
  }
}

// The helper ended before it sent its ready frame.
struct EndedBeforeReady {};

std::string AdministratorNotePath() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string() : std::string(home) + "/verna-lift-fake-app.left-for-administrator";
}

// The transaction the note names; "" when there is none.
std::string ReadAdministratorNote() {
  std::ifstream in(AdministratorNotePath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAdministratorNote(const std::string& transactionId) {
  std::ofstream(AdministratorNotePath(), std::ios::binary | std::ios::trunc) << transactionId;
}

void RemoveAdministratorNote() {
  ::unlink(AdministratorNotePath().c_str());
}

// The plugin's install conversation on a pipe it did not start the helper for: the request, Ready,
// "commitAfterExit" bound to it and the same Ready again.
void RunProtectedInstall(runner::FrameConnection& connection, const std::string& requestText) {
  Send(connection, requestText);
  const std::optional<std::string> answered = connection.readFrame();
  if (!answered) {
    throw EndedBeforeReady{};
  }
  const std::string readyFrame = *answered;
  const core::NativeInstallReadyV1 ready = runner::DecodeNativeInstallReadyV1(readyFrame);
  Send(connection,
       runner::EncodeNativeInstallCommandV1(
           {std::string(core::wire_operation::kCommitAfterExit), core::kNativeInstallProtocolVersion,
            ready.transactionId, ready.readyToken, ready.journalSha256, ready.helperEndpointIdentitySha256}));
  if (Receive(connection) != readyFrame) {
    throw std::runtime_error("the helper acknowledged another reservation");
  }
}

int Install(const AppConfig& config) {
  const runner::InstallUpdateArguments handOff =
      runner::ReadInstallUpdateArguments(glowmere::runner::testing::FromJson(config.handOff));
  const runner::StagedRelease stage = runner::ReadStagedRelease(handOff);
  const runner::InstallMode mode = runner::ChooseInstallMode(config.installRoot, ::geteuid());
  const runner::HelperPolicyBinding policy = runner::ReadHelperPolicyBinding(config.helperPath);
  const std::string nonce = runner::GeneratePipeNonce();
  core::NativeInstallRequestV1 request = runner::BuildInstallRequest({
      .arguments = handOff,
      .stage = stage,
      .policy = policy,
      .mode = mode,
      .installRoot = config.installRoot,
      .executableRelativePath = config.executableRelativePath,
      .identityProofSha256 = runner::ReadInstallIdentityProof(config.installRoot, stage.folder.get(), mode),
      .runningVersion = config.version,
      .runningBuildNumber = runner::ParseBuildNumberText(config.buildNumber).value_or(0),
      .caller = runner::ReadCurrentProcessIdentity(),
      .callerSignerIdentity =
          mode == runner::InstallMode::kProtected ? policy.applicationSignerValue : config.signer,
      .pipeNonce = nonce,
  });
  // A vendor installer release is asked for as the plugin of the installer's platform asks: as the
  // verified hand-off to that installer.
  if (stage.descriptor.artifact.kind == "innoInstaller") {
    request.strategy = "verifiedInstallerHandoff";
    request.provider = "windowsInno";
  }
  const std::string requestText = runner::CheckedNativeInstallRequestText(request);
  if (mode == runner::InstallMode::kProtected) {
    ProtectedHelperPipe pipe(nonce);
    Say("nonce " + nonce);
    try {
      RunProtectedInstall(pipe.accept(), requestText);
    } catch (const EndedBeforeReady&) {
      const std::string noted = ReadAdministratorNote();
      throw std::runtime_error(noted.empty()
                                   ? "the helper ended before it answered"
                                   : "The install helper refused the install because an earlier "
                                     "install (" +
                                         noted +
                                         ") was left for an administrator to settle; see the system log "
                                         "(VernaLift.InstallHelper.ProtocolV1).");
    }
  } else {
    runner::HelperLink helper(mode, config.helperPath, nonce, ::geteuid());
    helper.connect();
    runner::RunInstallConversation(helper, handOff.transactionId, requestText);
  }
  RemoveAdministratorNote();
  Say("handedOver");
  // The harness may act while the helper waits for this process to exit: it holds standard input open
  // until then.
  std::cin.ignore(std::numeric_limits<std::streamsize>::max());
  return 0;
}

int AskForStatus(const AppConfig& config, std::string_view operation, const std::string& transactionId) {
  const runner::InstallMode mode = runner::ChooseInstallMode(config.installRoot, ::geteuid());
  const runner::HelperPolicyBinding policy = runner::ReadHelperPolicyBinding(config.helperPath);
  const std::string nonce = runner::GeneratePipeNonce();
  const runner::PersistentRecoveryRequest request{operation, policy.policyId, policy.applicationPackageId,
                                                  transactionId, nonce};
  if (mode == runner::InstallMode::kProtected) {
    ProtectedHelperPipe pipe(nonce);
    Say("nonce " + nonce);
    runner::FrameConnection& connection = pipe.accept();
    Send(connection, runner::EncodePersistentRecoveryRequest(request));
    const core::NativeInstallTransactionStatusV1 status =
        runner::DecodeNativeInstallTransactionStatusV1(Receive(connection));
    // As the application hears it through the plugin.
    const runner::AppTransactionStatus heard = runner::MapHelperTransactionStatus(status);
    if (heard.state == runner::app_transaction_state::kManualActionRequired &&
        heard.resultCode == runner::app_transaction_result::kRejected) {
      WriteAdministratorNote(transactionId);
    } else if (heard.state == runner::app_transaction_state::kRolledBack ||
               heard.state == runner::app_transaction_state::kCompleted) {
      RemoveAdministratorNote();
    }
    Say("status " + status.state + "/" + status.resultCode);
    return 0;
  }
  runner::HelperLink helper(mode, config.helperPath, nonce, ::geteuid());
  helper.connect();
  const glowmere::runner::ChannelValue reply = runner::RunStatusConversation(helper, request);
  const glowmere::runner::ChannelValue* detail = reply.find("detail");
  Say("status " + (detail != nullptr && detail->asString() != nullptr ? *detail->asString() : ""));
  return 0;
}

int CountRestart() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return 1;
  }
  const std::string line = std::string("restarted ") + std::getenv("VERNA_LIFT_RESTARTED") + " " +
                           std::to_string(::getpid()) + "\n";
  const int starts = ::open((std::string(home) + "/verna-lift-fake-app.starts").c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (starts < 0) {
    return 1;
  }
  const bool written = ::write(starts, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return ::close(starts) == 0 && written ? 0 : 1;
}

int Run(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc == 1 && std::getenv("VERNA_LIFT_RESTARTED") != nullptr) {
    return CountRestart();
  }
  if (argc == 3 && mode == "install") {
    return Install(ReadConfig(argv[2]));
  }
  if (argc == 4 && mode == "query") {
    return AskForStatus(ReadConfig(argv[2]), runner::recovery_operation::kQueryTransaction, argv[3]);
  }
  if (argc == 4 && mode == "resolve") {
    return AskForStatus(ReadConfig(argv[2]), runner::recovery_operation::kResolvePendingInstallAfterExit,
                        argv[3]);
  }
  Say("failed usage: verna-lift-fake-app install <app.json> | query|resolve <app.json> <txid>");
  return 2;
}

}  // namespace
}  // namespace hoistwarden::e2e

int main(int argc, char** argv) {
  try {
    return hoistwarden::e2e::Run(argc, argv);
  } catch (const std::exception& error) {
    std::cout << "failed " << error.what() << std::endl;
    return 1;
  }
}
