#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "private_display.h"
#include "scratch_directory.h"

namespace glowmere {
namespace {

// A window manager on this test's display: it decides which window lies on top, as on a desktop.
class WindowManagerSession {
 public:
  explicit WindowManagerSession(const std::filesystem::path& readyFile) {
    const std::string startup = "touch " + readyFile.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~WindowManagerSession() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  WindowManagerSession(const WindowManagerSession&) = delete;
  WindowManagerSession& operator=(const WindowManagerSession&) = delete;

 private:
  pid_t pid_ = -1;
};

// True once the window manager ran its start command (it creates `file`), false after a minute.
bool AwaitWindowManagerReady(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string ReadFirstRunOutput(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How a first run ended: its wait status, and whether the test killed it.
struct FirstRunEnd {
  int status = 0;
  bool killed = false;
};

// Runs `command` (a shell command whose last word runs the application with its output in `output`)
// to its end. The first failed action ends the script and asks the application to quit, and its
// unsaved-changes question can hold that quit: once `output` shows a failed action, or the script's
// quit without `expected`, the application is killed, so that the failure is reported at once.
FirstRunEnd RunFirstRun(const std::string& command, const std::filesystem::path& output,
                        const std::string& expected) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::string replaced = "exec " + command;
    ::execl("/bin/sh", "sh", "-c", replaced.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  FirstRunEnd end;
  if (child < 0) {
    end.status = -1;
    return end;
  }
  while (::waitpid(child, &end.status, WNOHANG) == 0) {
    const std::string log = ReadFirstRunOutput(output);
    const bool quitWithout =
        log.find("quit ok\n") != std::string::npos && log.find(expected) == std::string::npos;
    if (log.find(" failed\n") != std::string::npos || quitWithout) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &end.status, 0);
      end.killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return end;
}

// The window a first run happens in: as the application opens it, or made the smallest it can be.
struct FirstRunWindow {
  const char* name;
  // "resize-window" arguments, or none for the window as it opens.
  const char* size;
};

class FirstRunTest : public ::testing::TestWithParam<FirstRunWindow> {};

// A new user's first start, every step by a click at the control through the window system: the
// tutorial from its start to its end, with a fixture made in Settings, a scene created with it
// through the create-scene dialog's stages, a mix of the starter library loaded to the fixture in
// the scene editor, the scene saved and activated. A click that would land on another window (a
// dialog opened behind its window) or on a widget drawn over its control (the tutorial's card)
// fails the run, and so does a step whose control the page does not show whole, clear of the card,
// before the script scrolls to it.
TEST_P(FirstRunTest, ANewUserFollowsTheTutorialToAnActiveSceneWithAMix) {
  const testing::PrivateDisplay display;
  const hoistwarden::testing::ScratchDirectory scratch;
  const std::filesystem::path home = scratch.path() / "home";
  const std::filesystem::path data = scratch.path() / "data";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(data);
  const WindowManagerSession windowManager(scratch.path() / "window-manager-ready");
  ASSERT_TRUE(AwaitWindowManagerReady(scratch.path() / "window-manager-ready"));

  const std::filesystem::path shots = std::filesystem::path(FIRST_RUN_SCREENSHOTS) / GetParam().name;
  std::filesystem::create_directories(shots);
  const auto shot = [&shots](const std::string& name) {
    return "screenshot " + (shots / (name + ".png")).string() + "\n";
  };
  const std::string resize =
      GetParam().size ? "resize-window " + std::string(GetParam().size) + "\n" : std::string();
  const std::filesystem::path script = scratch.path() / "first-run.txt";
  std::ofstream(script) << "await-home\n"
                        << resize << "await-text main Welcome to Glowmere\n"
                        << shot("01-welcome") << "click main Next\n"
                        << "await-text main Configure Audio Input\n"
                        << "await-in-view main #inputDevice\n"
                        << "click main Next\n"
                        << "await-text main Add a Fixture Device\n"
                        << "await-in-view main #listAddButton\n"
                        << shot("02-fixture-device-step") << "click main Skip\n"
                        << "await-text main Add a Fixture\n"
                        << "await-in-view main #listAddButton\n"
                        << "click main #listAddButton\n"
                        << shot("03-add-fixture") << "type dialog Stage left\n"
                        << "click dialog Next\n"
                        << "click dialog Skip\n"
                        << "click main Next\n"
                        << "await-text main Create a Scene\n"
                        << "await-in-view main #addScene\n"
                        << shot("04-create-scene-step") << "click main #addScene\n"
                        << "type dialog Opening\n"
                        << "click dialog Next\n"
                        << shot("05-colour-scheme-stage") << "click dialog Next\n"
                        << "await-text dialog Stage left\n"
                        << shot("06-fixtures-stage") << "click dialog Create\n"
                        << "await-text main Select an Effect Mix\n"
                        << "await-in-view main #loadFixtureEffectMix\n"
                        << shot("07-effect-mix-step") << "click main #loadFixtureEffectMix\n"
                        << "click dialog Wave and pulse\n"
                        << shot("08-load-effect-mix") << "click dialog Load\n"
                        << "await-text main Activate your Scene\n"
                        << "await-in-view main #activateScene\n"
                        << shot("09-activate-scene-step") << "click main Save\n"
                        << "click main #activateScene\n"
                        << "await-text main Enjoy Glowmere\n"
                        << shot("10-enjoy-step") << "click main Finish\n"
                        << "print-scenes\n"
                        << "quit\n";

  const std::filesystem::path output = scratch.path() / "output.txt";
  const std::string command =
      "env QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR=" LUMEN_LIBRARY_DIR " HOME=" + home.string() +
      " XDG_CONFIG_HOME=" + (home / "config").string() + " XDG_STATE_HOME=" + (home / "state").string() +
      " XDG_DATA_HOME=" + (home / "share").string() + " LUMEN_DATA_DIR=" + data.string() +
      " " GLOWMERE_APP_PROGRAM " --ui-script " + script.string() + " >" + output.string() + " 2>&1";
  const std::string expected = "scene Opening fixtures 1 mixes 1 active\n";
  const FirstRunEnd end = RunFirstRun(command, output, expected);
  const std::string log = ReadFirstRunOutput(output);
  EXPECT_FALSE(end.killed) << log;
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << log;
  EXPECT_EQ(log.find(" failed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("quit ok\n"), std::string::npos) << log;
  EXPECT_NE(log.find(expected), std::string::npos) << log;
}

// One suite each, so that the two runs go side by side.
std::string FirstRunWindowName(const ::testing::TestParamInfo<FirstRunWindow>& info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(AsOpened, FirstRunTest, ::testing::Values(FirstRunWindow{"as_opened", nullptr}),
                         FirstRunWindowName);
INSTANTIATE_TEST_SUITE_P(Smallest, FirstRunTest, ::testing::Values(FirstRunWindow{"smallest", "500x400"}),
                         FirstRunWindowName);

}  // namespace
}  // namespace glowmere
