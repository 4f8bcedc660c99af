// Round trips of one frame through the helper's one-shot pipe channel (writeFrame, then readFrame of
// the echo) beside the same frame written and read back with plain write/read on a socketpair, in the
// same run, for a 64-byte and a 1 MiB payload. The peer is a separate process that echoes each frame.
// Prints the channel's time over the socketpair's (targets: within 3x for 64 bytes, 1.5x for 1 MiB).
// bench/helper_pipe_channel_compare.sh builds it without sanitizers and runs it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/owned_handle.h"
#include "recovery/pipe_session/caller_pipe.h"
#include "recovery/pipe_session/one_shot_pipe_session.h"
#include "recovery/pipe_session/windows_one_shot_pipe_channel.h"

namespace {

using hoistwarden::platform::OwnedHandle;
using namespace std::chrono_literals;

constexpr std::size_t kHeaderBytes = 4;
constexpr std::int64_t kFarDeadline = std::int64_t{1} << 60;

bool ReadExactly(int socket, char* buffer, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::read(socket, buffer, length);
    if (count <= 0) {
      return false;
    }
    buffer += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}

bool WriteExactly(int socket, const char* buffer, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::send(socket, buffer, length, MSG_NOSIGNAL);
    if (count <= 0) {
      return false;
    }
    buffer += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}

std::string Header(std::size_t length) {
  std::string header(kHeaderBytes, '\0');
  for (std::size_t index = 0; index < kHeaderBytes; ++index) {
    header[index] = static_cast<char>(length >> (8 * (kHeaderBytes - 1 - index)) & 0xFF);
  }
  return header;
}

// Echoes every frame that arrives on `socket` until the other end closes it.
void EchoFrames(int socket) {
  std::vector<char> frame;
  for (;;) {
    char header[kHeaderBytes];
    if (!ReadExactly(socket, header, kHeaderBytes)) {
      return;
    }
    std::size_t length = 0;
    for (const char byte : header) {
      length = length << 8 | static_cast<unsigned char>(byte);
    }
    frame.resize(kHeaderBytes + length);
    std::memcpy(frame.data(), header, kHeaderBytes);
    if (!ReadExactly(socket, frame.data() + kHeaderBytes, length) ||
        !WriteExactly(socket, frame.data(), frame.size())) {
      return;
    }
  }
}

// A peer process: runs `body` in a forked child and reaps it when the benchmark is done.
class EchoPeer {
 public:
  template <typename Body>
  explicit EchoPeer(Body&& body) : child_(::fork()) {
    if (child_ == 0) {
      body();
      ::_exit(0);
    }
  }
  EchoPeer(const EchoPeer&) = delete;
  EchoPeer& operator=(const EchoPeer&) = delete;
  ~EchoPeer() {
    if (child_ > 0) {
      ::waitpid(child_, nullptr, 0);
    }
  }
  bool started() const { return child_ > 0; }

 private:
  pid_t child_;
};

// A nonce of this process: its id in base64url digits, padded to 43 characters.
std::string BenchNonce() {
  static int counter = 0;
  std::string nonce = "bench" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
  nonce.resize(43, 'A');
  return nonce;
}

void ChannelRoundTrip(benchmark::State& state) {
  const std::string payload(static_cast<std::size_t>(state.range(0)), 'p');
  const std::string nonce = BenchNonce();
  const std::string name = hoistwarden::recovery::DerivePipeNameFromNonce(nonce);
  // The peer listens, as the runner's plugin does: it is the caller the channel races against.
  const EchoPeer peer([&] {
    const OwnedHandle listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener.get(), 1) != 0) {
      return;
    }
    const OwnedHandle connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    EchoFrames(connection.get());
  });
  const int connected = hoistwarden::recovery::RunProtectedPipeSession(
      name, nonce, 10000ms,
      [&](int pipe, std::int64_t, int caller) {
        hoistwarden::recovery::WindowsOneShotPipeChannel channel(pipe, caller, kFarDeadline,
                                                                 hoistwarden::platform::SystemClock());
        for (auto _ : state) {
          channel.writeFrame(payload);
          benchmark::DoNotOptimize(channel.readFrame());
        }
      },
      hoistwarden::platform::SystemClock());
  if (connected != hoistwarden::recovery::kPipeSessionCompleted) {
    state.SkipWithError("the peer's pipe did not connect");
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}

void SocketpairRoundTrip(benchmark::State& state) {
  const std::string frame = Header(static_cast<std::size_t>(state.range(0))) +
                            std::string(static_cast<std::size_t>(state.range(0)), 'p');
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  OwnedHandle ours(ends[0]);
  {
    const OwnedHandle theirs(ends[1]);
    const EchoPeer peer([&] {
      ours.reset();
      EchoFrames(theirs.get());
    });
    std::vector<char> echo(frame.size());
    for (auto _ : state) {
      if (!WriteExactly(ours.get(), frame.data(), frame.size()) ||
          !ReadExactly(ours.get(), echo.data(), kHeaderBytes) ||
          !ReadExactly(ours.get(), echo.data() + kHeaderBytes, frame.size() - kHeaderBytes)) {
        state.SkipWithError("the echo failed");
        break;
      }
    }
    ours.reset();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}

// Keeps the real time per iteration of each run (the median when repeated) beside the console output.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
  }

  void printRatios() const {
    for (const auto& [size, target] : {std::pair{64, 3.0}, std::pair{1048576, 1.5}}) {
      const auto channel = times_.find("ChannelRoundTrip/" + std::to_string(size));
      const auto socketpair = times_.find("SocketpairRoundTrip/" + std::to_string(size));
      if (channel == times_.end() || socketpair == times_.end()) {
        continue;
      }
      std::printf("%7d-byte frame: channel / socketpair = %.2fx (target <= %.1fx)\n", size,
                  channel->second / socketpair->second, target);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(ChannelRoundTrip)->Arg(64)->Arg(1048576)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SocketpairRoundTrip)->Arg(64)->Arg(1048576)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  // A peer that is gone must fail a write, not end the benchmark.
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
