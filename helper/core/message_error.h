#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace hoistwarden::core {

// The error of one helper component whose only content is one English message (or machine code).
// `Tag` names the component, so that each component's error is a type of its own that its callers
// catch: `using WindowsRelaunchError = core::MessageError<struct WindowsRelaunchErrorTag>;`.
template <typename Tag>
class MessageError : public std::runtime_error {
 public:
  explicit MessageError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

}  // namespace hoistwarden::core
