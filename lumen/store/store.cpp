/*
 * Finds the data folder and keeps one Database open in it until close. The private open() takes no
 * lock itself; use() and transaction() hold the mutex around it.
 */
#include "store.h"

#include <cstdlib>
#include <system_error>

namespace lumen {

namespace {

std::filesystem::path environmentFolder(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give an empty path, so the caller needs one test for
  // both.
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path dataDirectory() {
  if (std::filesystem::path configured = environmentFolder("LUMEN_DATA_DIR"); !configured.empty()) {
    return configured;
  }
  std::filesystem::path base = environmentFolder("XDG_DATA_HOME");
  if (base.empty()) {
    base = environmentFolder("HOME") / ".local" / "share";
  }
  return base / "Brightfold Inc" / "Glowmere";
}

Database& Store::open() {
  if (!database_) {
    const std::filesystem::path folder = dataDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      throw StoreError("store: cannot create " + folder.string() + ": " + error.message());
    }
    database_ = std::make_unique<Database>(folder / "lumen.sqlite3");
    if (database_->created() && fill_) {
      try {
        // database_ is already set and the mutex is recursive, so store uses inside fill_ find
        // this connection and join its transaction.
        database_->write(fill_);
      } catch (...) {
        database_.reset();
        throw;
      }
    }
  }
  return *database_;
}

void Store::close() {
  std::lock_guard lock(mutex_);
  database_.reset();
}

}  // namespace lumen
