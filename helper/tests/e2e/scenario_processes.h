#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "process_file.h"

extern char** environ;

namespace hoistwarden::e2e {

using Clock = std::chrono::steady_clock;

// Generous: the scenarios must pass on a machine busy with other builds.
inline constexpr std::chrono::seconds kScenarioDeadline{180};

// How a process ended: its exit code, or the signal that ended it (`signal` > 0).
struct ProcessEnd {
  int exitCode = -1;
  int signal = 0;

  bool operator==(const ProcessEnd&) const = default;
  static ProcessEnd Exited(int code) { return {code, 0}; }
  static ProcessEnd Killed(int signal) { return {-1, signal}; }
};

inline std::ostream& operator<<(std::ostream& out, const ProcessEnd& end) {
  return end.signal != 0 ? out << "signal " << end.signal : out << "exit " << end.exitCode;
}

// Polls `condition` until it holds or the deadline passes; the polls are 10 ms apart.
inline bool WaitFor(const std::function<bool()>& condition, Clock::time_point deadline) {
  while (!condition()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The scenario process adopts every orphan of the programs it starts (helpers and the programs they
// start detached), so it can tell how each ended and when none is left. Reaping goes through here:
// the end of each child is kept by its process id.
class ChildReaper {
 public:
  ChildReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  ~ChildReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Reaps every child that has ended; true while a child still runs. As the child subreaper this
  // process inherits every orphan below it (a detached process's parents end after a double fork and
  // setsid), so with no child left no process it caused to start runs anywhere, one between fork and
  // exec included: the kernel's own account, not a reading of /proc that a starting process can pass.
  bool reap() {
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid == 0) {
        return true;
      }
      if (pid < 0) {
        if (errno == EINTR) {
          continue;
        }
        return errno != ECHILD;
      }
      ends_[pid] = WIFSIGNALED(status) ? ProcessEnd::Killed(WTERMSIG(status))
                                       : ProcessEnd::Exited(WEXITSTATUS(status));
    }
  }

  // How `pid` ended, waiting on its pidfd until the deadline.
  std::optional<ProcessEnd> awaitEnd(pid_t pid, int pidfd, Clock::time_point deadline) {
    for (;;) {
      reap();
      if (const auto found = ends_.find(pid); found != ends_.end()) {
        return found->second;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        return std::nullopt;
      }
      pollfd entry{pidfd, POLLIN, 0};
      ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
  }

  // The ends of the children that were not started by `Program` (the adopted orphans), in order of
  // process id.
  std::vector<ProcessEnd> adoptedEnds(const std::vector<pid_t>& started) const {
    std::vector<ProcessEnd> ends;
    for (const auto& [pid, end] : ends_) {
      if (std::find(started.begin(), started.end(), pid) == started.end()) {
        ends.push_back(end);
      }
    }
    return ends;
  }

 private:
  std::map<pid_t, ProcessEnd> ends_;
};

// A process as /proc/<pid>/stat tells it: its parent, its state and the kernel's flags of it.
struct ProcessStatus {
  // PF_FORKNOEXEC: forked and not executed a program since.
  static constexpr unsigned long kForkedNotExecuted = 0x40;

  pid_t parent = 0;
  char state = '?';
  unsigned long flags = 0;

  // Ended, and not yet reaped by its parent: it runs nothing any more.
  bool ended() const { return state == 'Z' || state == 'X'; }
  // Still the program of the process it was forked from (between fork and exec).
  bool forkedNotExecuted() const { return (flags & kForkedNotExecuted) != 0; }
};

// Nothing once the process is gone.
inline std::optional<ProcessStatus> ReadProcessStatus(pid_t pid) {
  const std::string stat = testing::ReadProcessFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold spaces and parentheses itself.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(stat.substr(close + 1));
  ProcessStatus status;
  long group = 0;
  long session = 0;
  long terminal = 0;
  long terminalGroup = 0;
  fields >> status.state >> status.parent >> group >> session >> terminal >> terminalGroup >> status.flags;
  return fields ? std::optional<ProcessStatus>(status) : std::nullopt;
}

// A live process below this one: its id, its status and the program it runs ("" when unreadable).
struct Descendant {
  pid_t pid;
  ProcessStatus status;
  std::filesystem::path program;
};

// The live descendants of this process, read from /proc: each process whose parents lead here. A
// process whose parent could not be read (it ended while /proc was read, and its children went to
// this process or a subreaper below it) counts too: better one wait more than one too few.
inline std::vector<Descendant> LiveDescendants() {
  std::map<pid_t, ProcessStatus> processes;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc"), ::closedir);
  for (const dirent* entry = folder ? ::readdir(folder.get()) : nullptr; entry != nullptr;
       entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (const std::optional<ProcessStatus> status = ReadProcessStatus(pid)) {
      processes[pid] = *status;
    }
  }
  const pid_t self = ::getpid();
  std::vector<Descendant> found;
  for (const auto& [pid, status] : processes) {
    if (pid == self || status.ended()) {
      continue;
    }
    bool below = false;
    // Bounded: a parent's id taken again by a later process could make a loop.
    pid_t parent = status.parent;
    for (std::size_t step = 0; step < processes.size() && parent > 1; ++step) {
      const auto known = processes.find(parent);
      if (parent == self || known == processes.end()) {
        below = true;
        break;
      }
      parent = known->second.parent;
    }
    if (below) {
      std::error_code error;
      found.push_back(
          {pid, status, std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error)});
    }
  }
  return found;
}

// The processes, each with its command line, for a failure message.
inline std::string DescribeProcesses(const std::vector<Descendant>& processes) {
  std::string text;
  for (const Descendant& process : processes) {
    std::string commandLine = testing::ReadProcessFile("/proc/" + std::to_string(process.pid) + "/cmdline");
    std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
    text += "\n  " + std::to_string(process.pid) + " (parent " + std::to_string(process.status.parent) +
            (process.status.forkedNotExecuted() ? ", not executed since its fork" : "") + "): " + commandLine;
  }
  return text;
}

// Who a started program runs as, and what it finds in its environment besides the scenario's own.
struct ProgramStart {
  std::vector<std::string> argv;
  std::optional<std::pair<uid_t, gid_t>> user;
  std::vector<std::pair<std::string, std::string>> environment;
  bool captureOutput = false;
  // Standard input stays open until `closeInput` (else it is /dev/null).
  bool holdInput = false;
};

// A program the scenario started: its pidfd, and its standard output read line by line.
class Program {
 public:
  Program(ChildReaper& reaper, const ProgramStart& start) : reaper_(reaper) {
    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    if ((start.captureOutput && ::pipe2(output, O_CLOEXEC) != 0) ||
        (start.holdInput && ::pipe2(input, O_CLOEXEC) != 0)) {
      return;
    }
    std::vector<std::string> arguments = start.argv;
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (output[1] >= 0) {
        ::dup2(output[1], STDOUT_FILENO);
      }
      const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ::dup2(input[0] >= 0 ? input[0] : nothing, STDIN_FILENO);
      for (const auto& [name, value] : start.environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
      if (start.user && (::setgroups(0, nullptr) != 0 ||
                         ::setresgid(start.user->second, start.user->second, start.user->second) != 0 ||
                         ::setresuid(start.user->first, start.user->first, start.user->first) != 0)) {
        ::_exit(126);
      }
      ::execve(argv[0], argv.data(), environ);
      ::_exit(127);
    }
    if (output[1] >= 0) {
      ::close(output[1]);
      output_ = output[0];
    }
    if (input[0] >= 0) {
      ::close(input[0]);
      input_ = input[1];
    }
    pidfd_ = testing::OpenPidfd(pid_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      reaper_.awaitEnd(pid_, pidfd_, Clock::now() + kScenarioDeadline);
    }
    closeInput();
    for (const int descriptor : {output_, pidfd_}) {
      if (descriptor >= 0) {
        ::close(descriptor);
      }
    }
  }

  pid_t pid() const { return pid_; }

  // Ends its standard input.
  void closeInput() {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
  }

  // The next line of its output, without the line feed; nothing once the output ended or the deadline
  // passed.
  std::optional<std::string> readLine(Clock::time_point deadline) {
    for (;;) {
      if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{output_, POLLIN, 0};
      if (output_ < 0 || left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) {
        return std::nullopt;
      }
      char buffer[4096];
      const ssize_t count = ::read(output_, buffer, sizeof buffer);
      if (count <= 0) {
        return std::nullopt;
      }
      buffered_.append(buffer, static_cast<std::size_t>(count));
    }
  }

  std::optional<ProcessEnd> awaitEnd(Clock::time_point deadline = Clock::now() + kScenarioDeadline) {
    const std::optional<ProcessEnd> end = reaper_.awaitEnd(pid_, pidfd_, deadline);
    ended_ = end.has_value();
    return end;
  }

 private:
  ChildReaper& reaper_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string buffered_;
  bool ended_ = false;
};

}  // namespace hoistwarden::e2e
