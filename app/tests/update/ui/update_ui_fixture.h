#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "kit/l10n/app_localizations_scope.h"
#include "kit/widgets/app_dialog.h"
#include "logging/log_clock.h"
#include "logging/log_facility.h"
#include "release_server.h"
#include "scoped_update_folders.h"
#include "scripted_channel_handler.h"
#include "scripted_http_server.h"
#include "update/ui/app_update_dialog.h"
#include "update/ui/app_update_dialog_listener.h"
#include "update/ui/app_updates.h"

namespace glowmere::update::testing_support {

// The visible app dialogs, and the one holding the update dialog.
std::vector<AppDialog*> openDialogs();
AppDialog* updateDialog();
AppUpdateDialog* updateDialogContent();
// The text of every visible label of a widget, in order.
QStringList labelsOf(const QWidget* widget);
// The visible buttons' labels from left to right.
QStringList buttonsOf(const QWidget* widget);
// Closes every dialog and lets the closing run.
void closeAllDialogs();

// The update holder and the dialog listener around a home page, in a window of their own, with a
// real controller over the scripted release server (the signed 1.5.0 release, its artifact served
// by a second server, slowly or corrupted when asked) and the updater plugin scripted on the
// channel, running 1.0.0. The failure log's warnings reach the test's own log.
class UpdateUiTest : public ::testing::Test {
 protected:
  UpdateUiTest();
  ~UpdateUiTest() override;

  // Builds the window (optionally with `inner` around the home page) and shows it; the controller
  // is made once the event loop runs.
  void showWindow(QLocale locale = QLocale(QLocale::English), AppUpdatesOptions options = {},
                  std::function<QWidget*(QWidget*)> inner = {});
  // AppUpdatesOptions over the test server, key, store folder and log.
  AppUpdatesOptions testOptions();
  // Waits for the controller and for its start-up (recovery and quiet check) to end.
  VernaLiftController& startedController();
  // Runs the holder's manual check to its end.
  void checkManually();
  // Makes the running version unreadable, so that every check fails.
  void failChecks();
  void runVersion(const char* version, const char* build);

  AppUpdatesState& updates() { return holder_->state(); }
  AppUpdateDialogListener& listener() { return *listener_; }
  int failureLogWarnings() const { return failureLogWarnings_; }

  testing::ScopedUpdateFolders folders_;
  testing::ReleaseServer server_;
  bool slowBytes_ = false;
  // The artifact server sends the artifact with its first byte changed.
  std::atomic<bool> corruptArtifact_{false};
  testing::ScriptedHttpServer slowServer_;
  testing::PublishedRelease release_;
  ScriptedChannelHandler handler_;
  logging::LogFacility facility_{logging::LogClock::system()};
  std::unique_ptr<AppLocalizationsScope> window_;
  AppUpdates* holder_ = nullptr;
  AppUpdateDialogListener* listener_ = nullptr;

 private:
  int failureLogWarnings_ = 0;
};

}  // namespace glowmere::update::testing_support
