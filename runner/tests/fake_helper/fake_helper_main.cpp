// A stand-in for the install helper's pipe modes, for the plugin's tests: the same command line rules
// and exit codes, a connection to the caller's pipe, and scripted answers built on the helper's own
// request decoder, wire codec and install session. What arrived is written beside it.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "core/helper_outcome_table.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "fake_helper/fake_helper_context.h"
#include "platform/process_start_identity.h"
#include "system/pipe_nonce.h"

namespace glowmere::runner::testing {
namespace {

using hoistwarden::JsonArray;
using hoistwarden::MakeJsonInteger;
using hoistwarden::MakeJsonObject;
using hoistwarden::MakeJsonString;
using hoistwarden::platform::OwnedHandle;

namespace exit_code = hoistwarden::core::helper_exit_code;
namespace pipe_message = hoistwarden::core::named_pipe_message;

// The pause between two attempts to connect or to find the gate, as the helper polls for its pipe.
constexpr std::chrono::milliseconds kRetryPause{10};

// Each byte is looked at before the length is compared, so 42 letters followed by the byte 0xE9
// fail although they make 43 bytes. The cast matters where char is signed: 0xE9 would be negative
// there and slip under 128.
bool IsAsciiOfLength(std::string_view text, std::size_t length) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 128) return false;
  }
  return text.size() == length;
}

// Runs before the command line is checked, so a run that ends in kBadArguments still leaves its
// pid and its arguments, argv[0] included.
void RecordStart(const std::filesystem::path& folder, int argc, char** argv) {
  JsonArray arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(MakeJsonString(argv[i]));
  WriteRecordFile(folder, fake_helper_file::kStarted,
                  hoistwarden::SerializeCanonicalJson(
                      MakeJsonObject({{"argv", hoistwarden::MakeJsonArray(std::move(arguments))},
                                      {"pid", MakeJsonInteger(::getpid())}})));
}

// The connected socket, or nothing when the pipe did not accept the connection in time.
OwnedHandle Connect(const FakeHelperContext& context) {
  // A scripted timeout of zero or less selects the mode's default: 90 seconds for the same user,
  // otherwise 30.
  const std::int64_t timeout = context.script.connectTimeoutMs > 0 ? context.script.connectTimeoutMs
                                                                   : (context.sameUser ? 90000 : 30000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  // The gate and the connection share one deadline. If the gate appears after 29 of 30 seconds,
  // one second is left for connecting.
  while (context.script.gateConnect &&
         !std::filesystem::exists(context.folder / fake_helper_file::kConnectGate)) {
    if (std::chrono::steady_clock::now() >= deadline) return OwnedHandle();
    std::this_thread::sleep_for(kRetryPause);
  }
  const std::string name = PipeNameForNonce(context.nonce);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The first byte of sun_path stays zero, which on Linux puts the name in the abstract namespace,
  // with no entry in the file system. The length must stop at the name's last byte, because zeros
  // after it would count as part of an abstract name.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  for (;;) {
    // Each attempt gets a new socket, since POSIX leaves the state of a socket unspecified after a
    // failed connect.
    OwnedHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return socket;
    // These three errors can pass once the server listens, so they lead to another attempt until
    // the deadline. Anything else throws, which main turns into kModeFailed, whereas running out
    // of time returns an empty handle and ends in kPipeNotConnected.
    if (errno != ECONNREFUSED && errno != ENOENT && errno != EAGAIN) {
      throw std::runtime_error(std::string(pipe_message::kCannotConnect) + ": " + std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) return OwnedHandle();
    std::this_thread::sleep_for(kRetryPause);
  }
}

// Lists what this process holds open. Run calls it while the connected socket is open, so that
// socket is in the list too; the descriptor of the listing itself is left out, as it exists only
// for the listing.
void RecordDescriptors(const std::filesystem::path& folder) {
  JsonArray descriptors;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) throw std::runtime_error("cannot list descriptors");
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == own) continue;
    std::error_code error;
    // With the error_code overload, a link that cannot be read gives an empty target instead of an
    // exception.
    const std::string target = std::filesystem::read_symlink("/proc/self/fd/" + name, error).string();
    descriptors.push_back(
        MakeJsonObject({{"fd", MakeJsonInteger(std::stoi(name))}, {"target", MakeJsonString(target)}}));
  }
  ::closedir(listing);
  WriteRecordFile(folder, fake_helper_file::kDescriptors,
                  hoistwarden::SerializeCanonicalJson(hoistwarden::MakeJsonArray(std::move(descriptors))));
}

// Names the process that serves the pipe, as the helper does: its pid and user from the socket, then
// a pidfd and its start identity.
void IdentifyCaller(FakeHelperContext& context, int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    throw std::runtime_error(std::string(pipe_message::kServerPidUnavailable));
  // Only the same-user mode compares users; the other mode records the server's uid without a
  // check here.
  if (context.sameUser && peer.uid != ::geteuid())
    throw std::runtime_error(std::string(pipe_message::kPortableCallerValidationFailed));
  context.callerPid = peer.pid;
  // A pid can be reused after its process ends, but a pidfd keeps naming the same process. A
  // failed call is caught by the valid() check below, before the identity is read through the
  // descriptor.
  context.callerPidfd.resetTo(static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0U)));
  std::int64_t identity = 0;
  if (!context.callerPidfd.valid() ||
      hoistwarden::platform::ReadPidfdStartIdentity(context.callerPidfd.get(), identity) != 0) {
    throw std::runtime_error(std::string(hoistwarden::core::dispatched_session_message::kCallerNotRetained));
  }
  context.callerStartIdentity = hoistwarden::platform::FormatProcessStartIdentity(identity);
  WriteRecordFile(context.folder, fake_helper_file::kPeer,
                  hoistwarden::SerializeCanonicalJson(
                      MakeJsonObject({{"pid", MakeJsonInteger(peer.pid)},
                                      {"uid", MakeJsonInteger(peer.uid)},
                                      {"startIdentity", MakeJsonString(context.callerStartIdentity)}})));
}

// Command line faults return their own exit codes, while later faults throw and reach main as
// kModeFailed with a recorded text. The order of the checks shows from outside: a user who is not
// root gets kElevationRule for "--pipe" even with a malformed nonce.
int Run(int argc, char** argv) {
  FakeHelperContext context;
  // Script, policy and records are found beside the executable, whatever the working directory is.
  context.folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  RecordStart(context.folder, argc, argv);
  if (argc != 5) return exit_code::kBadArguments;
  const std::string_view mode = argv[1];
  context.sameUser = mode == "--portable-pipe";
  if ((!context.sameUser && mode != "--pipe") || std::string_view(argv[3]) != "--nonce")
    return exit_code::kBadArguments;
  if (!context.sameUser && ::geteuid() != 0) return exit_code::kElevationRule;
  context.nonce = argv[4];
  // Length and ASCII are a matter of the command line and give kBadArguments. A nonce that fails
  // only IsBase64UrlNonce below throws instead and ends in kModeFailed.
  if (!IsAsciiOfLength(context.nonce, 43)) return exit_code::kBadArguments;
  context.script = ReadFakeHelperScript(context.folder);
  if (context.script.exitBeforeConnect) return *context.script.exitBeforeConnect;
  if (!hoistwarden::core::IsBase64UrlNonce(context.nonce))
    throw std::runtime_error(std::string(pipe_message::kInvalidNonce));
  // Connect derives the name from the nonce again, so the argument is only compared, not used as
  // an address.
  if (argv[2] != PipeNameForNonce(context.nonce))
    throw std::runtime_error(std::string(pipe_message::kLocatorNotNonceDerived));
  context.policyText = ReadWholeFile(context.folder / "verna_lift_helper_policy.json");

  OwnedHandle socket = Connect(context);
  if (!socket.valid()) return exit_code::kPipeNotConnected;
  RecordDescriptors(context.folder);
  // Must come before the FrameConnection, which takes over the socket and is given the pidfd that
  // this call fills in.
  IdentifyCaller(context, socket.get());
  FrameConnection connection(std::move(socket), context.callerPidfd.get());
  const std::optional<std::string> first = connection.readFrame(FirstFrameDeadline(context));
  if (!first) throw std::runtime_error("the caller closed the pipe before its request");
  // Written before parsing, so a malformed request is still on record.
  WriteRecordFile(context.folder, fake_helper_file::kRequest, *first);
  const hoistwarden::JsonValue parsed = hoistwarden::ParseJson(*first);
  // The presence of a top-level "operation" member alone tells a recovery request from an install
  // request.
  if (hoistwarden::FindJsonMember(parsed, "operation") != nullptr) {
    ServeRecoveryRequest(context, connection, *first);
  } else {
    ServeInstallRequest(context, connection, *first);
  }
  return exit_code::kSuccess;
}

}  // namespace
}  // namespace glowmere::runner::testing

int main(int argc, char** argv) {
  // Found outside the try block because the handler needs it to write the failure record.
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  try {
    return glowmere::runner::testing::Run(argc, argv);
  } catch (const std::exception& error) {
    glowmere::runner::testing::WriteRecordFile(folder, glowmere::runner::testing::fake_helper_file::kFailure,
                                               error.what());
    return hoistwarden::core::helper_exit_code::kModeFailed;
  }
}
