#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace glowmere::runner::testing {

// Files the fake helper reads and writes in its own folder.
namespace fake_helper_file {
inline constexpr std::string_view kScript = "fake_helper_script.json";
// {"argv": [...], "pid": n}, written first.
inline constexpr std::string_view kStarted = "started.json";
// [{"fd": n, "target": "..."}]: every descriptor held once connected.
inline constexpr std::string_view kDescriptors = "descriptors.json";
// {"pid": n, "uid": n, "startIdentity": "linux:..."} of the process serving the pipe.
inline constexpr std::string_view kPeer = "peer.json";
// The first frame as received.
inline constexpr std::string_view kRequest = "request.txt";
// {"processId", "startIdentity", "executableSha256"}: whether each caller field of an install
// request names the live process serving the pipe.
inline constexpr std::string_view kCallerCheck = "caller-check.json";
// "authorized", or the message of the helper's authorization that refused the request.
inline constexpr std::string_view kAuthorization = "authorization.txt";
// The command frame that followed the Ready.
inline constexpr std::string_view kCommand = "command.txt";
// What became of the request: "committed" (after the caller exited), "cancelled", "answered" or
// "resolved" (after the caller exited).
inline constexpr std::string_view kOutcome = "outcome.txt";
// Why the helper ended with code 5, when it did.
inline constexpr std::string_view kFailure = "failure.txt";
// When the script names it: the helper connects only once this file exists.
inline constexpr std::string_view kConnectGate = "connect.gate";
}  // namespace fake_helper_file

// How the fake install helper behaves.
namespace fake_install_answer {
// A real session: Ready, commit after the caller's exit.
inline constexpr std::string_view kReady = "ready";
// The authorization refuses: the helper ends with code 5 unanswered.
inline constexpr std::string_view kRefuse = "refuse";
// Reads the request and never answers.
inline constexpr std::string_view kStall = "stall";
// A Ready naming another transaction.
inline constexpr std::string_view kWrongEcho = "wrongEcho";
// A real session whose Ready expired before it was sent.
inline constexpr std::string_view kExpiredReady = "expiredReady";
}  // namespace fake_install_answer

struct FakeHelperScript {
  // Ends with this code before connecting.
  std::optional<int> exitBeforeConnect;
  // Connect timeout; 0 for the helper's own (30 s protected, 90 s same-user).
  std::int64_t connectTimeoutMs = 0;
  // Waits for fake_helper_file::kConnectGate before connecting.
  bool gateConnect = false;
  std::string installAnswer{fake_install_answer::kReady};
  // Runs the helper's stage verification and authorization on the request.
  bool authorize = false;
  // The status answered to a recovery request.
  std::string state = "completed";
  std::string resultCode = "completed";
  std::string journalSha256 = std::string(64, 'a');
  // Answers the status of another transaction.
  bool wrongStatusEcho = false;
};

void WriteFakeHelperScript(const std::filesystem::path& folder, const FakeHelperScript& script);
// The defaults when the folder holds no script.
FakeHelperScript ReadFakeHelperScript(const std::filesystem::path& folder);

// Writes `content` to `name` in `folder` whole, through a temporary name, so a reader never sees a
// part of it.
void WriteRecordFile(const std::filesystem::path& folder, std::string_view name, std::string_view content);

}  // namespace glowmere::runner::testing
