// The application's whole self-update on the protected road, with a release of about 100 MiB: from
// "Restart now" in version A (its download done) to the first window of version B that the
// install helper relaunches, beside copying the same tree B with `cp -a` over a copy of the installation
// and starting B directly until its first window, in the same run: the two in turn, each on a world of
// its own, reporting the median and the minimum of each. Both ends are the same event: the X server
// mapping a top-level window whose _NET_WM_PID is B's. Needs root (a throwaway user and a
// root-owned test root), an X display without a window manager and a build with the tests and the
// helper's test roots; see bench/app_update_compare.sh.

#include <benchmark/benchmark.h>
#include <unistd.h>

#if HOISTWARDEN_TEST_ROOTS

#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_update_world.h"

namespace {

using hoistwarden::e2e::AppUpdateWorld;
using hoistwarden::e2e::Clock;
using hoistwarden::e2e::Program;
using hoistwarden::e2e::ProgramStart;
using hoistwarden::e2e::ReadLinesUntil;
using hoistwarden::e2e::Terminate;

// Filler that brings the ZIP artifact of a Release build's tree to about 100 MiB.
constexpr std::size_t kFillerBytes = 90 * 1024 * 1024;
// Rounds of one update and one copy each.
constexpr int kRounds = 7;
constexpr auto kDeadline = 5 * hoistwarden::e2e::kScenarioDeadline;

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

bool Reached(const std::vector<std::string>& lines, const std::string& last) {
  return !lines.empty() && lines.back() == last;
}

// The top-level windows the X server maps from now on, seen as the server reports them: without a
// window manager every one is a child of the root window.
class MappedWindows {
 public:
  MappedWindows() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) {
      return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection_,
                          xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &mask)),
        &std::free);
    const char name[] = "_NET_WM_PID";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr),
        &std::free);
    if (error == nullptr && atom != nullptr) {
      pidAtom_ = atom->atom;
      ready_ = true;
    }
  }
  MappedWindows(const MappedWindows&) = delete;
  MappedWindows& operator=(const MappedWindows&) = delete;
  ~MappedWindows() { xcb_disconnect(connection_); }

  bool ready() const { return ready_; }

  // When the first window of a process that `ours` accepts was mapped; nothing by the deadline.
  std::optional<Clock::time_point> awaitFirst(const std::function<bool(pid_t)>& ours) {
    const Clock::time_point deadline = Clock::now() + kDeadline;
    for (;;) {
      while (xcb_generic_event_t* next = xcb_poll_for_event(connection_)) {
        const Clock::time_point mapped = Clock::now();
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(next, &std::free);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
          continue;
        }
        const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t*>(next)->window;
        if (const std::optional<pid_t> owner = ownerOf(window); owner && ours(*owner)) {
          return mapped;
        }
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
      if (xcb_connection_has_error(connection_) != 0 || left <= 0 ||
          ::poll(&readable, 1, static_cast<int>(left)) < 0) {
        return std::nullopt;
      }
    }
  }

 private:
  std::optional<pid_t> ownerOf(xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (reply == nullptr || xcb_get_property_value_length(reply.get()) != sizeof(std::uint32_t)) {
      return std::nullopt;
    }
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
    return static_cast<pid_t>(pid);
  }

  xcb_connection_t* connection_;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
  bool ready_ = false;
};

// Flushes what the set-up wrote, then watches the display from now on; null, with the run skipped,
// without a display to watch.
std::unique_ptr<MappedWindows> WatchDisplay(benchmark::State& state) {
  ::sync();
  auto windows = std::make_unique<MappedWindows>();
  if (!windows->ready()) {
    state.SkipWithError("no X display to watch");
    return nullptr;
  }
  return windows;
}

// A protected installation of version A whose user ran it once, and the release of version B with its
// filler published on the local server.
struct UpdateWorld {
  UpdateWorld() {
    ready = world.ready() &&
            world.runHelper({"--register-endpoint"}) == hoistwarden::e2e::ProcessEnd::Exited(0) &&
            world.publishNextRelease(AppUpdateWorld::kTrustedReleaseKey, kFillerBytes);
  }

  AppUpdateWorld world;
  bool ready = false;
};

// The release's artifact (below its version's folder), for the comparison script's report.
void ReportArtifactSize(benchmark::State& state, const AppUpdateWorld& world) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world.releaseFolder())) {
    if (entry.path().extension() == ".zip") {
      state.counters["artifact_bytes"] = static_cast<double>(entry.file_size());
    }
  }
}

// One update on a new world (an installation is updated once): the time from "Restart now" to
// B's first window; nothing, with the run skipped, when the update did not get there.
std::optional<double> TimeUpdate(benchmark::State& state) {
  UpdateWorld update;
  AppUpdateWorld& world = update.world;
  if (!update.ready) {
    state.SkipWithError("the world could not be built");
    return std::nullopt;
  }
  ReportArtifactSize(state, world);
  Program app(world.reaper(),
              world.appStart("await-home\ncheck\ndownload\nawait-input\ninstall\n", {}, true));
  if (!Reached(ReadLinesUntil(app, "download ok", Clock::now() + kDeadline), "download ok")) {
    state.SkipWithError("the application did not download the release");
    return std::nullopt;
  }
  const std::unique_ptr<MappedWindows> windows = WatchDisplay(state);
  if (!windows) {
    return std::nullopt;
  }
  const Clock::time_point start = Clock::now();
  app.closeInput();
  const std::optional<Clock::time_point> shown = windows->awaitFirst([&](pid_t pid) {
    const std::vector<pid_t> restarted = world.restartedApps();
    return std::find(restarted.begin(), restarted.end(), pid) != restarted.end();
  });
  if (!shown || !Reached(ReadLinesUntil(app, "install ok", Clock::now() + kDeadline), "install ok") ||
      app.awaitEnd() != hoistwarden::e2e::ProcessEnd::Exited(0)) {
    state.SkipWithError("the update did not show version B");
    return std::nullopt;
  }
  // B resolves its pending install before it is ended, as in a user's session.
  hoistwarden::e2e::WaitFor([&] { return !std::filesystem::exists(world.pendingInstallMarker()); },
                            Clock::now() + kDeadline);
  for (const pid_t pid : world.restartedApps()) {
    Terminate(world.reaper(), pid);
  }
  world.awaitHelpersEnded();
  return Seconds(*shown - start);
}

// A copy of installation A beside the published release B, on a world of its own.
struct CopyWorld {
  CopyWorld() {
    if (!update.ready) {
      return;
    }
    // A's first start leaves the user's folders as they are before an update; A is ended once it quit
    // its home (its engine stopped), as a session's end would.
    Program first(update.world.reaper(), update.world.appStart("await-home\nquit\n"));
    ready = Reached(ReadLinesUntil(first, "quit ok", Clock::now() + kDeadline), "quit ok") &&
            Shell("cp -a '" + update.world.target().string() + "' '" + installation().string() + "'");
    Terminate(update.world.reaper(), first.pid());
    first.awaitEnd();
  }

  static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
  std::filesystem::path installation() const { return update.world.installRoots() / "Glowmere-copy"; }

  UpdateWorld update;
  bool ready = false;
};

// `cp -a` of tree B over a copy of installation A, then B started directly: the time to B's first
// window; nothing, with the run skipped, when B showed none.
std::optional<double> TimeCopyThenStart(benchmark::State& state) {
  CopyWorld copy;
  AppUpdateWorld& world = copy.update.world;
  if (!copy.ready) {
    state.SkipWithError("the world could not be built");
    return std::nullopt;
  }
  const ProgramStart startB{{(copy.installation() / "glowmere-app").string()},
                            std::make_pair(world.user().uid(), world.user().gid()),
                            {{"HOME", world.user().home().string()},
                             {"XDG_RUNTIME_DIR", world.user().runtimeDirectory().string()}}};
  const std::unique_ptr<MappedWindows> windows = WatchDisplay(state);
  if (!windows) {
    return std::nullopt;
  }
  const Clock::time_point start = Clock::now();
  if (!CopyWorld::Shell("cp -a '" + world.nextTree().string() + "/.' '" + copy.installation().string() +
                        "'")) {
    state.SkipWithError("cp failed");
    return std::nullopt;
  }
  Program b(world.reaper(), startB);
  const std::optional<Clock::time_point> shown =
      windows->awaitFirst([&](pid_t pid) { return pid == b.pid(); });
  if (!shown) {
    state.SkipWithError("version B showed no window");
    return std::nullopt;
  }
  Terminate(world.reaper(), b.pid());
  b.awaitEnd();
  return Seconds(*shown - start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Rounds of one update and one copy in turn, the first of the two alternating from round to round, so
// that a slow spell of the machine falls on both alike. Reports the median and the minimum of each in
// milliseconds.
void UpdateBesideCopy(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("needs root");
    return;
  }
  std::vector<double> updates;
  std::vector<double> copies;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      std::optional<double> update;
      std::optional<double> copy;
      if (round % 2 == 0) {
        update = TimeUpdate(state);
        copy = update ? TimeCopyThenStart(state) : std::nullopt;
      } else {
        copy = TimeCopyThenStart(state);
        update = copy ? TimeUpdate(state) : std::nullopt;
      }
      if (!update || !copy) {
        return;
      }
      updates.push_back(*update);
      copies.push_back(*copy);
    }
    state.SetIterationTime(Median(updates));
  }
  state.counters["update_median_ms"] = Median(updates) * 1000;
  state.counters["update_min_ms"] = *std::min_element(updates.begin(), updates.end()) * 1000;
  state.counters["copy_median_ms"] = Median(copies) * 1000;
  state.counters["copy_min_ms"] = *std::min_element(copies.begin(), copies.end()) * 1000;
}

}  // namespace

BENCHMARK(UpdateBesideCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

#else

namespace {

void UpdateBesideCopy(benchmark::State& state) {
  for (auto _ : state) {
    state.SkipWithError("needs a build with the tests and -DHOISTWARDEN_TEST_ROOTS=ON");
    break;
  }
}

}  // namespace

BENCHMARK(UpdateBesideCopy);

#endif

BENCHMARK_MAIN();
