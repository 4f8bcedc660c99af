#pragma once

#include <string_view>

#include "platform/file_handle.h"

namespace hoistwarden::transactions {

// The target lock file holds exactly the 36 bytes of the id of the transaction that owns it.

// Writes the id as the whole content and flushes the file. An invalid handle or id raises
// "transaction lock binding is invalid" (invalid); a failed write, truncation or flush "transaction
// lock binding flush failed" (ioFailure).
void WriteTransactionLockBinding(const platform::FileHandle& lock, std::string_view transactionId);

// 0 when the file holds exactly the bytes of `expected`, 1 when it has their length but other bytes, 2
// when it cannot be read or has another length.
int CompareFileWithText(const platform::FileHandle& file, std::string_view expected) noexcept;

}  // namespace hoistwarden::transactions
