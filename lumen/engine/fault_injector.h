#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// Test aid: failures armed for the next call of a named operation ("scene__scene_list": the
// module, two underscores, the operation). The call fails with the armed engine error or panic
// instead of running; the calls after it run again.
class FaultInjector {
 public:
  enum class Kind { kEngineError, kPanic };
  struct Fault {
    Kind kind = Kind::kEngineError;
    std::string message;
  };

  // A later arming for the same operation replaces an earlier one not yet taken.
  void arm(std::string operation, Fault fault);
  // The fault armed for this operation, disarmed by taking it.
  std::optional<Fault> take(std::string_view operation);

 private:
  std::mutex mutex_;
  std::map<std::string, Fault, std::less<>> armed_;
};

}  // namespace lumen
