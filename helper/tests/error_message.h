#pragma once

#include <string>

namespace hoistwarden::testing {

inline constexpr const char* kNoError = "no error";

// The message of the `Error` that `action` raises, or kNoError when it raises none.
template <typename Error, typename Action>
std::string ErrorMessage(Action&& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return kNoError;
}

}  // namespace hoistwarden::testing
