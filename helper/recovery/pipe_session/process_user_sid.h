#pragma once

#include <string>
#include <string_view>

namespace hoistwarden::recovery {

// The text form of the user a process runs as (its effective uid): "S-1-5-18" for root, else
// "S-1-22-1-<uid>". Read from the process's status record, a snapshot of its credentials;
// `procRoot` is where the records are read (tests give a tree of their own). A failure raises
// NamedPipeTransportError with the row of the step that failed: the record cannot be had (the process
// is gone), it is empty, it shows no readable user, the user has no text form.
std::string GetCurrentProcessUserSid(std::string_view procRoot = "/proc");
// The same for the process behind `pidfd`, read while it lives, with the peer's messages.
std::string GetProcessUserSid(int pidfd, std::string_view procRoot = "/proc");

}  // namespace hoistwarden::recovery
