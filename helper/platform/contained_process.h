#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hoistwarden::platform {

// A program run to its end with every process it starts kept together, so that none outlives the run.
// Two containers:
// - a cgroup v2 leaf named `name` below `cgroupRoot`: every descendant stays in it, whatever it does
//   (setsid, double fork); at the end "cgroup.kill", a wait until "cgroup.events" reports it empty, and
//   rmdir. The leaf also outlives a helper that dies, so KillContainerLeftovers can end what is left.
// - without a cgroup root, a process group: the program leads its own group and this process becomes a
//   child subreaper, so descendants whose parents end are adopted by it; at the end the group is killed
//   and every adopted child is killed and reaped, round after round until none is left. A descendant
//   that left the group (setsid) is reached only while it is adopted here: once this process is gone,
//   only the cgroup leaf contains it.
// The program dies with this process in both (PR_SET_PDEATHSIG, SIGKILL).
struct ContainedProgram {
  int executable = -1;                 // the verified program file, opened read-only
  std::vector<std::string> arguments;  // argv, the program's path first
  int workingDirectory = -1;           // an open directory
  std::string cgroupRoot;              // empty: a process group
  std::string name;                    // the cgroup leaf's name
};

// Which step of a run failed.
enum class ContainedRunStep : std::uint8_t { none, container, start, placement };

struct ContainedRun {
  ContainedRunStep failedStep = ContainedRunStep::none;
  int error = 0;  // errno of the failed step
  std::int64_t processId = 0;
  bool exited = false;  // ended by exit(), not by a signal
  int exitCode = 0;
};

// Starts the program behind a start gate (the child waits on a pipe until it is placed in its
// container), executes it from its descriptor with this process's environment, waits for it without a
// time limit, then ends everything left in the container. The outcome names the failed step; a program
// that could not be placed is killed and reaped before this returns.
ContainedRun RunContainedProgram(const ContainedProgram& program);

// The root of the cgroup v2 hierarchy when this process may create cgroups there, else empty.
std::string WritableCgroupRoot();

// Kills whatever runs in the leaf `name` below `cgroupRoot`, waits until it is empty and removes it.
// 0 when done or when there is no such leaf, else the errno of the failed step.
[[nodiscard]] int KillContainerLeftovers(const std::string& cgroupRoot, const std::string& name);

}  // namespace hoistwarden::platform
