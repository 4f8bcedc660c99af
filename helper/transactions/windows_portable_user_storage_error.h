#pragma once

#include <string_view>

#include "core/message_error.h"

namespace hoistwarden::transactions {

// Every refusal of exact-user per-user storage: "portable exact-user storage: " and a detail of
// portable_storage_message, which is all it is raised with.
struct WindowsPortableUserStorageErrorTag {
  static constexpr std::string_view kMessagePrefix = "portable exact-user storage: ";
};
using WindowsPortableUserStorageError = core::MessageError<WindowsPortableUserStorageErrorTag>;

// The message prefix and details, shared by the code and its tests.
namespace portable_storage_message {
inline constexpr std::string_view kPrefix = WindowsPortableUserStorageErrorTag::kMessagePrefix;
// Finding and opening the local application-data folder.
inline constexpr std::string_view kLocalAppDataUnavailable = "LocalAppData is unavailable";
inline constexpr std::string_view kNotOnFixedVolume = "LocalAppData is not on a fixed local volume";
inline constexpr std::string_view kVolumeCannotOpen = "LocalAppData volume cannot open";
inline constexpr std::string_view kVolumeNotPlain = "LocalAppData volume is not a plain directory";
inline constexpr std::string_view kComponentInvalid = "LocalAppData component is invalid";
inline constexpr std::string_view kPathIncomplete = "LocalAppData path is incomplete";
inline constexpr std::string_view kAncestorNotPlain = "LocalAppData ancestor is not plain";
inline constexpr std::string_view kFinalPathUnavailable = "final path is unavailable";
inline constexpr std::string_view kRetainedIdentityChanged = "LocalAppData retained identity changed";
// Creating objects with the exact-user descriptor.
inline constexpr std::string_view kDirectoryUserInvalid = "atomic directory user is invalid";
inline constexpr std::string_view kDirectorySecurityFailed = "atomic directory security construction failed";
inline constexpr std::string_view kFileUserInvalid = "atomic file user is invalid";
inline constexpr std::string_view kFileSecurityFailed = "atomic file security construction failed";
// SIDs, readback and the exact comparison.
inline constexpr std::string_view kSidInvalid = "SID is invalid";
inline constexpr std::string_view kReadbackFailed = "security descriptor readback failed";
inline constexpr std::string_view kSidConversionFailed = "SID conversion failed";
inline constexpr std::string_view kOwnerGroupOrProtectionChanged = "owner, group, or protected DACL changed";
inline constexpr std::string_view kMaskOrFlagsChanged = "DACL mask or flags changed";
inline constexpr std::string_view kUserAceDuplicated = "user ACE is duplicated";
inline constexpr std::string_view kGrantsAnotherPrincipal = "DACL grants another principal";
inline constexpr std::string_view kSystemAceDuplicated = "SYSTEM ACE is duplicated";
inline constexpr std::string_view kDaclIncomplete = "exact-user DACL is incomplete";
}  // namespace portable_storage_message

}  // namespace hoistwarden::transactions
