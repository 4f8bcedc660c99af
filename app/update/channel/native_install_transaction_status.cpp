/*
 * Decodes the updater plugin's status map into a typed struct, checking transaction id, state and
 * result code in that order and throwing at the first that does not fit. entry() finds a value by
 * its key, and indexOf() turns that value into a position in a name table, which fromJson casts to
 * the enum. The tables here and the enums in the header must therefore keep the same order and
 * length.
 */
#include "update/channel/native_install_transaction_status.h"

#include <array>
#include <optional>
#include <string_view>

#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// The position is the enum value: "completed" stands at 3, as
// NativeInstallTransactionState::completed does. A new state needs its name here at the same
// place.
constexpr std::array<std::string_view, 8> kStateNames = {
    "unknown",   "prepared", "commitAccepted", "completed",
    "cancelled", "expired",  "rolledBack",     "manualActionRequired",
};

constexpr std::array<std::string_view, 9> kResultCodeNames = {
    "none",
    "accepted",
    "succeeded",
    "rejected",
    "endpointUnavailable",
    "authenticationFailed",
    "invalidResponse",
    "recoveryRequired",
    "relaunchFailure",
};

// With a duplicate key the first entry wins. The result points into `json` and holds only while
// that map lives unchanged.
const runner::ChannelValue* entry(const runner::ChannelValue::Map& json, std::string_view key) {
  for (const auto& [name, value] : json) {
    if (name == key) {
      return &value;
    }
  }
  return nullptr;
}

// The index an integer or a name selects among `names`; none for anything else.
template <std::size_t Count>
std::optional<std::size_t> indexOf(const runner::ChannelValue* value,
                                   const std::array<std::string_view, Count>& names) {
  if (value == nullptr) {
    return std::nullopt;
  }
  if (const std::int64_t* index = value->asInteger()) {
    // Compared while still signed, so -1 is refused instead of becoming a huge index; for the
    // eight states 7 passes and 8 does not.
    if (*index >= 0 && *index < static_cast<std::int64_t>(Count)) {
      return static_cast<std::size_t>(*index);
    }
    return std::nullopt;
  }
  if (const std::string* name = value->asString()) {
    for (std::size_t index = 0; index < Count; ++index) {
      // The match is exact, case included, and a text such as "3" is not read as an index.
      if (names[index] == *name) {
        return index;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

NativeInstallTransactionStatus NativeInstallTransactionStatus::fromJson(
    const runner::ChannelValue::Map& json) {
  const runner::ChannelValue* transactionId = entry(json, "transactionId");
  const std::string* idText = transactionId == nullptr ? nullptr : transactionId->asString();
  if (idText == nullptr || idText->empty()) {
    throw UpdateFormatError(QStringLiteral("Native helper status is missing transactionId."));
  }
  const std::optional<std::size_t> state = indexOf(entry(json, "state"), kStateNames);
  if (!state) {
    throw UpdateFormatError(QStringLiteral("Native helper status has an invalid state."));
  }
  const std::optional<std::size_t> resultCode = indexOf(entry(json, "resultCode"), kResultCodeNames);
  if (!resultCode) {
    throw UpdateFormatError(QStringLiteral("Native helper status has an invalid result code."));
  }
  return {QString::fromStdString(*idText), static_cast<NativeInstallTransactionState>(*state),
          static_cast<NativeInstallTransactionResultCode>(*resultCode)};
}

}  // namespace glowmere::update
