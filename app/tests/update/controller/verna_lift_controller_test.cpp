/*
 * Runs a VernaLiftController through check, download, hand-off and recovery against local HTTP
 * servers, a scripted plugin channel and a recovery store on disk, and checks the states, error
 * texts, reports, files and requests that result. The fixture publishes a signed release and
 * answers for the plugin; a test then changes what is served, answered or planted and starts a
 * controller, which picks the changes up at its start or its next check. The marker that a
 * hand-off leaves in the store is what links one controller to the next, so the recovery tests
 * hand off with one controller and start another over the same store. Coroutines are driven to
 * their end by awaitTask, while steps inside a running operation are reached through a held plugin
 * answer, slowed artifact bytes or a killed child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "await_task.h"
#include "opened_urls.h"
#include "release_server.h"
#include "release_signing_key.h"
#include "release_test_documents.h"
#include "scoped_update_folders.h"
#include "scripted_channel_handler.h"
#include "scripted_http_server.h"
#include "update/controller/verna_lift_controller.h"
#include "update/core/update_error.h"
#include "update/install/json_file_update_recovery_store.h"
#include "update/io/file_descriptor.h"
#include "update_error_capture.h"

// POSIX leaves the declaration of environ to the program. runKilledUpdate walks it to hand the
// child a copy of this process's environment with one variable replaced.
extern char** environ;

namespace glowmere::update {
namespace {

using runner::ChannelValue;
using runner::MethodResult;
using testing::PublishedRelease;
using testing::ReleaseServer;
using testing::ScopedUpdateFolders;
using testing::ScriptedHttpResponse;
using testing::ScriptedHttpServer;
using testing_support::awaitTask;
using testing_support::ScriptedChannelHandler;

// 2026-12-13T18:41:16.123Z
const UpdateInstant kNow = UpdateInstant::fromMicroseconds(1797187276123000);

// Takes a function instead of a task, so that what is thrown while the call is being made is
// caught as well as what the awaited task rethrows. A lambda coroutine reads its captures from the
// closure, and the by-value parameter keeps that closure alive until awaitTask has returned. The
// text for success can be compared like an error text, so a test needs no separate case for it.
QString errorOf(std::function<QCoro::Task<void>()> operation) {
  try {
    awaitTask(operation());
  } catch (const std::exception& error) {
    return describeUpdateError(error);
  }
  return QStringLiteral("<no error>");
}

// Gives a marker text instead of failing when the state is not UpdateFailed. That lets it stand in
// an EXPECT_EQ or behind a failed ASSERT without a check of the state first.
QString failedMessage(const UpdateState& state) {
  const auto* failed = std::get_if<UpdateFailed>(&state);
  return failed == nullptr ? QStringLiteral("<not failed>") : describeUpdateError(failed->error);
}

// The build number travels as text, as in "149", although the marker file holds it as a number.
// Tests rely on this to script a running build that differs from the release's 150 by one.
ChannelValue::Map versionInfo(const char* version, const char* build) {
  return {{"version", version}, {"buildNumber", build}};
}

// Holds the plugin's answer to the hand-off on its answering thread until the test opens the gate.
// A gate never opened fails the test after a generous deadline, and a gate that goes out of scope
// opens, so a test that fails or returns early ends instead of waiting for ever. Declare it after
// the handler that uses it, so it opens before the handler joins its threads.
class HandOffGate {
 public:
  // Has to be written out, because the deleted copy constructor below counts as a declared
  // constructor and so suppresses the implicit default one.
  HandOffGate() = default;
  HandOffGate(const HandOffGate&) = delete;
  HandOffGate& operator=(const HandOffGate&) = delete;
  ~HandOffGate() { open(); }

  // The flag makes a second call harmless: a test opens the gate itself and the destructor then
  // calls this again, and a second set_value would throw std::future_error out of a destructor,
  // which ends the process. The flag is a plain bool, so the gate is to be opened from the test's
  // thread alone; the waiting side sees nothing but the future.
  void open() {
    if (!opened_) {
      opened_ = true;
      promise_.set_value();
    }
  }

  // The answer to the hand-off: an empty success once the gate opens, a plugin error when the
  // deadline passes first. Keeps no reference to the gate.
  std::function<MethodResult(const runner::MethodCall&)> heldAnswer() const {
    // The lambda captures a copy of the shared future, whose shared state lives on after the gate
    // is destroyed. It has to be a shared_future, since std::function needs a copyable callable
    // and a plain future can only be moved.
    return [released = released_](const runner::MethodCall&) -> MethodResult {
      // A gate opened before the question arrives leaves the future ready, so the wait returns at
      // once and the order of opening and asking does not matter.
      if (released.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "The held hand-off was not released within 60 s.";
        return runner::PlatformError{"test_deadline", "The held hand-off was not released.", {}};
      }
      return ChannelValue();
    };
  }

 private:
  std::promise<void> promise_;
  // Initialised from promise_, so it must stay declared below it. get_future may be called once
  // per promise, which is why the shared future is made here and then copied by heldAnswer.
  std::shared_future<void> released_ = promise_.get_future().share();
  bool opened_ = false;
};

// A release server with the signed 1.5.0 release (build 150), its artifact also served slowly and
// in chunks by a second server; the updater plugin scripted on the channel; the test's own folders.
class UpdaterControllerTest : public ::testing::Test {
 protected:
  // The handler looks up the artifact and reads both flags for each request instead of once, so a
  // test can republish the release or switch a flag after the fixture is built and the next
  // download sees it.
  UpdaterControllerTest()
      : slowServer_([this](const testing::RecordedHttpRequest& request) {
          QByteArray body = server_.published(QString::fromUtf8(request.target));
          // Flipping the lowest bit of the first byte, for example 0x50 to 0x51, leaves the length
          // unchanged, so a comparison of sizes alone would not notice it. An empty body has no
          // first byte to change, hence the second condition.
          if (corruptArtifact_ && !body.isEmpty()) {
            body[0] = static_cast<char>(body[0] ^ 0x01);
          }
          ScriptedHttpResponse response = ScriptedHttpResponse::ok(std::move(body));
          // HTTP's chunked framing announces no total length up front. The total that the progress
          // states are expected to carry from their first step on therefore cannot come from a
          // length header.
          response.framing = ScriptedHttpResponse::Framing::chunked;
          response.byteInterval = slowBytes_ ? std::chrono::milliseconds(1) : std::chrono::milliseconds(0);
          return response;
        }),
        release_(server_) {
    // The artifact's address is redirected to the slow server before the release is published. The
    // same order holds in the tests: they change release_ first and call publishOn afterwards,
    // because the server goes on serving what was published last.
    testing_support::setMember(release_.descriptor, QStringLiteral("artifact.url"),
                               testing_support::text(slowServer_.url(testing::kArtifactPath).toString()));
    release_.publishOn(server_);
    // The running 1.0.0, build 100, is older than the published 1.5.0, build 150, so a test that
    // changes nothing gets an offer at its first check.
    handler_.answer("getCurrentVersionInfo", ChannelValue(versionInfo("1.0.0", "100")));
    handler_.answer("installUpdate", ChannelValue());
  }

  // Returns once startup has ended, so the recovery and the first check are over and a test can
  // read the settled state at once. Leaving out the address means the release server's index and
  // not "no address", which is why the test of a missing address builds its controller by hand.
  // The clock is frozen at the given instant.
  std::unique_ptr<VernaLiftController> makeController(std::optional<QUrl> url = std::nullopt,
                                                      UpdateInstant now = kNow) {
    auto controller = std::make_unique<VernaLiftController>(url ? url : server_.url(testing::kIndexPath),
                                                            testing_support::releaseTestKey().keyMap(),
                                                            store_, [now] { return now; });
    awaitTask(controller->startup());
    return controller;
  }

  // A controller that checked, downloaded and handed off the release, leaving its marker and stage.
  QString handOff() {
    // The controller is local and is destroyed on return. The marker and the stage outlast it,
    // much as they outlast an application that quits for its install, and the next makeController
    // plays the relaunch.
    auto controller = makeController();
    awaitTask(controller->downloadUpdate());
    awaitTask(controller->restartApp());
    // An EXPECT, because the ASSERT macros contain a plain return and do not compile in a function
    // that returns a value.
    EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
    return stagingPathOfMarker();
  }

  // An empty string stands both for no marker and for a marker without a path, so a caller that
  // needs a stage has to check that the result is not empty.
  QString stagingPathOfMarker() {
    const auto marker = store_.readPendingInstall(QStringLiteral("stable"));
    return marker ? marker->stagingPath.value_or(QString()) : QString();
  }

  // Members are built in this order and destroyed in reverse. The folders come first because
  // store_ is built without arguments and yet its path lies below folders_.data(); they also go
  // last, after everything that may still use them. release_ is built from server_ and must follow
  // it.
  ScopedUpdateFolders folders_;
  ReleaseServer server_;
  bool slowBytes_ = false;
  // The artifact server sends the artifact with its first byte changed.
  std::atomic<bool> corruptArtifact_{false};
  // Its handler uses server_ and the two flags, so all three are declared above it: they exist
  // before the first request can arrive and are still there while this server is being destroyed.
  ScriptedHttpServer slowServer_;
  PublishedRelease release_;
  ScriptedChannelHandler handler_;
  JsonFileUpdateRecoveryStore store_;
};

TEST_F(UpdaterControllerTest, ChecksDownloadsAndHandsOffWithTheMarkerOnDisk) {
  // Shows that the store works inside the test's own data folder. The tests below plant, replace
  // and delete nodes at this path, which must not touch a real user's marker.
  EXPECT_TRUE(store_.path().startsWith(folders_.data() + QLatin1Char('/')));
  EXPECT_TRUE(store_.path().endsWith(QStringLiteral("/verna_lift/pending-install-stable.json")));
  auto controller = makeController();
  // get_if points into the controller's own state. The pointer is therefore read before the next
  // operation replaces that state, and is fetched anew after it.
  const auto* available = std::get_if<UpdateAvailable>(&controller->state());
  ASSERT_NE(available, nullptr) << failedMessage(controller->state()).toStdString();
  EXPECT_EQ(available->descriptor.version, QStringLiteral("1.5.0"));

  // Switched on after the start-up check and before the download, so the artifact trickles in and
  // progress is reported in several steps.
  slowBytes_ = true;
  std::vector<UpdateDownloading> progress;
  QObject::connect(controller.get(), &VernaLiftController::stateChanged, [&] {
    if (const auto* downloading = std::get_if<UpdateDownloading>(&controller->state())) {
      // Stored as a copy, since the next change of state overwrites the value that the pointer
      // refers to.
      progress.push_back(*downloading);
    }
  });
  awaitTask(controller->downloadUpdate());
  // Three is the least that shows real progress: a first state with 0 bytes, a last one with the
  // full size, and at least one between them.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front().receivedBytes, 0);
  for (const UpdateDownloading& step : progress) {
    EXPECT_EQ(step.totalBytes, release_.artifact.size());
  }
  EXPECT_EQ(progress.back().receivedBytes, release_.artifact.size());
  const auto* ready = std::get_if<UpdateReadyToInstall>(&controller->state());
  ASSERT_NE(ready, nullptr);
  EXPECT_FALSE(ready->required);

  awaitTask(controller->restartApp());
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  const auto calls = handler_.callsOf("installUpdate");
  ASSERT_EQ(calls.size(), 1u);
  const ChannelValue::Map& request = *calls[0].arguments.asMap();
  std::vector<std::string> keys;
  for (const auto& [key, value] : request) {
    keys.push_back(key);
  }
  // The request is a list of pairs, so ElementsAre checks the order of the keys as well as their
  // names. The checks below depend on it, because they fetch values by position: 0 is stagingPath,
  // 3 is stageProvenanceSha256 and 4 is transactionId.
  EXPECT_THAT(keys, ::testing::ElementsAre("stagingPath", "expectedPackageId", "expectedArtifactSha256",
                                           "stageProvenanceSha256", "transactionId", "updateVersion",
                                           "updateBuildNumber", "platform", "channel"));
  const std::string stagingPath = *request.at(0).second.asString();
  const std::string transactionId = *request.at(4).second.asString();
  // The fixed 4 opens the third group of a version 4 UUID, and the fourth group starts with 8, 9,
  // a or b, which is the standard variant.
  EXPECT_THAT(transactionId,
              ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_EQ(*request.at(1).second.asString(), "brightfoldinc_glowmere");
  EXPECT_EQ(*request.at(2).second.asString(), release_.descriptor.at(QStringLiteral("artifact"))
                                                  .toObject()
                                                  .at(QStringLiteral("sha256"))
                                                  .toString()
                                                  .toStdString());
  EXPECT_EQ(*request.at(5).second.asString(), "1.5.0");
  EXPECT_EQ(*request.at(6).second.asString(), "150");
  EXPECT_EQ(*request.at(7).second.asString(), "linux");
  EXPECT_EQ(*request.at(8).second.asString(), "stable");

  QFile file(store_.path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const auto marker = UpdateInstallRecoveryMarker::fromFileBytes(bytes);
  ASSERT_TRUE(marker.diagnosticsText.has_value());
  // The file is read after the plugin has answered and still carries the pending line: a
  // successful hand-off does not remove the marker, since only the next start can tell whether the
  // install took place.
  EXPECT_THAT(marker.diagnosticsText->toStdString(), ::testing::HasSubstr("Install handoff pending."));
  // Rebuilds the JSON string by hand. The backslashes are doubled first; done last, that step
  // would also double the ones added for quotes and line breaks, turning a quote into two
  // backslashes and a quote.
  const QByteArray diagnostics =
      QByteArray(R"(")") +
      marker.diagnosticsText->toUtf8().replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n") +
      QByteArray(R"(")");
  // Pins the file byte for byte, including the order of the members, the three decimals of the
  // time and the closing line break. The build stands here as the number 150, whereas the channel
  // request carries the text "150", and appVersion joins the version and build that the plugin
  // reported with a plus sign.
  const std::string expected =
      R"({"createdAt":"2026-12-13T18:41:16.123Z","packageVersion":"3.2.1","platform":"linux","channel":"stable",)"
      R"("appVersion":"1.0.0+100","updateVersion":"1.5.0","updateBuildNumber":150,)"
      R"("expectedPackageId":"brightfoldinc_glowmere","stagingPath":")" +
      stagingPath + R"(","stageProvenanceSha256":")" + *request.at(3).second.asString() +
      R"(","diagnosticsText":)" + diagnostics.toStdString() + R"(,"transactionId":")" + transactionId +
      "\"}\n";
  EXPECT_EQ(bytes.toStdString(), expected);
}

TEST_F(UpdaterControllerTest, RefusesASecondInstallAttemptWhileOneRuns) {
  auto controller = makeController();
  awaitTask(controller->downloadUpdate());
  // The plugin answers the hand-off only when the test lets it.
  ScriptedChannelHandler slowPlugin(true);
  HandOffGate gate;
  slowPlugin.answer("getCurrentVersionInfo", ChannelValue(versionInfo("1.0.0", "100")));
  slowPlugin.answerWith("installUpdate", gate.heldAnswer());
  // A text of its own for a first attempt that has not ended, so that the last check can tell
  // "finished without an error" from "never finished".
  QString firstError = QStringLiteral("<running>");
  // Kept in a named variable because the coroutine reaches its captures through this closure each
  // time it resumes. Calling a temporary lambda here would leave the suspended coroutine with
  // references into a destroyed object.
  auto first = [&]() -> QCoro::Task<void> {
    try {
      co_await controller->restartApp();
      firstError = QStringLiteral("<no error>");
    } catch (const std::exception& error) {
      firstError = describeUpdateError(error);
    }
  };
  // QCoro tasks start to run when they are called and return at their first suspension. The state
  // is therefore already UpdateInstalling on the next line, with no turn of the event loop in
  // between.
  QCoro::Task<void> running = first();
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  // Both refusals are thrown to the caller and leave the state alone. The install that is running
  // keeps its UpdateInstalling, as checked after them.
  EXPECT_EQ(errorOf([&] { return controller->restartApp(); }),
            "Bad state: An install attempt is already in progress.");
  EXPECT_EQ(errorOf([&] { return controller->downloadUpdate(); }),
            "Bad state: An install attempt is already in progress.");
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  ManualUpdateCheckResult result{};
  // checkForUpdates reports the same refusal in another way: it returns a failed result and puts
  // the error into the state instead of throwing. The lambda is called on the spot, and its
  // closure lives to the end of this full expression, which covers the whole await.
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckFailed);
  EXPECT_EQ(failedMessage(controller->state()), "Bad state: An install attempt is already in progress.");
  // From here the held answer is released and the first attempt can finish. It ends without an
  // error although the refused check has meanwhile replaced the visible state with a failure.
  gate.open();
  awaitTask(std::move(running));
  EXPECT_EQ(firstError, "<no error>");
}

TEST_F(UpdaterControllerTest, CountsItsTasksAndOnceDisposedStartsNoMore) {
  auto controller = makeController();
  EXPECT_EQ(controller->runningTasks(), 0) << "the start-up has ended";
  int ended = 0;
  QObject::connect(controller.get(), &VernaLiftController::tasksEnded, [&] { ++ended; });
  slowBytes_ = true;
  // The download has started and is suspended when the call returns, so it already counts as one
  // running task before the event loop has turned.
  QCoro::Task<void> download = controller->downloadUpdate();
  EXPECT_EQ(controller->runningTasks(), 1);

  controller->dispose();
  const QString refused = QStringLiteral("Bad state: The update controller has been disposed.");
  // The table needs functions of one type. checkForUpdates returns a result, so a small coroutine
  // that drops it makes it fit beside the three tasks that return nothing.
  const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> tasks = {
      {"checkForUpdates", [&]() -> QCoro::Task<void> { co_await controller->checkForUpdates(); }},
      {"downloadUpdate", [&] { return controller->downloadUpdate(); }},
      {"restartApp", [&] { return controller->restartApp(); }},
      {"recoverPendingInstall", [&] { return controller->recoverPendingInstall(); }},
  };
  // The count stays at 1 after each call, which shows that a refused call is turned away without
  // being counted. After a disposal checkForUpdates throws as well, unlike its refusal during an
  // install, which it reports through its result.
  for (const auto& [name, task] : tasks) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorOf(task), refused);
    EXPECT_EQ(controller->runningTasks(), 1);
  }
  // init is an ordinary call and not a task, so its error is captured by updateErrorOf instead of
  // errorOf. The count still holds just the download, and no end has been announced.
  EXPECT_EQ(testing_support::updateErrorOf([&] { controller->init(server_.url(testing::kIndexPath)); }),
            refused);
  EXPECT_EQ(controller->runningTasks(), 1);
  EXPECT_EQ(ended, 0);

  // The download that ran before the disposal goes on to its end, and that end is announced once.
  awaitTask(std::move(download));
  EXPECT_TRUE(std::holds_alternative<UpdateReadyToInstall>(controller->state()));
  EXPECT_EQ(controller->runningTasks(), 0);
  EXPECT_EQ(ended, 1);
}

// A quit during a download: the stage being filled goes at once, and the download's task, should it
// resume, fails instead of sealing a stage.
TEST_F(UpdaterControllerTest, AQuitDuringADownloadRemovesItsStage) {
  auto controller = makeController();
  slowBytes_ = true;
  QCoro::Task<void> download = controller->downloadUpdate();
  const QString stagePrefix = QStringLiteral("verna_lift_stage_");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The download advances through this thread's event loop, so the wait has to process events
  // instead of sleeping. The deadline ends the loop if no stage ever appears, and the assertion
  // after it then fails the test instead of letting it hang.
  while (folders_.tempEntriesStartingWith(stagePrefix).isEmpty() &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_FALSE(folders_.tempEntriesStartingWith(stagePrefix).isEmpty());
  // The stage is looked for straight after this call, without a turn of the event loop, so the
  // removal has to happen within the call itself. At a quit there may be no later turn in which to
  // do it.
  controller->cancelRunningWork();
  EXPECT_TRUE(folders_.tempEntriesStartingWith(stagePrefix).isEmpty());
  // A QCoro task can be moved but not copied, so it is moved into the awaiting coroutine. The
  // folder is checked again once the task has ended, because a resumed download could otherwise
  // have created its stage anew.
  EXPECT_NE(errorOf([&]() -> QCoro::Task<void> { co_await std::move(download); }),
            QStringLiteral("<no error>"));
  EXPECT_TRUE(folders_.tempEntriesStartingWith(stagePrefix).isEmpty());
  EXPECT_TRUE(std::holds_alternative<UpdateFailed>(controller->state()));
  // The application may still run its event loop while it holds its end: no new check starts.
  EXPECT_EQ(errorOf([&]() -> QCoro::Task<void> { co_await controller->checkForUpdates(); }), "<no error>");
  EXPECT_EQ(failedMessage(controller->state()), "Bad state: The update was cancelled.");
  EXPECT_TRUE(folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_index_")).isEmpty());
}

TEST_F(UpdaterControllerTest, ASecondControllerOverTheSameStoreWaitsForTheFirstInstall) {
  auto first = makeController();
  auto second = makeController();
  awaitTask(first->downloadUpdate());
  // Both controllers now hold a release that is ready, so whatever stops the second install has to
  // come from what the two share and not from a missing download.
  awaitTask(second->downloadUpdate());
  ScriptedChannelHandler slowPlugin(true);
  HandOffGate gate;
  slowPlugin.answerWith("installUpdate", gate.heldAnswer());
  auto install = [&]() -> QCoro::Task<void> { co_await first->restartApp(); };
  QCoro::Task<void> running = install();
  // The refusal comes before the second controller changes its state, which is why it remains
  // UpdateReadyToInstall and the same download can be tried again.
  EXPECT_EQ(errorOf([&] { return second->restartApp(); }),
            "Bad state: An install attempt is already in progress.");
  EXPECT_TRUE(std::holds_alternative<UpdateReadyToInstall>(second->state()));
  gate.open();
  awaitTask(std::move(running));
  // The reason has changed: the first attempt is over, but its marker is on disk, and an install
  // that has not been resolved by a later start blocks the next one.
  EXPECT_EQ(errorOf([&] { return second->restartApp(); }),
            "Bad state: A pending install must be recovered before another install.");
}

TEST_F(UpdaterControllerTest, FollowsTheTransitionsOfChecksAndDownloads) {
  // No newer release.
  handler_.answer("getCurrentVersionInfo", ChannelValue(versionInfo("1.5.0", "150")));
  auto controller = makeController();
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(controller->state()));
  EXPECT_THAT(controller->diagnostics().entries().back().message.toStdString(), "No update is available.");
  ManualUpdateCheckResult result{};
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckUpToDate);
  // Calls that do not fit the state throw to the caller and leave UpdateIdle in place; they do not
  // turn it into a failure.
  EXPECT_EQ(errorOf([&] { return controller->downloadUpdate(); }),
            "Bad state: No zip-first update is available.");
  EXPECT_EQ(errorOf([&] { return controller->restartApp(); }),
            "Bad state: No downloaded update is ready to install.");
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(controller->state()));

  // Skipped, then a newer version is offered all the same.
  handler_.answer("getCurrentVersionInfo", ChannelValue(versionInfo("1.0.0", "100")));
  // The same controller now finds an update, so the running version is asked for again at each of
  // these checks and not remembered from the start.
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckAvailable);
  // The skip shows at the next check: the same 1.5.0 then counts as up to date, and the
  // diagnostics give the reason.
  controller->makeSkipUpdate();
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckUpToDate);
  EXPECT_EQ(controller->diagnostics().entries().back().message, QStringLiteral("Update 1.5.0 is skipped."));
  // The version stays 1.5.0 and only the mandatory flag changes. A mandatory release is offered in
  // spite of the skip, and its download is then marked as required.
  release_.item().insert_or_assign(QStringLiteral("mandatory"), JsonValue::boolean(true));
  release_.publishOn(server_);
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckAvailable);
  EXPECT_TRUE(std::get<UpdateAvailable>(controller->state()).mandatory);
  awaitTask(controller->downloadUpdate());
  EXPECT_TRUE(std::get<UpdateReadyToInstall>(controller->state()).required);

  // A running version the plugin cannot tell.
  handler_.answer("getCurrentVersionInfo", ChannelValue());
  // Neither answer yields a version: the first is an empty value, the second a text of one space.
  // The check fails instead of comparing the release with nothing.
  handler_.answer("getCurrentVersion", ChannelValue(" "));
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckFailed);
  EXPECT_EQ(failedMessage(controller->state()), "Bad state: Current app version is unavailable.");

  // No address.
  auto unaddressed = std::make_unique<VernaLiftController>(
      std::nullopt, testing_support::releaseTestKey().keyMap(), store_, [] { return kNow; });
  // Without an address the start stays quiet in UpdateIdle. The missing address becomes an error
  // when a check is asked for explicitly.
  awaitTask(unaddressed->startup());
  EXPECT_TRUE(std::holds_alternative<UpdateIdle>(unaddressed->state()));
  awaitTask([&]() -> QCoro::Task<void> { result = co_await unaddressed->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckFailed);
  EXPECT_EQ(failedMessage(unaddressed->state()), "Bad state: App archive URL is not set.");
}

TEST_F(UpdaterControllerTest, DownloadsAgainFromAFailedDownloadWithoutRequiringTheInstall) {
  release_.item().insert_or_assign(QStringLiteral("mandatory"), JsonValue::boolean(true));
  release_.publishOn(server_);
  auto controller = makeController();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()))
      << failedMessage(controller->state()).toStdString();
  EXPECT_TRUE(std::get<UpdateAvailable>(controller->state()).mandatory);

  corruptArtifact_ = true;
  // The changed artifact has the right length, so the download runs through and fails on its
  // content. The error thrown to the caller and the one held in the state are described by the
  // same text.
  const QString firstError = errorOf([&] { return controller->downloadUpdate(); });
  EXPECT_THAT(firstError.toStdString(), ::testing::StartsWith("FileSystemException: "));
  EXPECT_EQ(failedMessage(controller->state()), firstError);
  EXPECT_EQ(controller->diagnostics().entries().back().message, QStringLiteral("Download failed."));
  EXPECT_TRUE(folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_stage_")).isEmpty());

  corruptArtifact_ = false;
  // Called directly in the failed state: the release found by the earlier check is still known, so
  // a retry needs no new check.
  awaitTask(controller->downloadUpdate());
  const auto* ready = std::get_if<UpdateReadyToInstall>(&controller->state());
  ASSERT_NE(ready, nullptr) << failedMessage(controller->state()).toStdString();
  // The release is mandatory, yet this download does not come out as required, because it started
  // from UpdateFailed and not from the mandatory offer. Compare the transitions test, where a
  // download from the offer gives true.
  EXPECT_FALSE(ready->required);
  awaitTask(controller->restartApp());
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  EXPECT_EQ(handler_.callsOf("installUpdate").size(), 1u);
}

TEST_F(UpdaterControllerTest, OffersAFreshInstallAndOpensOnlyWebAddresses) {
  testing_support::setMember(
      release_.item(), QStringLiteral("freshInstall"),
      JsonValue::object({{QStringLiteral("downloadUrl"),
                          testing_support::text(QStringLiteral("https://example.invalid/get"))}}));
  release_.publishOn(server_);
  auto controller = makeController();
  const auto* fresh = std::get_if<UpdateFreshInstallRequired>(&controller->state());
  ASSERT_NE(fresh, nullptr) << failedMessage(controller->state()).toStdString();
  // Fresh-install information on its own requires nothing. With an enforced support policy the
  // same state comes out as required, as the policy test shows.
  EXPECT_FALSE(fresh->required);
  EXPECT_EQ(errorOf([&] { return controller->downloadUpdate(); }),
            "Bad state: This update must be installed from a fresh download.");

  testing_support::OpenedUrls opened;
  // Routes both schemes to a recording object, so no browser is started. The file scheme is caught
  // too: if such an address were passed on, it would appear in the record and break the count
  // below.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  controller->openFreshInstallDownload();
  EXPECT_THAT(opened.urls, ::testing::ElementsAre(QUrl(QStringLiteral("https://example.invalid/get"))));

  testing_support::setMember(release_.item(), QStringLiteral("freshInstall.downloadUrl"),
                             testing_support::text(QStringLiteral("file:///usr/bin/true")));
  release_.publishOn(server_);
  // The controller keeps the address from its last check, so the changed index has to be fetched
  // before the button's action can meet it.
  awaitTask([&]() -> QCoro::Task<void> { co_await controller->checkForUpdates(); }());
  QString error;
  // openFreshInstallDownload is a plain call without a task to await, so errorOf cannot be used
  // for it.
  try {
    controller->openFreshInstallDownload();
  } catch (const UpdateError& caught) {
    error = describeUpdateError(caught);
  }
  EXPECT_EQ(error, "Invalid argument url: Only http(s) URLs can be opened. (file:///usr/bin/true)");
  EXPECT_EQ(opened.urls.size(), 1u);
  // The handlers are registered for the whole process and point at a local object. They have to be
  // removed before it goes out of scope, or a later openUrl would reach a destroyed receiver.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(UpdaterControllerTest, IgnoresADownloadThatANewerCheckSuperseded) {
  auto controller = makeController();
  slowBytes_ = true;
  bool checked = false;
  std::optional<UpdateState> stateAfterCheck;
  QObject::connect(controller.get(), &VernaLiftController::stateChanged, [&] {
    // Waits until some bytes have arrived, so that the check cuts into a transfer that is under
    // way. The flag is set before the check starts, because further changes of state run this
    // handler again, even from within the check.
    if (!checked && std::holds_alternative<UpdateDownloading>(controller->state()) &&
        std::get<UpdateDownloading>(controller->state()).receivedBytes > 0) {
      checked = true;
      // The pointer is passed as a parameter and not captured: parameters are copied into the
      // coroutine's frame, while captures would vanish with this temporary closure. The returned
      // task is dropped, and the QCoro coroutine nevertheless runs on to its end.
      [](VernaLiftController* target) -> QCoro::Task<void> {
        co_await target->checkForUpdates();
      }(controller.get());
    }
  });
  // The overtaken download ends without an exception. Its outcome is dropped: the state is the
  // offer made by the newer check, nothing is ready to install, and its stage is gone.
  awaitTask(controller->downloadUpdate());
  ASSERT_TRUE(checked);
  EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()));
  EXPECT_EQ(errorOf([&] { return controller->restartApp(); }),
            "Bad state: No downloaded update is ready to install.");
  EXPECT_TRUE(folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_stage_")).isEmpty());
}

TEST_F(UpdaterControllerTest, OffersReleasesAsTheSupportPolicyAndTheSkipSay) {
  // The running 1.0.0 is below an enforced policy: blocked, and a download is required.
  release_.index.insert_or_assign(
      QStringLiteral("supportPolicy"),
      testing_support::jsonOf(
          R"({"minimumSupportedVersion":"1.2.0","enforcedAfter":"2026-01-01T00:00:00Z"})"));
  release_.publishOn(server_);
  auto controller = makeController();
  ASSERT_TRUE(std::holds_alternative<UpdateBlockedBySupportPolicy>(controller->state()))
      << failedMessage(controller->state()).toStdString();
  // Skipping does not lift the block, as the next check shows, but it is remembered all the same:
  // it takes effect further down, once the policy is gone.
  controller->makeSkipUpdate();
  ManualUpdateCheckResult result{};
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckBlockedBySupportPolicy);
  awaitTask(controller->downloadUpdate());
  EXPECT_TRUE(std::get<UpdateReadyToInstall>(controller->state()).required);

  // Fresh-install information wins over the enforced policy, and is required.
  testing_support::setMember(release_.item(), QStringLiteral("freshInstall"),
                             testing_support::jsonOf(R"({"downloadUrl":"https://example.invalid/get"})"));
  release_.publishOn(server_);
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckFreshInstallRequired);
  EXPECT_TRUE(std::get<UpdateFreshInstallRequired>(controller->state()).required);

  // Without the policy the skipped 1.5.0 is not offered, a 1.5.1 is.
  release_.index.erase(QStringLiteral("supportPolicy"));
  testing_support::setMember(release_.item(), QStringLiteral("freshInstall"), std::nullopt);
  release_.publishOn(server_);
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckUpToDate);
  // The version stands both in the signed descriptor and in the index item, so the two are changed
  // together. The build stays 150; the new version text alone is enough for the skip of 1.5.0 no
  // longer to match.
  testing_support::setMember(release_.descriptor, QStringLiteral("version"),
                             testing_support::text(QStringLiteral("1.5.1")));
  testing_support::setMember(release_.item(), QStringLiteral("version"),
                             testing_support::text(QStringLiteral("1.5.1")));
  release_.publishOn(server_);
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckAvailable);
}

TEST(UpdaterControllerIdTest, MakesLowerCaseVersionFourIds) {
  const QRegularExpression pattern(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  // Repeated ids would collapse into one entry, so 200 entries after 200 rounds mean no repeats.
  // Version 4 ids carry 122 random bits, which makes a chance repeat out of the question in
  // practice.
  QSet<QString> seen;
  for (int round = 0; round < 200; ++round) {
    const QString id = VernaLiftController::createInstallTransactionId();
    EXPECT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200);
}

// One start after a hand-off: what the plugin and the running version say, and what must then be
// true of the state, the stage, the marker, the note and the server.
struct RecoveryRow {
  const char* name;
  // Without a value the plugin has no answer to the status call at all. That is fine while the
  // target version is already running, and otherwise leaves the install unverified.
  std::optional<MethodResult> status;
  ChannelValue::Map runningVersion;
  // Compared with a text the test builds from the state: "installing", "idle", or the failure's
  // message with "(administrator)" or "(refused for earlier)" added when those apply.
  const char* stateAfter;
  bool stageRemoved;
  bool markerCleared;
  // Whether the start went on to a check, seen from requests that reached the release server
  // during it.
  bool checkFollows;
  // The note of an earlier install left for an administrator, planted before the start: "kept",
  // "cleared", or "this" (it names this transaction now).
  const char* noteAfter;
  // A file is planted in the stage after it was sealed.
  bool stageChanged = false;
  // What the note names before the start: "earlier", "none" (no note), or "this" (this transaction).
  const char* noteBefore = "earlier";
};

ChannelValue::Map statusOf(const std::string& id, const char* state, const char* resultCode) {
  return {{"transactionId", id}, {"state", state}, {"resultCode", resultCode}};
}

// Once the transaction cannot change any more (a final answer, or the target already running), the
// marker goes, even when the stage stays; while it may still be pending, the marker stays.
TEST_F(UpdaterControllerTest, ResolvesAPendingInstallAtStart) {
  const ChannelValue::Map target = versionInfo("1.5.0", "150");
  const ChannelValue::Map old = versionInfo("1.0.0", "100");
  // A function of the id, because each hand-off creates a new transaction id that the scripted
  // status has to repeat. An answer with a different id counts as no verification, as the last row
  // shows.
  const auto rows = [&](const std::string& id) {
    // A running target needs both version and build to match: 1.5.0 with build 149 fails even
    // though the helper says completed. Among the failures, the stage is removed only when the
    // helper reports rolledBack or expired with succeeded and the stage is unchanged. An earlier
    // note is cleared by completed or rolledBack, which show that the helper took the install on,
    // and is kept when the transaction expired.
    return std::vector<RecoveryRow>{
        {"prepared, recovery required", statusOf(id, "prepared", "recoveryRequired"), old, "installing",
         false, false, false, "kept"},
        {"completed, target running", statusOf(id, "completed", "succeeded"), target, "idle", true, true,
         true, "cleared"},
        {"target running: the helper is not asked", std::nullopt, target, "idle", true, true, true,
         "cleared"},
        {"completed, other build", statusOf(id, "completed", "succeeded"), versionInfo("1.5.0", "149"),
         "Bad state: Pending install did not complete after relaunch.", false, true, false, "cleared"},
        {"completed, other version", statusOf(id, "completed", "succeeded"), versionInfo("1.4.0", "150"),
         "Bad state: Pending install did not complete after relaunch.", false, true, false, "cleared"},
        {"rolled back, succeeded", statusOf(id, "rolledBack", "succeeded"), old,
         "Bad state: Native helper did not confirm a completed install.", true, true, false, "cleared"},
        {"rolled back, succeeded, stage changed", statusOf(id, "rolledBack", "succeeded"), old,
         "Bad state: Native helper did not confirm a completed install.", false, true, false, "cleared",
         true},
        {"never taken on, another left for an administrator", statusOf(id, "expired", "succeeded"), old,
         "Bad state: Native helper did not confirm a completed install. (administrator) (refused for "
         "earlier)",
         true, true, false, "kept"},
        {"never taken on, no note", statusOf(id, "expired", "succeeded"), old,
         "Bad state: Native helper did not confirm a completed install.", true, true, false, "cleared", false,
         "none"},
        {"never taken on, the note names this transaction", statusOf(id, "expired", "succeeded"), old,
         "Bad state: Native helper did not confirm a completed install.", true, true, false, "this", false,
         "this"},
        {"expired, rejected", statusOf(id, "expired", "rejected"), old,
         "Bad state: Native helper did not confirm a completed install.", false, true, false, "kept"},
        {"unknown to the helper", statusOf(id, "unknown", "none"), old,
         "Bad state: Native helper did not confirm a completed install.", false, true, false, "kept"},
        {"manual action required", statusOf(id, "manualActionRequired", "rejected"), old,
         "Bad state: Native helper did not confirm a completed install. (administrator)", false, true, false,
         "this"},
        {"manual action required, record unreadable", statusOf(id, "manualActionRequired", "invalidResponse"),
         old, "Bad state: Native helper did not confirm a completed install.", false, true, false, "kept"},
        {"no plugin", std::nullopt, old, "Bad state: Could not verify native install transaction status.",
         false, false, false, "kept"},
        {"another transaction", statusOf("1f8fad5b-d9cb-469f-a165-70867728950e", "completed", "succeeded"),
         old, "Bad state: Could not verify native install transaction status.", false, false, false, "kept"},
    };
  };
  // The id plays no part in the number of rows, so an empty one will do for counting them.
  const std::size_t rowCount = rows("").size();
  for (std::size_t index = 0; index < rowCount; ++index) {
    // The previous row may have left 1.5.0 as the running version, and with that no update would
    // be offered and handOff could not download anything.
    handler_.answer("getCurrentVersionInfo", ChannelValue(versionInfo("1.0.0", "100")));
    const QString stage = handOff();
    const auto marker = store_.readPendingInstall(QStringLiteral("stable"));
    ASSERT_TRUE(marker.has_value());
    const RecoveryRow row = rows(marker->transactionId->toStdString())[index];
    SCOPED_TRACE(row.name);
    if (row.stageChanged) {
      QFile planted(stage + QStringLiteral("/planted"));
      ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    }
    // The note is written after the hand-off, because an install that the helper answers removes
    // the note. Comparing with a string_view compares the characters, where two plain char
    // pointers would be compared by address.
    if (row.noteBefore != std::string_view("none")) {
      store_.writeAdministratorNote(row.noteBefore == std::string_view("this") ? *marker->transactionId
                                                                               : QStringLiteral("earlier"));
    } else {
      store_.clearAdministratorNote();
    }
    handler_.answer("getCurrentVersionInfo", ChannelValue(row.runningVersion));
    if (row.status) {
      handler_.answer("resolvePendingInstallTransactionAfterExit", *row.status);
    } else {
      // Removes the answer that an earlier row scripted; otherwise that answer would still be
      // given, although for an older transaction.
      handler_.forget("resolvePendingInstallTransactionAfterExit");
    }
    // Counted just before the start, since the hand-off above has already made requests of its
    // own.
    const qsizetype requestsBefore = server_.requestCount();
    auto controller = makeController();
    const UpdateState& state = controller->state();
    const auto* failed = std::get_if<UpdateFailed>(&state);
    const std::string stateText =
        std::holds_alternative<UpdateInstalling>(state) ? "installing"
        : failed != nullptr
            ? failedMessage(state).toStdString() + (failed->leftForAdministrator ? " (administrator)" : "") +
                  (failed->report && failed->report->toPlainText().contains(QStringLiteral(
                                         "refused the install because an earlier install (earlier) was left"))
                       ? " (refused for earlier)"
                       : "")
        : std::holds_alternative<UpdateIdle>(state) ? "idle"
                                                    : "other";
    EXPECT_EQ(stateText, row.stateAfter);
    EXPECT_EQ(!QFileInfo::exists(stage), row.stageRemoved);
    EXPECT_EQ(!store_.readPendingInstall(QStringLiteral("stable")).has_value(), row.markerCleared);
    EXPECT_EQ(server_.requestCount() > requestsBefore, row.checkFollows);
    const std::optional<QString> note = store_.readAdministratorNote();
    // The stored note can only equal one of the two ids planted or written here. With std::string
    // on the other side the texts are compared and not the pointers.
    EXPECT_EQ(!note                               ? "cleared"
              : note == QStringLiteral("earlier") ? "kept"
              : note == marker->transactionId     ? "this"
                                                  : "other",
              std::string(row.noteAfter));
    controller.reset();
    // Some rows keep their marker on purpose. Left in place, it would make the next row's hand-off
    // fail as an install that must be recovered first.
    store_.clearPendingInstall();
  }
}

// After a changed stage's transaction ended, a new check stages the release again in a new folder and
// hands it off; the changed stage stays as it is.
TEST_F(UpdaterControllerTest, AChangedStageDoesNotBlockTheNextInstall) {
  const QString changed = handOff();
  QFile planted(changed + QStringLiteral("/planted"));
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.close();
  const auto marker = store_.readPendingInstall(QStringLiteral("stable"));
  ASSERT_TRUE(marker.has_value());
  // For an unchanged stage this status leads to its removal, as the table above shows. The planted
  // file makes the difference: the folder stays, while the transaction still ends and its marker
  // goes.
  handler_.answer("resolvePendingInstallTransactionAfterExit",
                  ChannelValue(statusOf(marker->transactionId->toStdString(), "rolledBack", "succeeded")));
  auto controller = makeController();
  ASSERT_TRUE(std::holds_alternative<UpdateFailed>(controller->state()));
  ManualUpdateCheckResult result{};
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckAvailable);
  awaitTask(controller->downloadUpdate());
  awaitTask(controller->restartApp());
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  EXPECT_NE(stagingPathOfMarker(), changed);
  EXPECT_TRUE(QFileInfo::exists(changed + QStringLiteral("/planted")));
}

// A transaction the helper left to a person is final: the start clears the marker, shows the failure
// and says what it means, and the next install is the helper's to refuse, not the application's.
TEST_F(UpdaterControllerTest, AManualActionEndsThePendingInstallAndTheNextInstallGoesToTheHelper) {
  const QString stage = handOff();
  const auto marker = store_.readPendingInstall(QStringLiteral("stable"));
  ASSERT_TRUE(marker.has_value());
  handler_.answer(
      "resolvePendingInstallTransactionAfterExit",
      ChannelValue(statusOf(marker->transactionId->toStdString(), "manualActionRequired", "rejected")));
  auto controller = makeController();
  EXPECT_EQ(failedMessage(controller->state()),
            "Bad state: Native helper did not confirm a completed install.");
  const auto* failed = std::get_if<UpdateFailed>(&controller->state());
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(failed->report);
  EXPECT_TRUE(failed->report->toPlainText().contains(QStringLiteral("left for an administrator to settle")))
      << failed->report->toPlainText().toStdString();
  EXPECT_FALSE(store_.readPendingInstall(QStringLiteral("stable")).has_value());
  // The start replaces the marker with a note that holds the id of this transaction, so later
  // refusals can name the install that is waiting for a person.
  EXPECT_EQ(store_.readAdministratorNote(), marker->transactionId);
  // The person may need what the helper was given: the stage stays.
  EXPECT_TRUE(QFileInfo::exists(stage));

  ManualUpdateCheckResult result{};
  awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
  EXPECT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckAvailable);
  awaitTask(controller->downloadUpdate());
  // With the marker gone nothing in the application stops this attempt. It reaches the plugin,
  // whose scripted answer is still the fixture's success.
  EXPECT_EQ(errorOf([&] { return controller->restartApp(); }), "<no error>");
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  EXPECT_NE(stagingPathOfMarker(), QString());
}

// While the start's note says that an earlier install was left for an administrator, the helper's
// refusal (it ends before it answers) shows as that; any other failure, or the same refusal without
// the note, is the ordinary one. The refused install's marker stays until the next start, so a retry in
// the same session is refused before the hand-off: while the note is there, that shows as the same. An
// install the helper answered removes the note.
TEST_F(UpdaterControllerTest, AnInstallRefusedWhileOneIsLeftForAnAdministratorSaysSo) {
  const runner::PlatformError helperExited{"helperExited",
                                           "The install helper exited with code 5 before it answered.",
                                           ChannelValue::Map{{"exitCode", 5}}};
  const runner::PlatformError helperRejected{
      "helperRejected", "The install helper reserved another transaction.", {}};
  const QString leftLine = QStringLiteral(
      "The install helper refused the install because an earlier install (%1) was left for an "
      "administrator to settle; see the system log (VernaLift.InstallHelper.ProtocolV1).");
  const QString waitingLine = QStringLiteral(
      "The install waits for the pending install that the install helper refused while an earlier install "
      "(%1) is left for an administrator to settle; once it is settled, a restart of the application lets "
      "updates through.");
  const QString earlier = QStringLiteral("0b7e4a4c-2f35-4c1e-9d6a-5b8f1e2d3c4a");
  const QByteArray notePath = QFile::encodeName(store_.administratorNotePath());
  struct Row {
    const char* name;
    // "noted", "none", or "unreadable" (a FIFO in the note's place).
    std::string note;
    runner::PlatformError answer;
    bool leftForAdministrator;
    // A line the report holds.
    QString reported;
    // Whether the retry in the same session, refused for the pending install, says the same.
    bool retryLeftForAdministrator;
  };
  const Row rows[] = {
      {"noted, the helper ended before it answered", "noted", helperExited, true, leftLine.arg(earlier),
       true},
      {"no note, the helper ended before it answered", "none", helperExited, false,
       QStringLiteral("Install failed."), false},
      // The note still says that the helper refuses every install until a person acted.
      {"noted, another failure", "noted", helperRejected, false, QStringLiteral("Install failed."), true},
      // The read set the FIFO aside: the retry finds no note.
      {"an unreadable note, the helper ended before it answered", "unreadable", helperExited, false,
       QStringLiteral("Administrator note read failed."), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.note == "noted") {
      store_.writeAdministratorNote(earlier);
    } else if (row.note == "unreadable") {
      // mkfifo creates only the last part of the path, and in this row nothing has yet written a
      // note that would have created the folder.
      QDir().mkpath(QFileInfo(store_.administratorNotePath()).absolutePath());
      ASSERT_EQ(::mkfifo(notePath.constData(), 0600), 0);
    }
    handler_.answer("installUpdate", row.answer);
    auto controller = makeController();
    awaitTask(controller->downloadUpdate());
    // The plugin's error is thrown to the caller and also kept in the state, where the flag and
    // the report are read.
    EXPECT_NE(errorOf([&] { return controller->restartApp(); }), "<no error>");
    const auto* failed = std::get_if<UpdateFailed>(&controller->state());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->leftForAdministrator, row.leftForAdministrator);
    ASSERT_TRUE(failed->report);
    const QString report = failed->report->toPlainText();
    EXPECT_TRUE(report.contains(row.reported)) << report.toStdString();
    // The line about the earlier install must appear exactly when the flag is set. In the row with
    // another failure the note exists too, and the line must be absent.
    EXPECT_EQ(report.contains(leftLine.arg(earlier)), row.leftForAdministrator) << report.toStdString();
    // A refused install leaves the note as it was. The unreadable row is left out, because the
    // FIFO has already been moved aside by then and there is nothing left to compare.
    if (row.note != "unreadable") {
      EXPECT_EQ(store_.readAdministratorNote(),
                row.note == "noted" ? std::optional<QString>(earlier) : std::nullopt);
    }

    // Retry: a check and a new download, then the install.
    ManualUpdateCheckResult result{};
    awaitTask([&]() -> QCoro::Task<void> { result = co_await controller->checkForUpdates(); }());
    ASSERT_EQ(result, ManualUpdateCheckResult::ManualUpdateCheckAvailable);
    awaitTask(controller->downloadUpdate());
    // The refused attempt had written its marker before the hand-off, and this marker now stops
    // the retry before the plugin is asked again.
    EXPECT_EQ(errorOf([&] { return controller->restartApp(); }),
              "Bad state: A pending install must be recovered before another install.");
    const auto* retried = std::get_if<UpdateFailed>(&controller->state());
    ASSERT_NE(retried, nullptr);
    // Can differ from the first attempt: with a note and some other failure the first is an
    // ordinary failure, while the retry, blocked by the marker, is put down to the earlier
    // install.
    EXPECT_EQ(retried->leftForAdministrator, row.retryLeftForAdministrator);
    ASSERT_TRUE(retried->report);
    EXPECT_EQ(retried->report->toPlainText().contains(waitingLine.arg(earlier)),
              row.retryLeftForAdministrator)
        << retried->report->toPlainText().toStdString();
    controller.reset();
    store_.clearPendingInstall();
    // Marker and note are both removed, since the row without a note relies on finding none and a
    // leftover marker would block the next hand-off.
    store_.clearAdministratorNote();
  }

  // The counterpart to the rows: the same note, but the helper answers the install, and that is
  // what removes it.
  store_.writeAdministratorNote(earlier);
  handler_.answer("installUpdate", ChannelValue());
  auto controller = makeController();
  awaitTask(controller->downloadUpdate());
  awaitTask(controller->restartApp());
  EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
  EXPECT_EQ(store_.readAdministratorNote(), std::nullopt);
}

TEST_F(UpdaterControllerTest, MatchesTheRunningVersionAgainstWhatTheMarkerNames) {
  struct Row {
    const char* name;
    std::optional<QString> updateVersion;
    std::optional<std::int64_t> build;
    ChannelValue::Map running;
    const char* stateAfter;
  };
  // A marker is matched on what it names. With the version alone, build 7 is as good as 150; with
  // the build alone, 9.9.9 passes because its build is 150; with neither there is nothing to
  // match, so even the right version counts as not completed.
  const Row rows[] = {
      {"version only, any build", QStringLiteral("1.5.0"), std::nullopt, versionInfo("1.5.0", "7"), "idle"},
      {"build only", std::nullopt, 150, versionInfo("9.9.9", "150"), "idle"},
      {"neither", std::nullopt, std::nullopt, versionInfo("1.5.0", "150"),
       "Bad state: Pending install did not complete after relaunch."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateInstallRecoveryMarker marker;
    marker.createdAt = kNow;
    marker.packageVersion = QStringLiteral("3.2.1");
    marker.platform = QStringLiteral("linux");
    marker.channel = QStringLiteral("stable");
    marker.updateVersion = row.updateVersion;
    marker.updateBuildNumber = row.build;
    // No transaction id: the running version alone decides; a path without the stage prefix is
    // left alone.
    marker.stagingPath = folders_.temp() + QStringLiteral("/elsewhere/stage");
    // The folder has to exist, or the check at the end that it was left alone would prove nothing.
    QDir().mkpath(*marker.stagingPath);
    store_.writePendingInstall(marker);
    handler_.answer("getCurrentVersionInfo", ChannelValue(row.running));
    auto controller = makeController();
    const std::string stateText = std::holds_alternative<UpdateFailed>(controller->state())
                                      ? failedMessage(controller->state()).toStdString()
                                      : "idle";
    EXPECT_EQ(stateText, row.stateAfter);
    EXPECT_TRUE(QFileInfo::exists(*marker.stagingPath));
    store_.clearPendingInstall();
  }
}

// Text that is not JSON is no marker: the hand-off goes ahead and replaces it.
TEST_F(UpdaterControllerTest, AMarkerThatIsNotJsonReadsAsNone) {
  QDir().mkpath(QFileInfo(store_.path()).absolutePath());
  QFile file(store_.path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not json");
  file.close();
  auto controller = makeController();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()));
  // The first diagnostic entry is already that of the check, so the recovery before it reported
  // nothing about the unusable text.
  EXPECT_THAT(controller->diagnostics().entries().front().message.toStdString(),
              "Checking for updates from " + server_.url(testing::kIndexPath).toString().toStdString());
  awaitTask(controller->downloadUpdate());
  awaitTask(controller->restartApp());
  EXPECT_EQ(handler_.callsOf("installUpdate").size(), 1U);
  EXPECT_FALSE(stagingPathOfMarker().isEmpty());
}

// Empty when the state is not a failure and also when a failure has no report, so a test that
// looks for a line in it simply does not find one.
QString reportOf(const UpdateState& state) {
  const auto* failed = std::get_if<UpdateFailed>(&state);
  return failed == nullptr || !failed->report ? QString() : failed->report->toPlainText();
}

// What can never be read as a marker (no regular file, too large, not decodable), and anything but a
// folder in the place of the update client's folder, neither blocks the start nor makes "Restart now"
// do nothing: one install ends in UpdateFailed with the reason, whose report says where the node went,
// moved as it is beside its place; the next one hands off.
TEST_F(UpdaterControllerTest, AMarkerThatCannotBeReadFailsOneInstallVisiblyThenMovesAside) {
  const QString folder = QFileInfo(store_.path()).absolutePath();
  const QString parent = QFileInfo(folder).absolutePath();
  const QByteArray path = QFile::encodeName(store_.path());
  const QByteArray folderPath = QFile::encodeName(folder);
  const QString elsewhere = folders_.data() + QStringLiteral("/elsewhere.json");
  const QString notRegular = QStringLiteral("FormatException: Recovery marker is not a regular file.");
  const QString notAFolder = QStringLiteral("FormatException: Recovery marker folder is not a directory.");
  struct Row {
    const char* name;
    // An ASSERT inside one of these functions returns from that function only; the loop goes on
    // and the checks after it show the failure.
    std::function<void()> plant;
    QString error;
    // The node planted takes the place of the update client's folder, not of the marker.
    bool inTheFoldersPlace = false;
  };
  const Row rows[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); }, notRegular},
      {"a folder", [&] { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); }, notRegular},
      {"a link", [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()), 0); },
       notRegular},
      {"a file over 1 MiB",
       [&] {
         // 1024 * 1024 + 1 is 1048577 bytes, one more than the limit. The QFile closes and flushes
         // when the function ends, before the controller starts.
         QFile file(store_.path());
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QByteArray(1024 * 1024 + 1, ' '));
       },
       QStringLiteral("FormatException: Recovery marker is too large.")},
      {"a marker without createdAt",
       [&] {
         QFile file(store_.path());
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("{\"packageVersion\":\"3.2.1\",\"platform\":\"linux\",\"channel\":\"stable\"}");
       },
       QStringLiteral("FormatException: Recovery marker is missing createdAt.")},
      {"a file for the folder",
       [&] {
         std::filesystem::remove_all(folderPath.toStdString());
         QFile file(folder);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
       },
       notAFolder, true},
      {"a FIFO for the folder",
       [&] {
         std::filesystem::remove_all(folderPath.toStdString());
         ASSERT_EQ(::mkfifo(folderPath.constData(), 0600), 0);
       },
       notAFolder, true},
      {"a dangling link for the folder",
       [&] {
         std::filesystem::remove_all(folderPath.toStdString());
         ASSERT_EQ(::symlink(QFile::encodeName(parent + QStringLiteral("/nowhere")).constData(),
                             folderPath.constData()),
                   0);
       },
       notAFolder, true},
      {"a looping link for the folder",
       [&] {
         std::filesystem::remove_all(folderPath.toStdString());
         ASSERT_EQ(::symlink(folderPath.constData(), folderPath.constData()), 0);
       },
       notAFolder, true},
  };
  // The rows need a folder to plant the marker in, and the link needs an existing target. A link
  // to a real file shows that the link itself is refused rather than followed.
  ASSERT_TRUE(QDir().mkpath(folders_.data()));
  QFile target(elsewhere);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.close();
  ASSERT_TRUE(QDir().mkpath(parent));
  ASSERT_EQ(::mkdir(folderPath.constData(), 0700), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.plant();
    const QFileInfo place(row.inTheFoldersPlace ? folder : store_.path());
    // The handler's record of calls grows over all the rows, so each row compares with the number
    // before it.
    const std::size_t handOffsBefore = handler_.callsOf("installUpdate").size();
    auto controller = makeController();
    // The start still offers the release: the unreadable marker does not surface until an install
    // is tried.
    ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()));
    awaitTask(controller->downloadUpdate());
    EXPECT_EQ(errorOf([&] { return controller->restartApp(); }), row.error);
    EXPECT_EQ(failedMessage(controller->state()), row.error);
    EXPECT_EQ(handler_.callsOf("installUpdate").size(), handOffsBefore);
    // QDir leaves FIFOs and dangling links out of a listing unless QDir::System is set, and both
    // are among the nodes that get moved aside.
    const QStringList aside = place.absoluteDir().entryList({place.fileName() + QStringLiteral(".refused-*")},
                                                            QDir::AllEntries | QDir::Hidden | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = place.absolutePath() + QLatin1Char('/') + aside.front();
    EXPECT_TRUE(reportOf(controller->state())
                    .contains(QStringLiteral("Unreadable recovery marker moved to ") + asidePath));
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well to
    // show that nothing at all is left in the place.
    EXPECT_FALSE(QFileInfo(store_.path()).exists() || QFileInfo(store_.path()).isSymLink());

    // Called again without a new check or download: the stage from before the failure is still
    // usable, and with the node out of the way the marker can be written.
    awaitTask(controller->restartApp());
    EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
    EXPECT_EQ(handler_.callsOf("installUpdate").size(), handOffsBefore + 1);
    controller.reset();
    store_.clearPendingInstall();
    // The name begins with the same prefix in the next row, which expects exactly one such entry.
    // remove_all deletes a link itself and does not follow it, so the linked file survives, as
    // checked at the end.
    std::filesystem::remove_all(asidePath.toStdString());
  }
  EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

// A helper out of reach at every start keeps the marker, and refuses every install, only while the
// marker is younger than a stage is kept: an older one, or one dated as far ahead, goes with the
// failure shown and logged once more, its stage stays for the sweep, and the next start offers the
// release and hands it off anew.
TEST_F(UpdaterControllerTest, AnUnverifiableInstallStopsBlockingOnceItsMarkerOutlivedItsStage) {
  using std::chrono::hours;
  struct Row {
    const char* name;
    hours sinceHandOff;
    // The helper answers for another transaction instead of being unavailable.
    bool otherTransaction;
    bool markerCleared;
  };
  // The limit is seven days and counts in both directions: at 6 days the marker stays and at
  // exactly 7 it goes; a clock one day back keeps it and one 8 days back does not.
  const Row rows[] = {
      {"helper unavailable, 6 days on", hours(6 * 24), false, false},
      {"helper unavailable, 7 days on", hours(7 * 24), false, true},
      {"helper answering for another transaction, 8 days on", hours(8 * 24), true, true},
      {"clock set back a day", hours(-24), false, false},
      {"clock set back 8 days", hours(-8 * 24), false, true},
  };
  const QString unverified = QStringLiteral("Bad state: Could not verify native install transaction status.");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    handler_.answer("getCurrentVersionInfo", ChannelValue(versionInfo("1.0.0", "100")));
    const QString stage = handOff();
    const auto marker = store_.readPendingInstall(QStringLiteral("stable"));
    ASSERT_TRUE(marker.has_value());
    if (row.otherTransaction) {
      handler_.answer(
          "resolvePendingInstallTransactionAfterExit",
          ChannelValue(statusOf("1f8fad5b-d9cb-469f-a165-70867728950e", "completed", "succeeded")));
    } else {
      handler_.forget("resolvePendingInstallTransactionAfterExit");
    }
    // The hand-off was dated kNow, so the offset is the marker's age at the next start. Seven
    // days, for example, add 604800000000 microseconds.
    const UpdateInstant later = UpdateInstant::fromMicroseconds(
        kNow.microseconds() +
        std::chrono::duration_cast<std::chrono::microseconds>(row.sinceHandOff).count());

    auto controller = makeController(std::nullopt, later);
    // The failure is the same whether the marker stays or goes. The difference shows in the store
    // and in the extra line of the report.
    EXPECT_EQ(failedMessage(controller->state()), unverified);
    EXPECT_EQ(!store_.readPendingInstall(QStringLiteral("stable")).has_value(), row.markerCleared);
    EXPECT_EQ(reportOf(controller->state()).contains(QStringLiteral("Recovery marker cleared.")),
              row.markerCleared);
    EXPECT_TRUE(QFileInfo::exists(stage));
    controller.reset();

    // A second start at the same later time. With the marker gone it goes straight to a check;
    // with the marker still there it meets the same unverified install again.
    auto next = makeController(std::nullopt, later);
    if (row.markerCleared) {
      ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(next->state()));
      awaitTask(next->downloadUpdate());
      awaitTask(next->restartApp());
      EXPECT_TRUE(std::holds_alternative<UpdateInstalling>(next->state()));
      const auto fresh = store_.readPendingInstall(QStringLiteral("stable"));
      ASSERT_TRUE(fresh.has_value());
      // A new id and a new folder show that this is a fresh hand-off and not the old one taken up
      // again.
      EXPECT_NE(fresh->transactionId, marker->transactionId);
      EXPECT_NE(fresh->stagingPath, marker->stagingPath);
    } else {
      EXPECT_EQ(failedMessage(next->state()), unverified);
    }
    next.reset();
    store_.clearPendingInstall();
  }
}

// How a run of the killed-update program ended: the signal that ended it, or its exit code.
struct KilledUpdateEnd {
  // 0 means that no signal ended the program, and -1 below that there was no exit code; neither
  // can be mistaken for a real value, as exit codes from waitpid run from 0 to 255.
  int signal = 0;
  int exitCode = -1;
};

// Starts the program with the kill point in its environment and blocks until it has ended. A
// program that cannot be started fails the test and gives the default end, which no caller can
// take for a kill.
KilledUpdateEnd runKilledUpdate(const std::string& point, const QString& index, const QString& marker) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited value is dropped, so that the child sees one entry for this variable and not
    // two with an unclear winner.
    if (!std::string_view(*entry).starts_with("GLOWMERE_TEST_KILL_AT=")) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back("GLOWMERE_TEST_KILL_AT=" + point);
  std::vector<char*> environmentPointers;
  // The pointers are collected only after the vector is complete. Adding an entry could move the
  // strings, and short ones keep their characters inside the object, so earlier pointers would
  // dangle.
  for (std::string& entry : environment) {
    environmentPointers.push_back(entry.data());
  }
  // posix_spawn finds the end of the list by this null pointer, as it does for the arguments.
  environmentPointers.push_back(nullptr);
  std::string program = UPDATE_KILLED_UPDATE;
  std::string indexArgument = index.toStdString();
  std::string markerArgument = QFile::encodeName(marker).toStdString();
  char* arguments[] = {program.data(), indexArgument.data(), markerArgument.data(), nullptr};
  pid_t child = 0;
  // posix_spawn returns an error number instead of setting errno, and takes the path as it is
  // without searching PATH.
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environmentPointers.data()) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return {};
  }
  int status = 0;
  // Blocks this thread, event loop included, while the child fetches from the fixture's servers.
  // They must therefore be able to answer without help from this thread.
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFSIGNALED(status) ? KilledUpdateEnd{WTERMSIG(status), -1}
                             : KilledUpdateEnd{0, WEXITSTATUS(status)};
}

// Killed again and again through its checks, downloads and extractions, and after its stages were
// sealed, the application leaves nothing that piles up: each start's check removes what the killed
// runs left, and one more check after 30 kills leaves at most one stage and no other work folder.
TEST_F(UpdaterControllerTest, ThirtyKillsThroughCheckDownloadAndExtractionLeaveAtMostOneStage) {
  // Taken in turn, 30 kills make 8 each at "check" and "download" and 7 each at "extraction" and
  // "staged"; the last one, number 30, falls on "download".
  const std::string points[] = {"check", "download", "extraction", "staged"};
  for (int kill = 0; kill < 30; ++kill) {
    const std::string& point = points[kill % std::size(points)];
    SCOPED_TRACE("kill " + std::to_string(kill + 1) + " at " + point);
    const KilledUpdateEnd end =
        runKilledUpdate(point, server_.url(testing::kIndexPath).toString(), store_.path());
    // SIGKILL cannot be caught, so the child had no chance to tidy up. Any other end means that it
    // never reached the chosen point, and the leftovers would prove nothing.
    ASSERT_EQ(end.signal, SIGKILL) << "exit code " << end.exitCode;
  }
  auto controller = makeController();
  EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()));
  EXPECT_LE(folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_stage_")).size(), 1);
  EXPECT_THAT(folders_.tempEntriesStartingWith(QStringLiteral("verna_lift_index_")), ::testing::IsEmpty());
  EXPECT_THAT(folders_.tempEntriesStartingWith(QStringLiteral(".verna_lift_extract_")), ::testing::IsEmpty());
}

// Every run that downloads the release replaces the stage an earlier run left, instead of adding one
// more. The stage a pending install still needs stays, although its application has long ended.
TEST_F(UpdaterControllerTest, EachDownloadReplacesTheStageOfAnEarlierRunButNotTheOneAnInstallNeeds) {
  const QString stagePrefix = QStringLiteral("verna_lift_stage_");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1) + ", quit without installing");
    auto controller = makeController();
    awaitTask(controller->downloadUpdate());
    // Checks and downloads once more in the same run, so the replacement is tested within one
    // controller as well as from one controller to the next.
    awaitTask([&]() -> QCoro::Task<void> { co_await controller->checkForUpdates(); }());
    awaitTask(controller->downloadUpdate());
    EXPECT_EQ(folders_.tempEntriesStartingWith(stagePrefix).size(), 1);
  }
  const QString needed = handOff();
  const auto marker = store_.readPendingInstall(QStringLiteral("stable"));
  ASSERT_TRUE(marker.has_value());
  handler_.answer(
      "resolvePendingInstallTransactionAfterExit",
      ChannelValue(statusOf(marker->transactionId->toStdString(), "prepared", "recoveryRequired")));
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1) + " while the install is pending");
    auto controller = makeController();
    ASSERT_TRUE(std::holds_alternative<UpdateInstalling>(controller->state()));
    // A pending install found at the start does not stop checks or downloads; it is the hand-off
    // that is refused.
    awaitTask([&]() -> QCoro::Task<void> { co_await controller->checkForUpdates(); }());
    awaitTask(controller->downloadUpdate());
    EXPECT_EQ(errorOf([&] { return controller->restartApp(); }),
              "Bad state: A pending install must be recovered before another install.");
    // Two stages: the one the pending install needs and the one just downloaded. In the second and
    // third runs the new stage has replaced that of the run before, or there would be three and
    // four.
    EXPECT_EQ(folders_.tempEntriesStartingWith(stagePrefix).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(needed));
  }
  EXPECT_EQ(stagingPathOfMarker(), needed);
}

// What a killed write of the marker left beside it goes at the next start; a write still running in
// another process keeps its file.
TEST_F(UpdaterControllerTest, AStartRemovesWhatKilledMarkerWritesLeft) {
  const QString folder = QFileInfo(store_.path()).absolutePath();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString abandoned = store_.path() + QStringLiteral(".pending-4242-1797187276123000");
  const QString running = store_.path() + QStringLiteral(".pending-4343-1797187276123000");
  // Both files hold the same broken beginning of a marker, so the lock taken below is the only
  // thing besides the name that tells them apart.
  for (const QString& path : {abandoned, running}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"createdAt\":");
  }
  // flock belongs to the open file and not to the process, so a lock held here conflicts with a
  // separate open of the same file even within this process and can play the part of another
  // writer. The descriptor must stay open until the start is over, since closing it releases the
  // lock.
  const FileDescriptor runningWrite(::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(runningWrite.get(), LOCK_EX | LOCK_NB), 0);
  auto controller = makeController();
  EXPECT_FALSE(QFileInfo::exists(abandoned));
  EXPECT_TRUE(QFileInfo::exists(running));
  EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(controller->state()));
}

}  // namespace
}  // namespace glowmere::update
