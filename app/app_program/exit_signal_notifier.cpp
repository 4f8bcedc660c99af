/*
 * Carries a process signal into the event loop: the handler writes a byte to one socket, the
 * notifier watching the other calls drain, and drain emits exitRequested. The sockets are globals
 * because a signal handler receives no object pointer. The constructor opens them before
 * installing handlers, and the destructor undoes its steps in reverse.
 */
#include "app_program/exit_signal_notifier.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace glowmere {

namespace {

// [0] written by the handler, [1] read by the notifier.
int exitSockets[2] = {-1, -1};
// SIGHUP: the terminal that started the application closed.
constexpr std::array kExitSignals{SIGTERM, SIGINT, SIGHUP};

extern "C" void onExitSignal(int) {
  // The handler may interrupt code between a failed call and its errno check, so the write must
  // leave errno unchanged.
  const int saved = errno;
  const char byte = 1;
  // Nothing to do when the pair is full: a request is pending already.
  [[maybe_unused]] const ssize_t written = ::write(exitSockets[0], &byte, 1);
  errno = saved;
}

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

ExitSignalNotifier::ExitSignalNotifier(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, exitSockets) != 0) {
    fail("Creating the exit signal socket pair failed");
  }
  notifier_ = std::make_unique<QSocketNotifier>(exitSockets[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ExitSignalNotifier::drain);
  struct sigaction action {};
  action.sa_handler = onExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kExitSignals) {
    if (::sigaction(signal, &action, nullptr) != 0) fail("Installing the exit signal handler failed");
  }
}

ExitSignalNotifier::~ExitSignalNotifier() {
  // Reset first, since a handler still installed could write to a closed or reused descriptor.
  for (const int signal : kExitSignals) std::signal(signal, SIG_DFL);
  notifier_.reset();
  ::close(exitSockets[0]);
  ::close(exitSockets[1]);
  exitSockets[0] = exitSockets[1] = -1;
}

void ExitSignalNotifier::drain() {
  std::array<char, 64> bytes{};
  // The socket is non-blocking, so read returns -1 once it is empty; three queued bytes give one
  // exitRequested.
  while (::read(exitSockets[1], bytes.data(), bytes.size()) > 0) {
  }
  emit exitRequested();
}

}  // namespace glowmere
