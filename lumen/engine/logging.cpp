/*
 * Filters log records by level and posts them to the attached sink port as success replies. attach
 * and write take the same lock, so a record sees the port and level of one attach call, and
 * posting under the lock keeps records in order.
 */
#include "logging.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "engine/message.h"

namespace lumen {

namespace {

constexpr std::array<std::string_view, 5> kLevelNames = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};

LogLevel parseLevel(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto found = std::find(kLevelNames.begin(), kLevelNames.end(), name);
  // The position in the table is the enum value, so kLevelNames must keep the order of LogLevel.
  return found == kLevelNames.end() ? LogLevel::kInfo : static_cast<LogLevel>(found - kLevelNames.begin());
}

}  // namespace

void EngineLog::attach(std::int64_t sinkPort, const std::string& maxLevel) {
  std::lock_guard lock(mutex_);
  sink_ = sinkPort;
  maxLevel_ = parseLevel(maxLevel);
}

void EngineLog::write(LogLevel level, const std::string& tag, const std::string& message) {
  std::lock_guard lock(mutex_);
  if (!sink_ || level < maxLevel_) {
    return;
  }
  const Message record = Message::list(
      {Message::text(std::string(kLevelNames[static_cast<std::size_t>(level)])), Message::text(message),
       Message::text(tag), Message::null(), Message::null(), Message::null()});
  // A failed post detaches the sink, and later records return early until attach is called again.
  if (!poster_.post(*sink_, successReply(record))) {
    sink_.reset();
  }
}

}  // namespace lumen
