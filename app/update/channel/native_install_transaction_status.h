#pragma once

#include <QString>

#include "channel/channel_value.h"

namespace glowmere::update {

// The install transaction's state as the updater plugin reports it; the order is the wire index.
enum class NativeInstallTransactionState {
  unknown,
  prepared,
  commitAccepted,
  completed,
  cancelled,
  expired,
  rolledBack,
  manualActionRequired,
};

// The result of the install transaction as the updater plugin reports it; the order is the wire index.
enum class NativeInstallTransactionResultCode {
  none,
  accepted,
  succeeded,
  rejected,
  endpointUnavailable,
  authenticationFailed,
  invalidResponse,
  recoveryRequired,
  relaunchFailure,
};

// The plugin's answer about one install transaction.
struct NativeInstallTransactionStatus {
  QString transactionId;
  NativeInstallTransactionState state = NativeInstallTransactionState::unknown;
  NativeInstallTransactionResultCode resultCode = NativeInstallTransactionResultCode::none;

  // Decodes a status map; state and result code by index or by name. Fails with the format errors
  // "Native helper status is missing transactionId.", "... has an invalid state." and "... has an
  // invalid result code.", in that order. "detail" and the two digests are optional and not kept.
  static NativeInstallTransactionStatus fromJson(const runner::ChannelValue::Map& json);
};

}  // namespace glowmere::update
