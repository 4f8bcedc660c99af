#pragma once

#include <concepts>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace hoistwarden::core {

// A component whose messages all begin alike names the prefix in its tag, and raises its error with
// the detail alone: `struct XErrorTag { static constexpr std::string_view kMessagePrefix = "x: "; };`.
template <typename Tag>
concept TagWithMessagePrefix = requires {
  { Tag::kMessagePrefix } -> std::convertible_to<std::string_view>;
};

// The message of an error of the component `Tag`: its prefix, if it has one, then `message`.
template <typename Tag>
std::string ComponentErrorMessage(std::string_view message) {
  if constexpr (TagWithMessagePrefix<Tag>) {
    return std::string(Tag::kMessagePrefix).append(message);
  } else {
    return std::string(message);
  }
}

// The error of one helper component: one English message and, where its callers decide on more, a small
// `Detail` whose accessors the error offers as its own (errno_code.h). `Tag` names the component, so
// that each component's error is a type of its own that its callers catch:
// `using WindowsRelaunchError = core::MessageError<struct WindowsRelaunchErrorTag>;`.
template <typename Tag, typename Detail = void>
class MessageError : public std::runtime_error, public Detail {
 public:
  // `detail` are the arguments that make the Detail.
  template <typename... DetailArguments>
  explicit MessageError(std::string_view message, DetailArguments&&... detail)
      : std::runtime_error(ComponentErrorMessage<Tag>(message)),
        Detail(std::forward<DetailArguments>(detail)...) {}
};

template <typename Tag>
class MessageError<Tag, void> : public std::runtime_error {
 public:
  explicit MessageError(std::string_view message) : std::runtime_error(ComponentErrorMessage<Tag>(message)) {}
};

// The error of a component that refuses with a machine code, which is also its message.
template <typename Tag>
class MachineCodeError : public std::runtime_error {
 public:
  explicit MachineCodeError(std::string code) : std::runtime_error(code), code_(std::move(code)) {}

  const std::string& code() const noexcept { return code_; }

 private:
  std::string code_;
};

}  // namespace hoistwarden::core
