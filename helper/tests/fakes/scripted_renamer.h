#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/entry_renamer.h"

namespace hoistwarden::testing {

// The rename system call with scripted answers: an errno from the script fails that attempt, 0 renames
// for real; the last answer repeats. `beforeRename`, when set, runs before each real rename, between the
// helper's last check and its move, as a concurrent process would.
class ScriptedRenamer final : public platform::EntryRenamer {
 public:
  explicit ScriptedRenamer(std::vector<int> answers = {0}) : answers_(std::move(answers)) {}

  int rename(int fromDirectory, const std::string& fromName, int toDirectory, const std::string& toName,
             bool replace) const noexcept override {
    const int answer = attempts < answers_.size() ? answers_[attempts] : answers_.back();
    ++attempts;
    if (answer != 0) {
      return answer;
    }
    if (beforeRename) {
      beforeRename(fromName, toName);
    }
    return platform::SystemEntryRenamer().rename(fromDirectory, fromName, toDirectory, toName, replace);
  }

  std::function<void(const std::string& fromName, const std::string& toName)> beforeRename;
  mutable std::size_t attempts = 0;

 private:
  std::vector<int> answers_;
};

}  // namespace hoistwarden::testing
