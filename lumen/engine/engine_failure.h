#pragma once

#include <stdexcept>

namespace lumen {

// A failure an operation reports to the application as the engine's error message.
class EngineFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumen
