/*
 * Supplies the ordinary EntryRenamer, which hands each move to RenameEntry; callers share one
 * stateless instance, built on the first call, which C++ makes thread-safe for a local static.
 */
#include "platform/entry_renamer.h"

#include "platform/file_system_calls.h"

namespace hoistwarden::platform {
namespace {

class SystemRenamer final : public EntryRenamer {
 public:
  int rename(int fromDirectory, const std::string& fromName, int toDirectory, const std::string& toName,
             bool replace) const noexcept override {
    return RenameEntry(fromDirectory, fromName, toDirectory, toName, replace);
  }
};

}  // namespace

const EntryRenamer& SystemEntryRenamer() noexcept {
  static const SystemRenamer renamer;
  return renamer;
}

}  // namespace hoistwarden::platform
