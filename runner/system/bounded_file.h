#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glowmere::runner {

// Reads the regular file `name` in the open directory `directory` whole: never through a symbolic
// link, never a FIFO, device or socket, at most `limit` bytes. Every refusal raises a PlatformFailure
// with `code` and a message that starts with `label`.
std::string ReadBoundedFileAt(int directory, const std::string& name, std::size_t limit,
                              std::string_view code, std::string_view label);

// The same for a path whose last component must not be a symbolic link.
std::string ReadBoundedFile(const std::string& path, std::size_t limit, std::string_view code,
                            std::string_view label);

// Whether `name` exists in `directory` at all (a link counts), or an error other than "not found".
bool EntryExistsAt(int directory, const std::string& name, std::string_view code, std::string_view label);

}  // namespace glowmere::runner
