#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "database.h"

namespace lumen {

// The folder of the store: LUMEN_DATA_DIR when set and not empty, else the user's data folder
// ($XDG_DATA_HOME, or ~/.local/share) under "Brightfold Inc/Glowmere".
std::filesystem::path dataDirectory();

// The engine's one database file, "lumen.sqlite3" in the data folder. It is opened on first use
// (creating the folder) and closed when the engine shuts down; a later use opens it again. One
// user at a time, from any thread.
class Store {
 public:
  // `fill` runs once, in one transaction, when an opening creates the database file; a failure
  // rolls it back and fails the opening.
  explicit Store(std::function<void()> fill = {}) : fill_(std::move(fill)) {}

  template <typename Work>
  auto use(Work work) {
    std::lock_guard lock(mutex_);
    return work(open());
  }

  // Runs `work` as one transaction: every use of the store it makes on this thread joins it, and
  // other threads wait until it has committed or rolled back.
  template <typename Work>
  void transaction(Work work) {
    std::lock_guard lock(mutex_);
    open().write(work);
  }

  void close();

 private:
  Database& open();

  std::function<void()> fill_;
  std::recursive_mutex mutex_;
  std::unique_ptr<Database> database_;
};

}  // namespace lumen
