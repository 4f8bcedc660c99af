#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace hoistwarden::testing {

// Names a test root in the environment (HOISTWARDEN_TEST_SYSTEM_ROOT, which only a test build reads) for
// the scope of one test, and puts back what was there before.
class NamedTestRoot {
 public:
  explicit NamedTestRoot(const std::string& root) {
    if (const char* before = ::getenv(kVariable)) {
      before_ = before;
    }
    ::setenv(kVariable, root.c_str(), 1);
  }
  NamedTestRoot(const NamedTestRoot&) = delete;
  NamedTestRoot& operator=(const NamedTestRoot&) = delete;
  ~NamedTestRoot() {
    if (before_) {
      ::setenv(kVariable, before_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }

  static constexpr const char* kVariable = "HOISTWARDEN_TEST_SYSTEM_ROOT";

 private:
  std::optional<std::string> before_;
};

}  // namespace hoistwarden::testing
