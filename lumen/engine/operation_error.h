#pragma once

#include <stdexcept>
#include <string>

namespace lumen {

// A failed engine operation; its message goes back to the application as the error reply.
class OperationError : public std::runtime_error {
 public:
  explicit OperationError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace lumen
