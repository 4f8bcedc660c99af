#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/test_build_hooks.h"
#include "test_build_hook_table.h"

namespace hoistwarden::testing {

// Counts the hashes of executables' content taken to capture their identity, while it lives: of the
// one at `path`, or of those whose final path `counts` accepts (a test build's hook; in a build without
// the test roots nothing is counted).
class ContentHashCount {
 public:
  explicit ContentHashCount(std::string path)
      : ContentHashCount([path = std::move(path)](const std::string& hashed) { return hashed == path; }) {}
  explicit ContentHashCount(std::function<bool(const std::string&)> counts) {
    SetTestBuildHook(platform::TestBuildHookPoint::afterExecutableContentHashed,
                     [this, counts = std::move(counts)](const std::string& hashed) {
                       if (counts(hashed)) {
                         ++count_;
                       }
                     });
  }
  ContentHashCount(const ContentHashCount&) = delete;
  ContentHashCount& operator=(const ContentHashCount&) = delete;
  ~ContentHashCount() { SetTestBuildHook(platform::TestBuildHookPoint::afterExecutableContentHashed, {}); }

  int count() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace hoistwarden::testing
