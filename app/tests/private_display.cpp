#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace glowmere::testing {

namespace {

// A server starts in about a second, several times that on a machine busy with builds.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Reads the display number the server writes once it takes connections; empty when it does not.
std::string readDisplayNumber(int from) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  std::string number;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{from, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return {};
    char c = 0;
    const ssize_t got = ::read(from, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    if (c == '\n') return number;
    number.push_back(c);
  }
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    std::perror("private display: pipe");
    return;
  }
  // No other thread runs yet, so the child may run code before it executes the server.
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (pipe[1] == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(pipe[1], 3);
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe[1]);
  if (child < 0) {
    std::perror("private display: fork");
    ::close(pipe[0]);
    return;
  }
  server_ = child;
  const std::string number = readDisplayNumber(pipe[0]);
  ::close(pipe[0]);
  if (number.empty()) {
    std::fprintf(stderr, "private display: Xvfb did not start; the tests use DISPLAY as it is\n");
    stop();
    return;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  stop();
}

void PrivateDisplay::stop() {
  if (server_ < 0) return;
  ::kill(server_, SIGTERM);
  while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
  }
  server_ = -1;
}

}  // namespace glowmere::testing
