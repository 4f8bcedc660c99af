/*
 * Answers whether a text belongs to one of the three closed word lists of the wire records, by a
 * linear search.
 */
#include "core/native_install_wire_records.h"

#include <algorithm>

namespace hoistwarden::core {
namespace {

// The array length is deduced, so a list can grow without a change here.
template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& values, std::string_view text) noexcept {
  return std::find(values.begin(), values.end(), text) != values.end();
}

}  // namespace

bool IsNativeInstallWireTransactionState(std::string_view text) noexcept {
  return Contains(wire_transaction_state::kAll, text);
}

bool IsNativeInstallResultCode(std::string_view text) noexcept {
  return Contains(wire_result_code::kAll, text);
}

bool IsVerifiedOutcome(std::string_view text) noexcept {
  return Contains(verified_outcome::kAll, text);
}

}  // namespace hoistwarden::core
