/*
 * Keeps one callback per build hook point and offers the table to the helper through the
 * TestBuildHooks seam. SetTestBuildHook fills a slot; run finds the slot by its point and calls it
 * with the subject, or does nothing when it is empty.
 */
#include "test_build_hook_table.h"

#include <array>
#include <cstddef>
#include <utility>

#include "platform/test_seam.h"

namespace hoistwarden::testing {
namespace {

// Sized by the highest point used as an index; a point numbered beyond it makes `at` in hookOf
// throw std::out_of_range.
constexpr std::size_t kHookPoints =
    static_cast<std::size_t>(platform::TestBuildHookPoint::afterExecutableContentHashed) + 1;

class TestBuildHookTable final : public platform::TestBuildHooks {
 public:
  TestBuildHookTable() { platform::TestSeam<platform::TestBuildHooks>::Install(this); }

  void run(platform::TestBuildHookPoint point, const std::string& subject) override {
    if (const auto& hook = hookOf(point)) {
      hook(subject);
    }
  }

  std::function<void(const std::string&)>& hookOf(platform::TestBuildHookPoint point) {
    return hooks_.at(static_cast<std::size_t>(point));
  }

 private:
  std::array<std::function<void(const std::string&)>, kHookPoints> hooks_;
};

}  // namespace

void SetTestBuildHook(platform::TestBuildHookPoint point, std::function<void(const std::string&)> hook) {
  // Static because the constructor hands the seam a bare pointer to this object, which must
  // outlive the call.
  static TestBuildHookTable table;
  table.hookOf(point) = std::move(hook);
}

}  // namespace hoistwarden::testing
