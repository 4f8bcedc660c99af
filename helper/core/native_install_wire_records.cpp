#include "core/native_install_wire_records.h"

#include <algorithm>

namespace hoistwarden::core {

bool IsNativeInstallWireTransactionState(std::string_view text) noexcept {
  return std::ranges::find(wire_transaction_state::kAll, text) != wire_transaction_state::kAll.end();
}

bool IsNativeInstallResultCode(std::string_view text) noexcept {
  return std::ranges::find(wire_result_code::kAll, text) != wire_result_code::kAll.end();
}

bool IsVerifiedOutcome(std::string_view text) noexcept {
  return std::ranges::find(verified_outcome::kAll, text) != verified_outcome::kAll.end();
}

}  // namespace hoistwarden::core
