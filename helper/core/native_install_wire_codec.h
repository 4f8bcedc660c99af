#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/native_install_wire_records.h"

namespace hoistwarden::core {

// Every refusal below is a NativeInstallWireError carrying one code of `wire_code`.

// One frame's text as a JSON object that is already in canonical form: "invalidJson" when it does
// not parse or is no object, "nonCanonicalJson" when it is not written canonically.
JsonValue ParseCanonicalWireObject(std::string_view text);

// "unknownOrMissingField" unless the object has exactly the given keys.
void RequireExactWireKeys(const JsonValue& object, std::initializer_list<std::string_view> keys);

// The first check of every message: version 1 and a lower-case 8-4-4-4-12 transaction id.
void ValidateProtocolVersionAndTransactionId(std::int64_t protocolVersion, std::string_view transactionId);

void ValidateNativeInstallCommandV1(const NativeInstallCommandV1& command);
void ValidateNativeInstallReadyV1(const NativeInstallReadyV1& ready);
void ValidateNativeInstallTransactionStatusV1(const NativeInstallTransactionStatusV1& status);
void ValidateNativeInstallRecoveryResultV1(const NativeInstallRecoveryResultV1& result);

NativeInstallCommandV1 DecodeNativeInstallCommandV1(std::string_view text);

// Canonical text of a validated message; nothing is written when validation fails.
std::string EncodeNativeInstallReadyV1(const NativeInstallReadyV1& ready);
std::string EncodeNativeInstallTransactionStatusV1(const NativeInstallTransactionStatusV1& status);
std::string EncodeNativeInstallRecoveryResultV1(const NativeInstallRecoveryResultV1& result);

}  // namespace hoistwarden::core
