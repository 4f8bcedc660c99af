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
  QString open_name;
  QString extra_debug_text;
};

// The search: the variable's folder when it is set (an empty value names no folder), else
// "lumen/target/release/" under the application's own folder (never the working folder: a library planted
// where the app is started must not load); the file there if it exists, otherwise the plain name.
LibraryLocation locateLumenLibrary(const std::optional<QString>& variable_dir,
                                   const QString& application_dir);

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
  const QString& debugText() const { return debug_text_; }

 private:
  ExternalLibrary(void* handle, QString debug_text) : handle_(handle), debug_text_(std::move(debug_text)) {}

  void* handle_;
  QString debug_text_;
};

}  // namespace glowmere::engine
