#pragma once

namespace hoistwarden::platform {

// Makes a termination request (SIGTERM) to this process do nothing, so that a run that waits for the
// programs it started goes on waiting when a service manager stops it. Takes a handler that does
// nothing rather than ignoring the signal: an ignored signal stays ignored across exec, while a handled
// one is back at its default there, so the programs this process starts still end by the request.
// Processes forked without exec keep the handler. Returns 0 or the errno.
[[nodiscard]] int DisregardTerminationRequests() noexcept;

}  // namespace hoistwarden::platform
