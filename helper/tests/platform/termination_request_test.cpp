/*
 * Checks that a process which disregards termination requests outlives SIGTERM while a program it
 * starts still ends by one. An ignored signal stays ignored across exec, so the started program
 * shows whether the disregard leaks into children.
 */
#include "platform/termination_request.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "child_process.h"

extern char** environ;

namespace hoistwarden::platform {
namespace {

// How a program the process starts after disregarding termination requests ends when it asks for its
// own termination.
std::string EndOfAStartedProgram() {
  char shell[] = "/bin/sh";
  char option[] = "-c";
  // If SIGTERM were ignored in the shell too, it would go on to exit 3 and the report would say
  // "exited with 3".
  char script[] = "kill -TERM $$; exit 3";
  char* argv[] = {shell, option, script, nullptr};
  pid_t program = 0;
  int status = 0;
  if (::posix_spawn(&program, shell, nullptr, nullptr, argv, environ) != 0 ||
      ::waitpid(program, &status, 0) != program) {
    return "not started";
  }
  if (WIFSIGNALED(status)) {
    return "ended by signal " + std::to_string(WTERMSIG(status));
  }
  return "exited with " + std::to_string(WEXITSTATUS(status));
}

TEST(TerminationRequestTest, TheProcessOutlivesARequestAndWhatItStartsEndsByOne) {
  // Runs in a child so that the test process keeps its own handling of SIGTERM.
  const std::string report = testing::RunInChild([] { return DisregardTerminationRequests() == 0; },
                                                 []() -> std::string {
                                                   if (::raise(SIGTERM) != 0) {
                                                     return "not raised";
                                                   }
                                                   return "outlived; its program " + EndOfAStartedProgram();
                                                 });
  EXPECT_EQ(report, "outlived; its program ended by signal " + std::to_string(SIGTERM));
}

}  // namespace
}  // namespace hoistwarden::platform
