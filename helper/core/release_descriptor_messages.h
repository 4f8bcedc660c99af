/*
 * Holds message texts as compile-time string views, grouped by the reader that raises them. One
 * text often stands for several refusals, so a message alone does not always tell which check
 * failed.
 */
#pragma once

#include <string_view>

namespace hoistwarden {

// Every message the release descriptor reader, its install section, the version parser and the
// strict base64 decoder raise (as JsonError), shared by the code and its tests. The ones that end in
// ": " are followed by a key or a value.
namespace descriptor_message {

// Semantic versions.
inline constexpr std::string_view kVersionEmpty = "Version must not be empty.";
// Raised for more than one "+": "1.2.3+4+5" splits into three pieces where at most two are
// accepted.
inline constexpr std::string_view kVersionBuildMetadata = "Invalid version build metadata.";
inline constexpr std::string_view kVersionComponents = "Version needs three components.";
// Covers an empty component and one with a non-digit, as in "1..3" or "1.x.3"; a number too large
// for 64 bits is clamped, not refused.
inline constexpr std::string_view kVersionComponent = "Invalid semantic version component.";
// Raised for "1.2.3-" as well as for "1.2.3-a..b".
inline constexpr std::string_view kEmptyPrerelease = "Empty prerelease identifier.";
// Can come only from a number the caller passes in, since build metadata is read as unsigned
// digits.
inline constexpr std::string_view kNegativeBuildNumber = "Negative build number.";

// Member readers.
inline constexpr std::string_view kEmptyStringPrefix = "Empty JSON string: ";
inline constexpr std::string_view kStringListEntry = "Unsupported string-list entry.";

// Install section.
inline constexpr std::string_view kPkgStrategyArtifact = "PKG strategy requires a PKG artifact.";
inline constexpr std::string_view kInnoStrategyArtifact =
    "Inno strategy requires a Windows installer artifact.";
inline constexpr std::string_view kDmgStrategy = "Invalid DMG install strategy.";
inline constexpr std::string_view kDmgBundleName = "Invalid DMG app bundle name.";
inline constexpr std::string_view kPkgStrategy = "Invalid PKG install strategy.";
// Shared by two refusals: a launch mode other than the privileged one, and an empty list of
// expected package ids.
inline constexpr std::string_view kPkgMetadata = "Invalid PKG install metadata.";
inline constexpr std::string_view kInnoStrategy = "Invalid Inno install strategy.";
// Shared by the executable's relative path and its SHA-256.
inline constexpr std::string_view kInnoExecutable = "Invalid Inno installed executable identity.";
inline constexpr std::string_view kInnoArgumentVector = "Invalid Inno fixed argument vector.";
// Concerns the combination of switches, and also inheritInstallDirectory being false; a single
// unknown or repeated switch gets the argument vector message instead.
inline constexpr std::string_view kInnoSilentArgs = "Invalid Inno silent arguments.";
inline constexpr std::string_view kInnoLogFileName = "Invalid Inno log file name.";
inline constexpr std::string_view kInnoElevation = "Inno descriptor does not require protected elevation.";
inline constexpr std::string_view kInnoThumbprintsRequired =
    "Protected Inno requires Authenticode thumbprints.";
inline constexpr std::string_view kInnoThumbprint = "Invalid or duplicate Authenticode thumbprint.";

// Descriptor.
inline constexpr std::string_view kSchema = "Descriptor schema must be 3.";
inline constexpr std::string_view kNegativeBuild = "Negative descriptor build.";
inline constexpr std::string_view kMinimumOsEntry = "Invalid minimum OS entry.";
inline constexpr std::string_view kArtifactKindPrefix = "Unsupported artifact kind: ";
inline constexpr std::string_view kArtifactUrl = "Artifact URL is not absolute.";
inline constexpr std::string_view kArtifactSha256 = "Invalid artifact SHA-256.";
inline constexpr std::string_view kArtifactLength = "Invalid artifact length.";
inline constexpr std::string_view kDeltaIdentity = "Invalid delta artifact identity.";
inline constexpr std::string_view kDeltaUrl = "Delta artifact URL is not absolute.";
inline constexpr std::string_view kDeltaSha256 = "Invalid delta artifact SHA-256.";
inline constexpr std::string_view kDeltaLength = "Invalid delta artifact length.";
inline constexpr std::string_view kIsoInstant = "Invalid ISO-8601 instant.";

// Strict base64.
inline constexpr std::string_view kBase64Length = "Invalid base64 length.";
inline constexpr std::string_view kBase64Padding = "Invalid base64 padding.";
inline constexpr std::string_view kBase64Byte = "Invalid base64 byte.";
// "QQ==" and "QR==" carry the same single byte and differ only in the leftover bits before the
// padding.
inline constexpr std::string_view kBase64PaddingBits = "Non-canonical base64 padding bits.";

}  // namespace descriptor_message

}  // namespace hoistwarden
