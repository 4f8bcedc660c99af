/*
 * Builds names that carry their writer's process id, start identity and a counter, and later
 * parses them to decide whether that writer still runs. Both directions read the start identity
 * the same way, which makes the two values comparable.
 */
#include "platform/writer_tagged_name.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "platform/process_start_identity.h"

namespace hoistwarden::platform {
namespace {

// Takes a decimal number off the front of `text`, then the hyphen that follows it unless it is `last`,
// which must end the text.
bool TakeNumber(std::string_view& text, std::uint64_t& number, bool last) {
  // Parsing into an unsigned type refuses a sign, and an overflowing number is an error.
  // "4711-98765-0" yields 4711 and leaves "98765-0".
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc()) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(at - text.data()));
  if (last) {
    return text.empty();
  }
  if (!text.starts_with('-')) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

}  // namespace

int NewWriterTaggedName(std::string_view prefix, std::string& name) {
  static std::atomic<std::uint64_t> names{0};
  const std::uint32_t self = CurrentProcessId();
  std::int64_t identity = 0;
  if (const int error = ReadProcessStartIdentity(self, identity)) {
    return error;
  }
  // The atomic counter keeps names from concurrent threads distinct.
  name = std::string(prefix) + std::to_string(self) + "-" + std::to_string(identity) + "-" +
         std::to_string(names.fetch_add(1));
  return 0;
}

std::optional<bool> WriterTaggedNameAbandoned(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) {
    return std::nullopt;
  }
  name.remove_prefix(prefix.size());
  std::uint64_t processId = 0;
  std::uint64_t identity = 0;
  std::uint64_t count = 0;
  if (!TakeNumber(name, processId, false) || !TakeNumber(name, identity, false) ||
      !TakeNumber(name, count, true)) {
    return std::nullopt;
  }
  std::int64_t running = 0;
  const int read = ReadProcessStartIdentity(static_cast<std::int64_t>(processId), running);
  if (read == ESRCH) {
    return true;
  }
  // Any other error leaves the writer's state unknown, so it is not reported as gone.
  if (read != 0) {
    return std::nullopt;
  }
  // A process id can be reused: if the name says 4711-98765 and process 4711 now has identity
  // 99000, the writer is gone.
  return static_cast<std::uint64_t>(running) != identity;
}

}  // namespace hoistwarden::platform
