#pragma once

#include <QString>

#include <string_view>

// The texts of the app log's own records and of its reports on standard output, shared by the code
// and its tests.
namespace glowmere::logging::log_messages {

inline constexpr std::string_view kLogFileName = "glowmere.log";

inline constexpr std::string_view kLoggingLogger = "glowmere.logging";
inline constexpr std::string_view kFileLoggingUnavailable =
    "File logging unavailable, using in-memory history only";

inline constexpr std::string_view kRotationLogger = "_";
inline constexpr std::string_view kRotatedLog = "Rotated log.";

// The type name of the errors the file system raises.
inline constexpr std::string_view kFileSystemError = "FileSystemError";
inline constexpr std::string_view kCannotCreateFolder = "Cannot create the log folder";
inline constexpr std::string_view kCannotOpen = "Cannot open the log file";

// Reports on standard output, each followed by ": ", the path and the system's reason.
inline constexpr std::string_view kCannotWrite = "Cannot write to the log file";
inline constexpr std::string_view kCannotFlush = "Cannot flush the log file";
inline constexpr std::string_view kCannotClose = "Cannot close the log file";
inline constexpr std::string_view kCannotRotate = "Cannot rotate the log file";
inline constexpr std::string_view kFileOutputPaused =
    "Log file output paused after a failed retry; the next record after 5 s tries again";

inline QString text(std::string_view message) {
  return QString::fromUtf8(message.data(), qsizetype(message.size()));
}

}  // namespace glowmere::logging::log_messages
