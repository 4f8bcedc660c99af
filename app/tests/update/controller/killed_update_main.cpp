// A program that updates as the application does, for the tests of what a kill leaves behind: the
// update controller's start-up (recovery, then the quiet check) against the release index given as
// its first argument, with the pending-install marker at the path given as its second, then the
// download of the release offered. It ends itself by SIGKILL, as a kill would, at the point named by
// GLOWMERE_TEST_KILL_AT: "check" (bytes of the index or descriptor written in a check's folder),
// "download" (bytes of the artifact written in a stage), "extraction" (an entry of the artifact
// written by its extraction) or "staged" (the stage sealed, the download ended). It exits with 0 only
// when it never reached that point, with 2 when no release was offered.
#include <signal.h>

#include <QCoreApplication>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <variant>

#include "await_task.h"
#include "release_signing_key.h"
#include "scripted_channel_handler.h"
#include "update/controller/verna_lift_controller.h"
#include "update/install/json_file_update_recovery_store.h"
#include "update/io/update_work_checkpoint.h"

namespace {

using glowmere::update::UpdateWorkCheckpoint;

std::string killPoint;

void killAtTheNamedPoint(UpdateWorkCheckpoint checkpoint, const QString& path) {
  const bool download = checkpoint == UpdateWorkCheckpoint::downloadBytesWritten;
  if ((killPoint == "check" && download && path.contains(QStringLiteral("/verna_lift_index_"))) ||
      (killPoint == "download" && download && path.contains(QStringLiteral("/verna_lift_stage_"))) ||
      (killPoint == "extraction" && checkpoint == UpdateWorkCheckpoint::extractedEntryWritten)) {
    ::raise(SIGKILL);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace glowmere::update;
  QCoreApplication application(argc, argv);
  if (argc != 3) {
    return 1;
  }
  const char* named = std::getenv("GLOWMERE_TEST_KILL_AT");
  killPoint = named != nullptr ? named : "";
  setUpdateWorkCheckpointHook(&killAtTheNamedPoint);
  testing_support::ScriptedChannelHandler plugin;
  plugin.answer("getCurrentVersionInfo", glowmere::runner::ChannelValue(glowmere::runner::ChannelValue::Map{
                                             {"version", "1.0.0"}, {"buildNumber", "100"}}));
  JsonFileUpdateRecoveryStore store(QString::fromLocal8Bit(argv[2]));
  VernaLiftController controller(QUrl(QString::fromLocal8Bit(argv[1])),
                                 testing_support::releaseTestKey().keyMap(), store, UpdateInstant::now);
  testing_support::awaitTask(controller.startup());
  if (!std::holds_alternative<UpdateAvailable>(controller.state())) {
    return 2;
  }
  testing_support::awaitTask(controller.downloadUpdate());
  if (killPoint == "staged") {
    ::raise(SIGKILL);
  }
  return 0;
}
