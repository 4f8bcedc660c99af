/*
 * Gives the endpoint registry an error type of its own and the fixed texts that go with it. The
 * type is one instantiation of the shared message-error template, marked by a tag struct that is
 * only declared here, so it differs from the relaunch error, which uses another tag. The texts are
 * inline constexpr views of string literals, so every source file that includes them shares one
 * object and the characters live as long as the program. A new wording here reaches code and tests
 * together.
 */
#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::trust {

// A failure of the protected endpoint registry: one English message.
using WindowsProtectedHelperLocatorError = core::MessageError<struct WindowsProtectedHelperLocatorErrorTag>;

// Every message of the endpoint registry, shared by the code and its tests.
namespace endpoint_message {
inline constexpr std::string_view kPackageIdInvalid = "protected helper endpoint package ID is invalid";
inline constexpr std::string_view kPathNotAbsolute = "protected helper endpoint path is not absolute";
inline constexpr std::string_view kPathIdentityInvalid = "protected helper endpoint path identity is invalid";
inline constexpr std::string_view kTransactionIdInvalid = "protected transaction endpoint ID is invalid";
inline constexpr std::string_view kDaclConstructionFailed =
    "protected helper locator DACL construction failed";
// Only the start of a message: it ends inside an open parenthesis, so the status number and the
// closing parenthesis have to be appended. Status 5, for instance, completes it as "(Windows
// status 5)".
inline constexpr std::string_view kCannotBeCreatedPrefix =
    "protected helper locator cannot be created (Windows status ";
inline constexpr std::string_view kUnavailable = "protected helper locator is unavailable";
inline constexpr std::string_view kDaclUnavailable = "protected helper locator DACL is unavailable";
inline constexpr std::string_view kOwnerOrDaclInvalid = "protected helper locator owner or DACL is invalid";
inline constexpr std::string_view kDaclIncomplete = "protected helper locator DACL is incomplete";
inline constexpr std::string_view kDaclAuthorityUnsupported =
    "protected helper locator DACL authority is unsupported";
inline constexpr std::string_view kUntrustedWriteAuthority =
    "protected helper locator grants untrusted write authority";
inline constexpr std::string_view kRecordInvalid = "protected helper locator record is invalid";
inline constexpr std::string_view kRecordNotCanonical =
    "protected helper endpoint record is not canonical JSON";
inline constexpr std::string_view kFieldsChanged = "protected helper endpoint fields changed";
// Differs from kRecordInvalid in a single word, "endpoint" for "locator", so tell the two apart by
// the whole text.
inline constexpr std::string_view kEndpointRecordInvalid = "protected helper endpoint record is invalid";
inline constexpr std::string_view kRecordFlushFailed = "protected helper locator record flush failed";
inline constexpr std::string_view kEndpointCreationFailed = "protected helper endpoint creation failed";
inline constexpr std::string_view kImmutableBindingChanged =
    "protected helper endpoint immutable binding changed";
inline constexpr std::string_view kDurableReadbackFailed =
    "protected helper endpoint durable readback failed";
inline constexpr std::string_view kPackageBindingChanged =
    "protected helper endpoint package binding changed";
// The transaction texts repeat the wording of the package ones with "transaction" in place of
// "helper", which keeps the two kinds of endpoint apart in a log.
inline constexpr std::string_view kTransactionCreationFailed =
    "protected transaction endpoint creation failed";
inline constexpr std::string_view kTransactionBindingChanged =
    "protected transaction endpoint binding changed";
inline constexpr std::string_view kUtf8Invalid = "protected helper locator UTF-8 is invalid";
inline constexpr std::string_view kPathInvalid = "protected helper locator path is invalid";
inline constexpr std::string_view kSha256Failed = "protected helper locator SHA-256 failed";
}  // namespace endpoint_message

}  // namespace hoistwarden::trust
