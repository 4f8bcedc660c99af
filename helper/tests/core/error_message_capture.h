#pragma once

#include <string>
#include <string_view>

#include "core/json_error.h"

namespace hoistwarden::testing_support {

inline constexpr std::string_view kAccepted = "accepted";

// The message of the JsonError that `action` throws, or kAccepted when it throws none.
template <typename Action>
std::string JsonErrorMessage(Action&& action) {
  try {
    action();
  } catch (const JsonError& error) {
    return error.what();
  }
  return std::string(kAccepted);
}

}  // namespace hoistwarden::testing_support
