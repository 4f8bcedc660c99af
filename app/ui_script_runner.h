#pragma once

#include <QString>

#include <functional>

namespace glowmere {

class App;

// Test builds only: runs a script of user actions against the running application, one action a
// line, and reports each on standard output as "<action> ok", "<action> failed" or, for
// "print-version", "version <the version line About shows>". Actions: "await-home" (the home page is
// shown), "print-version", "check" (the manual update check, ok once an update is offered; reports
// "available <version>"), "download" (ok once the update is ready to install), "install" ("Install
// and restart": the last action, reported once the helper holds the stage, after which the updater
// plugin ends the application), "quit" (leave as the window's close would). The first failed action
// ends the script and the application.
void runUiScript(const QString& scriptFile, App& app, std::function<void()> requestExit);

}  // namespace glowmere
