#pragma once

#include <QString>

#include <optional>

namespace glowmere::engine {

// The file name of the engine library on this platform.
inline constexpr const char* kLumenLibraryFileName = "liblumen_lib.so";

// The folder named by this variable is searched first.
inline constexpr const char* kLumenLibraryDirVariable = "QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR";

// Where the library is opened from: a path, or the plain name for the system's search, and the
// extra debug text that says what was tried.
struct LibraryLocation {
  QString openName;
  QString extraDebugText;
};

// The search: the variable's folder when it is set (an empty value names no folder), else
// "lumen/target/release/" under the application's own folder (never the working folder: a library planted
// where the app is started must not load); the file there if it exists, otherwise the plain name.
LibraryLocation locateLumenLibrary(const std::optional<QString>& variableDir, const QString& applicationDir);

// The variable's folder, or none when it is unset or empty.
std::optional<QString> lumenLibraryDirFromEnvironment();

// An opened library. It is never unloaded, so copies share one handle for the process's life.
class ExternalLibrary {
 public:
  // Fails with a LibraryError carrying the system's loading error.
  static ExternalLibrary open(const LibraryLocation& location);

  // Fails with a LibraryError carrying the system's lookup error.
  void* lookup(const char* symbol) const;

  // "by open(<name>)<extra>", quoted by failures.
  const QString& debugText() const { return debugText_; }

 private:
  ExternalLibrary(void* handle, QString debugText) : handle_(handle), debugText_(std::move(debugText)) {}

  void* handle_;
  QString debugText_;
};

}  // namespace glowmere::engine
