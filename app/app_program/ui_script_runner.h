#pragma once

#include <QString>

#include <functional>

namespace glowmere {

class App;

// Test builds only: runs a script of user actions against the running application, one action a
// line, and reports each on standard output as "<action> ok", "<action> failed" or, for
// "print-version", "version <the version line About shows>". Actions: "await-home" (the home page is
// shown), "await-startup" (the updater's start ended: a pending install resolved, the quiet check
// done), "print-version", "check" (the manual update check, ok once an update is offered; reports
// "available <version>"), "download" (ok once the update is ready to install), "install" ("Install
// and restart": the last action, reported once the helper holds the stage, after which the updater
// plugin ends the application), "await-input" (wait for a line or the end of standard input), "quit"
// (leave as the window's close would), and the window actions of ui_script_window_actions.h. The first failed
// action ends the script and the application; when the updater failed, "error <the failure text the update
// dialog shows>" comes before it. An exit that comes from elsewhere (a signal, the window's close) ends
// the script with the application, the action it interrupted unreported.
void runUiScript(const QString& scriptFile, App& app, std::function<void()> requestExit);

}  // namespace glowmere
