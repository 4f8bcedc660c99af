#pragma once

#include <string>
#include <utility>

#include "platform/test_build_hooks.h"
#include "test_build_hook_table.h"

namespace hoistwarden::testing {

// Counts the hashes of one executable's content taken to capture its identity, while it lives (a test
// build's hook; in a build without the test roots nothing is counted).
class ContentHashCount {
 public:
  explicit ContentHashCount(std::string path) {
    SetTestBuildHook(platform::TestBuildHookPoint::afterExecutableContentHashed,
                     [this, path = std::move(path)](const std::string& hashed) {
                       if (hashed == path) {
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
