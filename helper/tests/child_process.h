#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace hoistwarden::testing {

// pidfd_open of `pid`: a descriptor the caller owns, or -1.
inline int OpenPidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

// A forked child that runs `body` and reports the text it returns; the child's gtest assertions
// would be lost, so it reports text. The body may tell the test it is ready (`announceReady`) and wait
// for the test's signals (`awaitSignal`). The destructor kills a child the test did not finish.
class ScriptedChild {
 public:
  // What the body holds of the test.
  class Control {
   public:
    Control(int signals, int reports) : signals_(signals), reports_(reports) {}
    // Returns once the test called `signal`; false once the test let the child go.
    bool awaitSignal() const {
      char byte = 0;
      ssize_t count = 0;
      do {
        count = ::read(signals_, &byte, 1);
      } while (count < 0 && errno == EINTR);
      return count == 1;
    }
    // Waits until `descriptor` is readable; false once the test let the child go, so that a child
    // waiting for something a failed test never did still ends.
    bool awaitReadable(int descriptor) const {
      // With no events asked, the signal pipe reports only that the test closed its end.
      pollfd entries[2] = {{descriptor, POLLIN, 0}, {signals_, 0, 0}};
      for (;;) {
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0 && errno == EINTR) {
          continue;
        }
        return ready > 0 && entries[0].revents != 0;
      }
    }
    // Ends the test's `awaitReady`.
    void announceReady() const { [[maybe_unused]] const ssize_t told = ::write(reports_, &kReady, 1); }

   private:
    int signals_;
    int reports_;
  };
  using Body = std::function<std::string(const Control& control)>;

  explicit ScriptedChild(const Body& body) {
    int signals[2];
    int reports[2];
    if (::pipe2(signals, O_CLOEXEC) != 0 || ::pipe2(reports, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    child_ = ::fork();
    if (child_ < 0) {
      ADD_FAILURE() << "fork failed";
      return;
    }
    if (child_ == 0) {
      ::close(signals[1]);
      ::close(reports[0]);
      const std::string report = body(Control(signals[0], reports[1]));
      const bool written =
          ::write(reports[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
      ::_exit(written ? 0 : 1);
    }
    ::close(signals[0]);
    ::close(reports[1]);
    signals_ = signals[1];
    reports_ = reports[0];
    pidfd_ = OpenPidfd(child_);
  }
  ScriptedChild(const ScriptedChild&) = delete;
  ScriptedChild& operator=(const ScriptedChild&) = delete;
  ~ScriptedChild() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    closeIfOpen(signals_);
    closeIfOpen(reports_);
    closeIfOpen(pidfd_);
  }

  // The child's id; it stays the id of the reaped child after `finish`.
  pid_t pid() const { return child_; }

  void signal() const { EXPECT_EQ(::write(signals_, "g", 1), 1); }

  // Waits until the body announced it is ready; false when it ended without.
  bool awaitReady() {
    char byte = 0;
    ssize_t count = 0;
    do {
      count = ::read(reports_, &byte, 1);
    } while (count < 0 && errno == EINTR);
    return count == 1 && byte == kReady;
  }

  // Lets the child go: every wait for a signal returns false from now on. It exits when its body
  // returns and stays unreaped until `finish`.
  void release() { closeIfOpen(signals_); }

  // Lets the child go, waits for it to end, reaps it and returns its report (again when called again).
  // Afterwards the child's pidfd is readable.
  std::string finish() {
    if (ended_ || child_ <= 0) {
      return report_;
    }
    release();
    readReport();
    int status = 0;
    EXPECT_EQ(::waitpid(child_, &status, 0), child_);
    ended_ = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return report_;
  }

 private:
  static constexpr char kReady = '\x06';

  // Everything the child wrote, up to the end of the pipe or, when a process the child left behind
  // still holds the pipe, what is there once the child ended.
  void readReport() {
    pollfd entries[2] = {{reports_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    for (;;) {
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        ADD_FAILURE() << "poll failed";
        return;
      }
      const bool exited = entries[1].revents != 0;
      if (exited) {
        ::fcntl(reports_, F_SETFL, O_NONBLOCK);
      }
      char buffer[4096];
      ssize_t count = 0;
      while ((count = ::read(reports_, buffer, sizeof buffer)) > 0) {
        report_.append(buffer, static_cast<std::size_t>(count));
        if (!exited) {
          break;
        }
      }
      if (count == 0 || exited) {
        return;
      }
    }
  }

  static void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
      ::close(std::exchange(descriptor, -1));
    }
  }

  pid_t child_ = -1;
  bool ended_ = false;
  int signals_ = -1;
  int reports_ = -1;
  int pidfd_ = -1;
  std::string report_;
};

// Runs `body` in a forked child once `prepare` (which drops credentials or lowers limits there)
// returned true, and returns what the child reported: the text `body` returned, the message of what it
// raised, or "the child could not be prepared". The test process itself keeps its credentials and
// limits.
template <typename Prepare, typename Body>
std::string RunInChild(Prepare&& prepare, Body&& body) {
  ScriptedChild child([&](const ScriptedChild::Control&) -> std::string {
    if (!prepare()) {
      return "the child could not be prepared";
    }
    try {
      return body();
    } catch (const std::exception& error) {
      return error.what();
    }
  });
  return child.finish();
}

// Runs `body` in a child whose soft limit of open descriptors is `soft`.
template <typename Body>
std::string RunWithDescriptorLimit(rlim_t soft, Body&& body) {
  return RunInChild(
      [soft] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
          return false;
        }
        limit.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
      },
      std::forward<Body>(body));
}

// A child that does nothing but wait, once `prepare` (which may drop its credentials) returned true,
// until the test lets it go: a live process of the test's making, ready when constructed. `release`
// lets it go (it exits and stays unreaped until `finish`); `finish` also reaps it, as the destructor
// does when the test did not.
class ParkedChild : public ScriptedChild {
 public:
  template <typename Prepare>
  explicit ParkedChild(Prepare&& prepare)
      : ScriptedChild([&prepare](const Control& control) -> std::string {
          if (!prepare()) {
            return "the parked child could not be prepared";
          }
          control.announceReady();
          control.awaitSignal();
          return {};
        }) {
    EXPECT_TRUE(awaitReady()) << finish();
  }
  ParkedChild() : ParkedChild([] { return true; }) {}
  ~ParkedChild() { finish(); }
};

// Runs `program` with `arguments` and the test's environment and returns its exit status (-1 when it
// could not be run or did not end normally).
inline int RunProgram(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace hoistwarden::testing
