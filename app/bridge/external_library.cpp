/*
 * Finds, opens and queries the engine's shared library through the dynamic loader. The location
 * search yields a full path or the bare file name, open turns that into a handle, and lookup
 * resolves symbols from it.
 */
#include "bridge/external_library.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

#include "bridge/bridge_errors.h"

namespace glowmere::engine {

// Only one folder is tried: when the variable's folder is given but lacks the file, the
// application's folder is not consulted.
LibraryLocation locateLumenLibrary(const std::optional<QString>& variableDir, const QString& applicationDir) {
  const QString folder =
      variableDir ? *variableDir : QDir(applicationDir).filePath(QStringLiteral("lumen/target/release/"));
  const QString candidate = QDir(folder).filePath(QString::fromLatin1(kLumenLibraryFileName));
  if (const QFileInfo file(candidate); file.isFile()) {
    // Opened by its full path: a name without a slash would go to the system's search instead.
    return {file.absoluteFilePath(), QString()};
  }
  return {QString::fromLatin1(kLumenLibraryFileName),
          QStringLiteral("(after trying %1 but it does not exist)").arg(candidate)};
}

std::optional<QString> lumenLibraryDirFromEnvironment() {
  QString folder = qEnvironmentVariable(kLumenLibraryDirVariable);
  return folder.isEmpty() ? std::nullopt : std::optional<QString>(std::move(folder));
}

ExternalLibrary ExternalLibrary::open(const LibraryLocation& location) {
  // RTLD_NOW binds undefined functions at once, so a missing dependency fails here and not in a
  // later call.
  void* handle = dlopen(location.openName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw LibraryError(QString::fromLocal8Bit(dlerror()));
  }
  return ExternalLibrary(handle,
                         QStringLiteral("by open(%1)%2").arg(location.openName, location.extraDebugText));
}

void* ExternalLibrary::lookup(const char* symbol) const {
  // Clears any earlier error. A symbol's address may itself be null, so the error text, not the
  // address, decides failure.
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (const char* failure = dlerror()) {
    throw LibraryError(QString::fromLocal8Bit(failure));
  }
  return address;
}

}  // namespace glowmere::engine
