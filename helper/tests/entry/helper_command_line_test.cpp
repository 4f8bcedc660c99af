// The helper's command line as its callers use it: the built helper run as root and as a throwaway user,
// its exit status and its events read back.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/helper_outcome_table.h"
#include "pipe_caller.h"
#include "scratch_directory.h"
#include "throwaway_user.h"

#ifdef HOISTWARDEN_TEST_ROOTS

namespace hoistwarden::entry {
namespace {

namespace exit_code = core::helper_exit_code;
using testing::ThrowawayUser;

// An exit status keeps the low 8 bits of what the helper returned.
constexpr int Status(int code) {
  // A negative code wraps as the kernel wraps it: -1 & 0xFF is 255, the value WEXITSTATUS yields.
  // Expectations can therefore name the helper's own codes.
  return code & 0xFF;
}

// It is 36 characters long, dashes included; the mode table trims or extends it to get ids of 35
// and 37 characters.
const std::string kCommandLineTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// What a run of the helper left: its exit status (-1 when it did not exit normally) and everything it
// wrote to its standard output and error.
struct HelperRun {
  // WEXITSTATUS yields 0 to 255, so -1 matches no expected status and a helper killed by a signal
  // fails every status comparison.
  int status = -1;
  std::string output;
};

// GoogleTest builds a new fixture for each test, so each starts with its own root and an empty
// event log. Runs within one test share both.
class HelperCommandLineTest : public ::testing::Test {
 protected:
  HelperCommandLineTest() {
    // A test root that the helper accepts and that a user's helper can reach to log its events.
    EXPECT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    // Mode 0755 on the root lets another user enter it but not create files in it, so the log has
    // to exist before that user's helper runs.
    const int log = ::open(events().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(log, 0);
    ::close(log);
    // The umask trims the mode given to open(), for example 0666 to 0644 under 022. Only this
    // explicit chmod makes the log writable for the throwaway user.
    EXPECT_EQ(::chmod(events().c_str(), 0666), 0);
  }

  std::string events() const { return root_ / "events.log"; }

  // Reads the file afresh on each call, so a test that compares before and after must keep the
  // earlier text. An empty log comes back as an empty string.
  std::string eventLog() const {
    std::ifstream file(events());
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  // Runs the helper with `arguments` after the program name, as `user` when given, else as root.
  HelperRun run(const std::vector<std::string>& arguments, const ThrowawayUser* user = nullptr) const {
    std::vector<std::string> all{user != nullptr ? user->reachableCopy(HOISTWARDEN_PROGRAM).string()
                                                 : std::string(HOISTWARDEN_PROGRAM)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers refer to the strings inside `all`, so that vector must be complete before this
    // loop: a later insertion could move the strings and leave `argv` dangling.
    std::vector<char*> argv;
    for (std::string& argument : all) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string home = user != nullptr ? user->home().string() : root_.path().string();
    int output[2];
    // dup2 clears close-on-exec on the copies it makes, so the helper keeps only its standard
    // output and error, while the two original descriptors vanish at execv.
    if (::pipe2(output, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return {};
    }
    const pid_t child = ::fork();
    // The child leaves only through execv or _exit, so it never returns into GoogleTest or runs
    // the parent's exit handlers. Status 126 means the identity change failed, 127 that execv did.
    if (child == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::dup2(output[1], STDERR_FILENO);
      // Groups go first and the user id last, because a process that has given up root may no
      // longer change its groups. Setting the real, effective and saved ids together leaves no way
      // back to root.
      if (user != nullptr &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(user->gid(), user->gid(), user->gid()) != 0 ||
           ::setresuid(user->uid(), user->uid(), user->uid()) != 0)) {
        ::_exit(126);
      }
      ::setenv("HOISTWARDEN_TEST_SYSTEM_ROOT", root_.path().c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      // A run as root keeps whatever XDG_RUNTIME_DIR the test process inherited.
      if (user != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", user->runtimeDirectory().c_str(), 1);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(output[1]);
    // The parent's write end has to be closed by now: read() reports the end only when no writer
    // is left, so an open copy here would hang the loop below.
    HelperRun result;
    char buffer[4096];
    ssize_t count = 0;
    // Output is drained before waitpid. In the reverse order, a helper that filled the pipe would
    // block on its write while the parent waited for its exit.
    while ((count = ::read(output[0], buffer, sizeof buffer)) != 0) {
      if (count < 0 && errno == EINTR) {
        continue;
      }
      // Any other read error ends the loop but keeps what was read so far, and the child is still
      // reaped below.
      if (count < 0) {
        break;
      }
      result.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(output[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    return result;
  }

  testing::ScratchDirectory root_;
};

// Each row runs the real helper once and checks its status and its silence. The test itself must
// run with enough privilege to switch to the throwaway user.
TEST_F(HelperCommandLineTest, SelectsTheModeByExactArgumentsAndAppliesItsElevationRule) {
  ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  const std::string nonce = testing::RandomPipeNonce();
  const std::string pipe = "verna-lift-" + nonce;
  // These are 41 + 2 = 43 bytes but only 42 characters, so a check of the byte length alone would
  // let the nonce through. The id below does the same with 34 + 2 = 36 bytes.
  const std::string nonAsciiNonce = std::string(41, 'n') + "\xc3\xa9";
  const std::string nonAsciiId = kCommandLineTransactionId.substr(0, 34) + "\xc3\xa9";
  // Right length and plain ASCII, with only the last character wrong. The rows expect it to pass
  // the argument check and fail later, with kModeFailed.
  const std::string offAlphabetNonce = std::string(42, 'n') + "!";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    bool asUser;
    int expected;
  };
  // Rows that break two rules fix the order of the checks. A short nonce run as a user gives
  // kElevationRule, not kBadArguments, so elevation is judged before length; a malformed id given
  // to portable recovery as root shows the same. Wrong switch names or argument counts give
  // kBadArguments.
  const Row rows[] = {
      {"version", {"--version"}, false, exit_code::kSuccess},
      {"version as a user", {"--version"}, true, exit_code::kSuccess},
      {"version with a capital V", {"--Version"}, false, exit_code::kBadArguments},
      {"version with a trailing blank", {"--version "}, false, exit_code::kBadArguments},
      {"version and another argument", {"--version", "x"}, false, exit_code::kBadArguments},
      {"no arguments", {}, false, exit_code::kBadArguments},
      {"an equals form", {"--recover-current=" + kCommandLineTransactionId}, false, exit_code::kBadArguments},
      {"pipe switches reordered", {"--nonce", nonce, "--pipe", pipe}, false, exit_code::kBadArguments},
      {"pipe without its nonce switch", {"--pipe", pipe, "--Nonce", nonce}, false, exit_code::kBadArguments},
      {"pipe with a missing argument", {"--pipe", pipe, "--nonce"}, false, exit_code::kBadArguments},
      {"registration as a user", {"--register-endpoint"}, true, exit_code::kElevationRule},
      {"validation as a user", {"--validate-endpoint"}, true, exit_code::kElevationRule},
      {"registration without an installed helper", {"--register-endpoint"}, false, exit_code::kModeFailed},
      {"validation without an installed helper", {"--validate-endpoint"}, false, exit_code::kModeFailed},
      {"pipe as a user with a short nonce",
       {"--pipe", pipe, "--nonce", "short"},
       true,
       exit_code::kElevationRule},
      {"pipe with a 42-character nonce",
       {"--pipe", pipe, "--nonce", nonce.substr(1)},
       false,
       exit_code::kBadArguments},
      {"pipe with a non-ASCII nonce",
       {"--pipe", pipe, "--nonce", nonAsciiNonce},
       false,
       exit_code::kBadArguments},
      {"pipe with a nonce outside the alphabet",
       {"--pipe", "verna-lift-" + offAlphabetNonce, "--nonce", offAlphabetNonce},
       false,
       exit_code::kModeFailed},
      {"pipe named from another nonce",
       {"--pipe", "verna-lift-x", "--nonce", nonce},
       false,
       exit_code::kModeFailed},
      {"portable pipe as a user with a non-ASCII nonce",
       {"--portable-pipe", pipe, "--nonce", nonAsciiNonce},
       true,
       exit_code::kBadArguments},
      {"portable pipe with a nonce outside the alphabet",
       {"--portable-pipe", "verna-lift-" + offAlphabetNonce, "--nonce", offAlphabetNonce},
       true,
       exit_code::kModeFailed},
      {"portable recovery as root with a malformed id",
       {"--portable-recover-current", "bad"},
       false,
       exit_code::kElevationRule},
      {"portable recovery with a 35-character id",
       {"--portable-recover-current", kCommandLineTransactionId.substr(1)},
       true,
       exit_code::kBadArguments},
      {"portable recovery with a non-ASCII id",
       {"--portable-recover-current", nonAsciiId},
       true,
       exit_code::kBadArguments},
      {"portable recovery outside the stable copy",
       {"--portable-recover-current", kCommandLineTransactionId},
       true,
       exit_code::kModeFailed},
      {"recovery with a 37-character id",
       {"--recover-current", kCommandLineTransactionId + "0"},
       true,
       exit_code::kBadArguments},
      {"recovery with a non-ASCII id", {"--recover-current", nonAsciiId}, false, exit_code::kBadArguments},
      // Accepted here as a user; the policy load refuses.
      {"recovery as a user", {"--recover-current", kCommandLineTransactionId}, true, exit_code::kModeFailed},
      {"recovery with an id of the right length outside the alphabet",
       {"--recover-current", std::string(36, 'Z')},
       false,
       exit_code::kModeFailed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HelperRun result = run(row.arguments, row.asUser ? &user : nullptr);
    EXPECT_EQ(result.status, Status(row.expected));
    // Successful rows must be silent too: --version answers through its status alone.
    EXPECT_EQ(result.output, "");
  }
}

// Three failing runs share one log, so the order matters: the first must leave it empty before the
// later ones add their events.
TEST_F(HelperCommandLineTest, ReportsThePortablePhaseThatFailed) {
  ThrowawayUser user;
  if (!user.made()) {
    GTEST_SKIP() << ThrowawayUser::kSkipMessage;
  }
  // Failing before the session (a pipe not named from the nonce) reports nothing of its own.
  const std::string nonce = testing::RandomPipeNonce();
  EXPECT_EQ(run({"--portable-pipe", "verna-lift-x", "--nonce", nonce}, &user).status,
            Status(exit_code::kModeFailed));
  EXPECT_EQ(eventLog(), "");

  // The helper the user runs has no portable policy beside it: the policy load fails.
  testing::PipeCaller caller(
      "verna-lift-" + nonce,
      [](int listener, const testing::ScriptedChild::Control& control) {
        // A failed accept becomes non-empty text, which sets it apart from a helper that connected
        // and closed without sending anything.
        const int connection = testing::AcceptOne(listener, control);
        return connection < 0 ? std::string("no connection") : testing::ReceiveToEnd(connection);
      },
      &user);
  // run() returns only after the helper has ended, so the listening side is set up before this
  // call and its result collected after it.
  EXPECT_EQ(run({"--portable-pipe", "verna-lift-" + nonce, "--nonce", nonce}, &user).status,
            Status(exit_code::kModeFailed));
  EXPECT_EQ(caller.finish(), "");
  EXPECT_NE(eventLog().find("1017 error portable bootstrap failure\n"), std::string::npos) << eventLog();
  // The search covers the whole log, so no earlier run may have written this event either.
  EXPECT_EQ(eventLog().find("1000 "), std::string::npos) << eventLog();

  // Keeping the log's length lets the search below start where the next run's events begin, so an
  // older line cannot satisfy it. This relies on the log only growing.
  const std::string before = eventLog();
  EXPECT_EQ(run({"--portable-recover-current", kCommandLineTransactionId}, &user).status,
            Status(exit_code::kModeFailed));
  EXPECT_NE(eventLog().find("1025 error portable preparation failure\n", before.size()), std::string::npos)
      << eventLog();
}

// No listener is set up here, and the pipe name does match the nonce, so the expected status is
// kPipeNotConnected and not the kModeFailed of a misnamed pipe. The test lasts as long as the
// helper keeps trying.
TEST_F(HelperCommandLineTest, APipeThatIsNeverCreatedEndsTheProtectedSessionAfterItsConnectTime) {
  const std::string nonce = testing::RandomPipeNonce();
  const HelperRun result = run({"--pipe", "verna-lift-" + nonce, "--nonce", nonce});
  EXPECT_EQ(result.status, Status(exit_code::kPipeNotConnected));
  EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace hoistwarden::entry

#endif
