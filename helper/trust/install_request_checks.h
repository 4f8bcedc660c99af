#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/native_install_request_v1.h"
#include "transactions/payload_identity.h"
#include "transactions/payload_seal.h"
#include "transactions/pinned_directory.h"
#include "trust/caller_program_measurement.h"
#include "trust/windows_helper_policy.h"

namespace hoistwarden::trust {

// The checks both install authorizers run before a request comes near the file system: the named
// directories turned into the directories they really are, the caller proven to be the installed
// application serving the pipe, the target proven to be an installed copy the policy lets be replaced.
// None changes anything on disk. Refusals raise NativeInstallAuthorizationError with one of these
// messages unless stated otherwise; errors of the called checks keep their own class.
namespace install_request_message {
inline constexpr std::string_view kInvalidUtf8Suffix = " is invalid UTF-8";
inline constexpr std::string_view kNotCanonicalDirectorySuffix = " is not a canonical directory";
inline constexpr std::string_view kMetadataUnavailable = "helper metadata file is unavailable";
inline constexpr std::string_view kMetadataNotBounded = "helper metadata file is not a bounded regular file";
inline constexpr std::string_view kMetadataReadFailed = "helper metadata file read failed";
// These two are standard runtime errors.
inline constexpr std::string_view kCallerPathUnavailable = "retained caller executable path is unavailable";
inline constexpr std::string_view kCallerIdUnavailable = "retained caller process ID is unavailable";
inline constexpr std::string_view kCallerIdMismatch =
    "caller process ID does not match the retained pipe server";
inline constexpr std::string_view kCallerStartChanged = "caller process start identity changed";
inline constexpr std::string_view kCallerBindingRejected = "caller package or signer binding is rejected";
inline constexpr std::string_view kCallerExecutableRejected =
    "retained caller executable identity is rejected";
inline constexpr std::string_view kOutsideInstallRoots = "target is outside sealed install roots";
inline constexpr std::string_view kNameHintChanged = "target name hint changed";
inline constexpr std::string_view kInstalledExecutableMismatch =
    "installed executable Authenticode identity mismatch";
inline constexpr std::string_view kExecutableNotCanonical =
    "target executable path is not canonical relative";
inline constexpr std::string_view kExecutableEscapes = "target executable path escapes target";
inline constexpr std::string_view kMarkerMismatch = "installed target identity marker mismatch";
inline constexpr std::string_view kSealInvalid = "helper payload seal is invalid";
inline constexpr std::string_view kExecutableNotSealed = "staged executable is missing from frozen inventory";
inline constexpr std::string_view kSha256Failed = "Windows helper SHA-256 failed";
}  // namespace install_request_message

// The marker at the root of an installed application directory that names its package.
inline constexpr std::string_view kInstallIdentityMarkerName = ".verna_lift_install_identity.json";
inline constexpr std::uint64_t kInstallIdentityMarkerLimit = 65536;

// Failure rows the checks set in the portable authorizer's open failure-event scope.
inline constexpr std::size_t kTargetExecutableIdentityRow = 31;
inline constexpr std::size_t kTargetCallerRootRow = 32;
inline constexpr std::size_t kTargetMarkerRow = 35;

// The text unchanged when it is 1 byte or more of strict UTF-8 without NUL, else `label` +
// " is invalid UTF-8". Labels: "target path", "stage path", "target executable", "target name",
// "caller signer", "application publisher", "transaction ID".
std::string AuthorizerUtf8ToWide(std::string_view text, std::string_view label);

// The directory an absolute path hint leads to, links followed, as the kernel names it; the directory's
// own entry at that name must be a directory and no link. Else `label` + " is not a canonical directory".
std::string ResolveCanonicalDirectory(std::string_view hint, std::string_view label);

// The stage folder the request names, opened once without following a link anywhere on the way
// (PinDirectoryPath); the installer reads it and the restage removes it only through this handle.
// Else core::stage_refusal_message::kNotCanonicalDirectory.
transactions::PinnedDirectory PinStageWithoutLinks(std::string_view hint);

// The pinned stage must belong to the caller (the pidfd `caller`): a directory owned by its effective
// uid. Else core::stage_refusal_message::kNotCanonicalDirectory.
void RequireCallerStage(const transactions::PinnedDirectory& stage, int caller);

// Whether `path` is `base` or lies below it, both in the comparable form of helper paths (lexically
// normal, letter case kept). False for an empty base.
bool IsSameOrInsidePath(std::string_view path, std::string_view base);

// The bytes of the regular file at the absolute `path`, opened without following a link anywhere on
// the way, of at most `limit` bytes, read in chunks of at most 64 KiB.
std::string ReadHelperMetadataFile(const std::string& path, std::uint64_t limit);

// The program of the process behind the pidfd `caller`, read through that pidfd; the process id of it.
// Standard runtime errors (kCallerPathUnavailable, kCallerIdUnavailable).
std::string QueryRetainedCallerExecutablePath(int caller);
std::uint32_t RetainedProcessId(int caller);

// The caller (a pidfd of the pipe server) is the process the request names, of the policy's package,
// running the installed program of the target, signed as the policy says. Id and start identity are
// read through the pidfd before and after the program checks. The program's identity comes from the
// session's measurement `callerProgram`: a program changed since it was measured is refused.
void VerifyCallerBinding(int caller, CallerProgramMeasurement& callerProgram, std::string_view target,
                         const core::NativeInstallRequestV1& request, const WindowsHelperPolicy& policy);

// The target lies within a sealed install root (protected policy), carries the requested name and holds
// the requested executable signed as the policy says. `row`, when given, is the open failure-event
// scope's row, set before the executable is opened. A portable authorizer follows with its own check of
// the caller's writable root (row kTargetCallerRootRow).
void VerifyTargetAuthority(std::string_view target, const core::NativeInstallRequestV1& request,
                           const WindowsHelperPolicy& policy, std::size_t* row = nullptr);

// A relative executable path in its own lexically normal form, "/" separating its elements, none of
// which is empty, "." or "..".
void ValidateTargetExecutablePath(std::string_view relativePath);

// The target's identity proof: the vendor installer's uninstall entry for the target and package that
// the caller cannot write (protected policy only), else the identity marker, whose digest must be the
// request's proof.
void VerifyInstalledIdentityProof(std::string_view target, const core::NativeInstallRequestV1& request,
                                  const WindowsHelperPolicy& policy, int caller, std::size_t* row = nullptr);

// The marker is exactly the canonical {"packageId":<packageId>,"schemaVersion":1}. JsonError for text that
// is no JSON object or has members of the wrong type.
void ValidateInstallIdentityMarker(std::string_view text, std::string_view packageId);

// The payload identity a restaged ZIP must show once installed: the request's digests, the policy's
// publisher (the caller's for a portable policy), the sealed executable's digest and the seal digest.
transactions::PayloadIdentity BuildExpectedPayloadIdentity(const core::NativeInstallRequestV1& request,
                                                           const transactions::PayloadSeal& seal,
                                                           std::string_view sealDigest,
                                                           const WindowsHelperPolicy& policy);

}  // namespace hoistwarden::trust
