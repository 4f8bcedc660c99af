#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/reply_poster.h"

namespace lumen {

enum class LogLevel { kTrace, kDebug, kInfo, kWarn, kError };

// The engine's own log. Records go to the application's engine log stream as
// [level, message, tag, module path, file, line], in the order they are written; before a stream
// is attached, and once its port is closed, they are dropped.
class EngineLog {
 public:
  // The most detailed level the engine logs at.
  static constexpr const char* kMaxLevel = "INFO";

  explicit EngineLog(ReplyPoster& poster) : poster_(poster) {}

  // Sends later records at `maxLevel` (a level name, any case; unknown names are INFO) or above
  // to the stream's sink port, in place of any earlier stream.
  void attach(std::int64_t sinkPort, const std::string& maxLevel);

  void write(LogLevel level, const std::string& tag, const std::string& message);

 private:
  ReplyPoster& poster_;
  std::mutex mutex_;
  std::optional<std::int64_t> sink_;
  LogLevel maxLevel_ = LogLevel::kInfo;
};

}  // namespace lumen
