#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

// Test aid: the operations called ("fixture_device__fixture_device_all"), in the order the
// application called them. Nothing is kept until a test first takes the record, so an engine that
// no test watches does not grow it.
class OperationRecord {
 public:
  void called(std::string_view operation);
  // The operations called since the previous take; the first take starts the record.
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  bool recording_ = false;
  std::vector<std::string> calls_;
};

}  // namespace lumen
