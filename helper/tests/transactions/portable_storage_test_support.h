/*
 * Builds the full text of a storage error from its prefix and detail, and checks that an action
 * raises exactly that error.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "transactions/windows_portable_user_storage_error.h"

namespace hoistwarden::testing {

// The full message of a storage refusal.
inline std::string StorageMessage(std::string_view detail) {
  return std::string(transactions::portable_storage_message::kPrefix) + std::string(detail);
}

template <typename Action>
void ExpectStorageError(Action&& action, std::string_view detail) {
  // Errors of other types are not caught and travel on to the caller, so they are not taken for
  // the expected refusal.
  try {
    action();
    ADD_FAILURE() << "no error raised; expected \"" << detail << "\"";
  } catch (const transactions::WindowsPortableUserStorageError& error) {
    EXPECT_EQ(std::string(error.what()), StorageMessage(detail));
  }
}

}  // namespace hoistwarden::testing
