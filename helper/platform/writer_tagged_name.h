#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hoistwarden::platform {

// Names of objects a process builds or withdraws before it renames them: a prefix no published name can
// have, then the writer's process id and start identity and a count of its names, so that a later
// process can tell whether the writer still runs ("<prefix><pid>-<start identity>-<n>").

// A fresh name of this process with `prefix`; 0 or the errno of reading its start identity.
[[nodiscard]] int NewWriterTaggedName(std::string_view prefix, std::string& name);

// Whether the writer of `name` is gone: nothing for a name that is not `prefix` and a tag as
// NewWriterTaggedName makes them, or when that cannot be told.
std::optional<bool> WriterTaggedNameAbandoned(std::string_view name, std::string_view prefix);

}  // namespace hoistwarden::platform
