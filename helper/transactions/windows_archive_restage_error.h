/*
 * Gives the archive restage one error type, one fixed set of sentences and two digest helpers that
 * report through that same type. A check that fails can hand one of the constants to
 * RaiseRestageError, which throws and does not return, so control leaves the caller there. The
 * digest helpers pass the error type and a table of step messages to the shared SHA-256 templates,
 * so a failed hash surfaces like a failed ZIP rule. The constants are compile-time views of string
 * literals; nothing here holds changing state, and no call has to come before another.
 */
#pragma once

#include <string>
#include <string_view>

#include "core/message_error.h"
#include "core/sha256_hasher.h"

namespace hoistwarden::transactions {

// The error of the archive restage: its ZIP rules, payload seal, security descriptors and control
// record. One English sentence; the errors of the file primitives (WindowsTransactionJournalError)
// and of the JSON reader (JsonError) pass through it unchanged.
using WindowsArchiveRestageError = core::MessageError<struct WindowsArchiveRestageErrorTag>;

// The attribute lets a value-returning caller end a branch with this call and no dummy return; the
// definition must throw on every path, since returning from it would be undefined behaviour.
[[noreturn]] void RaiseRestageError(std::string_view message);

// Every message of the restage, shared by the code and its tests.
namespace restage_message {
// Binding, copy and extraction.
inline constexpr std::string_view kBindingInvalid = "signed archive restage binding is invalid";
inline constexpr std::string_view kRetainedLengthChanged = "retained signed ZIP length changed";
inline constexpr std::string_view kLengthQueryFailed = "file length query failed";
inline constexpr std::string_view kRetainedReadFailed = "retained signed ZIP read failed";
inline constexpr std::string_view kCopyFailed = "protected signed ZIP copy failed";
// Names an arithmetic failure, apart from the failed copy above: a wrapped unsigned sum comes out
// small and could pass a later limit check.
inline constexpr std::string_view kCopyLengthOverflow = "protected signed ZIP copy length overflow";
// One sentence covers two causes, so the text alone does not tell whether the bytes or the file
// identity differed.
inline constexpr std::string_view kCopyMismatch = "protected signed ZIP digest or retained identity mismatch";
inline constexpr std::string_view kReaderInitFailed = "protected signed ZIP reader initialization failed";
inline constexpr std::string_view kParentMissing = "ZIP parent directory missing";
inline constexpr std::string_view kDirectoryIdentityChanged = "helper-created ZIP directory identity changed";
inline constexpr std::string_view kExtractionFailed = "protected ZIP extraction failed";
inline constexpr std::string_view kFileIdentityChanged = "helper-created ZIP file identity changed";
inline constexpr std::string_view kRootIdentityChanged = "extracted payload root identity changed";
inline constexpr std::string_view kPayloadDiffers = "extracted payload differs from signed ZIP inventory";
inline constexpr std::string_view kNonceGenerationFailed = "restage nonce generation failed";
// A UUIDv4 has 4 as the first digit of its third group and 8, 9, a or b as the first of its
// fourth, so the right length and hyphens are not enough.
inline constexpr std::string_view kNonceNotUuid4 = "restage nonce is not UUIDv4";
inline constexpr std::string_view kResultEmpty = "archive restage result is empty";
inline constexpr std::string_view kParentAuthorityEmpty = "archive restage parent authority is empty";
inline constexpr std::string_view kRootAuthorityEmpty = "archive restage root authority is empty";

// Limits and ZIP entries.
inline constexpr std::string_view kHardBounds = "archive restage limits exceed immutable hard bounds";
inline constexpr std::string_view kEntryCount = "ZIP entry count limit exceeded";
inline constexpr std::string_view kMethod = "ZIP encrypted or unsupported method rejected";
inline constexpr std::string_view kType = "ZIP symlink, reparse, hardlink, or unsupported type rejected";
inline constexpr std::string_view kEntryExpansion = "ZIP single-entry expansion limit exceeded";
// The total catches what the single-entry limit cannot: with limits of 50 and 100, three entries
// of 40 each pass the first, but their sum of 120 exceeds the second.
inline constexpr std::string_view kTotalExpansion = "ZIP total expansion limit exceeded";
inline constexpr std::string_view kNameLength = "ZIP filename length rejected";
inline constexpr std::string_view kNameEncoding = "ZIP filename encoding rejected";
inline constexpr std::string_view kPathStorage = "ZIP cumulative path storage limit exceeded";
inline constexpr std::string_view kPathStorageOverflow = "ZIP path storage size overflow";
// Windows file names normally compare without case, so "Docs/a" and "docs/b" share one parent
// directory although their bytes differ.
inline constexpr std::string_view kParentCollision = "ZIP case-insensitive parent collision rejected";
inline constexpr std::string_view kCollision = "ZIP duplicate or case-insensitive collision rejected";
// Forms of this kind are "/a", "C:a", "\\server\share" and "a:stream"; each can lead a Windows
// path to something other than a plain file below the extraction root.
inline constexpr std::string_view kMalformedPath =
    "ZIP absolute, drive, UNC, ADS, or malformed path rejected";
inline constexpr std::string_view kDirectoryNotCanonical = "ZIP directory path is not canonical";
inline constexpr std::string_view kFileDirectorySuffix = "ZIP file path has a directory suffix";
// A ".." segment climbs one level, so "a/../../b" ends beside the root instead of below it; "."
// segments give one file several spellings.
inline constexpr std::string_view kTraversal = "ZIP traversal or non-canonical segment rejected";
// Windows maps names such as "NUL" or "COM1" to devices and normally strips trailing dots and
// spaces, so "a." and "a" would meet as one file.
inline constexpr std::string_view kInvalidSegment =
    "ZIP reserved, device, trailing, or invalid segment rejected";
inline constexpr std::string_view kPathDepth = "ZIP path depth rejected";
inline constexpr std::string_view kRootControlName = "ZIP root control-plane name rejected";
inline constexpr std::string_view kPathNotBoundedUtf8 = "ZIP path is not bounded UTF-8";
inline constexpr std::string_view kPathNotUtf8 = "ZIP path is not valid UTF-8";
inline constexpr std::string_view kWindowsPathNotBounded = "Windows path is not bounded UTF-16";
// UTF-16 is malformed when a surrogate stands without its partner; such text has no valid UTF-8
// form and cannot be converted without loss.
inline constexpr std::string_view kWindowsPathNotUtf16 = "Windows path is not valid UTF-16";
inline constexpr std::string_view kAbsoluteOpenFailed = "absolute directory open failed";
inline constexpr std::string_view kParentNotOwnerControlled = "restage parent is not owner-controlled";
inline constexpr std::string_view kStageParentNotOwnerControlled =
    "restage stage parent is not owner-controlled";

// Payload seal.
inline constexpr std::string_view kSealInputInvalid = "payload seal input is invalid";
inline constexpr std::string_view kSealByteLimit = "payload seal byte limit exceeded";
inline constexpr std::string_view kTraversalLimit = "activated payload traversal limit exceeded";
inline constexpr std::string_view kComponentNotCanonical = "activated payload component is not canonical";
inline constexpr std::string_view kSealPathLength = "activated payload path length limit exceeded";
inline constexpr std::string_view kSealCumulativePath = "activated payload cumulative path limit exceeded";
inline constexpr std::string_view kSealSize = "activated payload size limit exceeded";
inline constexpr std::string_view kSealEntryLimit = "activated payload entry limit exceeded";
inline constexpr std::string_view kSealEnumeration = "activated payload enumeration failed";

// Security descriptors.
inline constexpr std::string_view kCallerUnavailable = "portable restage caller process is unavailable";
inline constexpr std::string_view kCallerSidConversionFailed =
    "portable restage caller SID conversion failed";
inline constexpr std::string_view kCreateDescriptorFailed =
    "restage create security descriptor construction failed";
inline constexpr std::string_view kCreateDescriptorInvalid = "restage create security descriptor is invalid";
inline constexpr std::string_view kCreateDescriptorApplyFailed =
    "restage create security descriptor application failed";
inline constexpr std::string_view kExpectedDescriptorFailed =
    "expected restage security descriptor construction failed";
inline constexpr std::string_view kExpectedDescriptorIncomplete =
    "expected restage security descriptor is incomplete";
inline constexpr std::string_view kReadbackFailed = "restage security descriptor readback failed";
// A protected DACL takes no inheritable entries from the parent directory; without that flag a
// later change on the parent could alter access here.
inline constexpr std::string_view kDaclNotProtected = "restage DACL is not protected";
inline constexpr std::string_view kDescriptorChanged = "restage owner, group, or exact DACL changed";
// Covers the header of an entry, while the next message covers its mask and SID. The type fixes
// the layout of an entry, so it has to be known before the rest can be read.
inline constexpr std::string_view kAceTypeChanged = "restage DACL ACE type, flags, or size changed";
inline constexpr std::string_view kAceMaskChanged = "restage DACL ACE mask or SID changed";

// Control record and leftovers.
inline constexpr std::string_view kRecordNotCanonical = "restage control record is not canonical schema v1";
inline constexpr std::string_view kRecordBindingInvalid = "restage control authority binding is invalid";
inline constexpr std::string_view kRecordWriteFailed = "restage control write failed";
// Kept apart from the write failure: written data may still sit in a cache, and without a flush it
// may not survive a power loss.
inline constexpr std::string_view kRecordFlushFailed = "restage control durability flush failed";
inline constexpr std::string_view kRecordReadFailed = "restage control read failed";
inline constexpr std::string_view kRecordTooLarge = "restage control exceeds size limit";
inline constexpr std::string_view kRecordBindingChanged = "existing restage control record binding changed";
inline constexpr std::string_view kRecoveryRootChanged = "restage recovery root identity changed";
inline constexpr std::string_view kRecoveryWork = "restage recovery work limit exceeded";
inline constexpr std::string_view kRecoveryEntries = "restage recovery entry limit exceeded";
inline constexpr std::string_view kRecoveryDepth = "restage recovery depth limit exceeded";
inline constexpr std::string_view kRecoveryPathLength = "restage recovery path length exceeded";
inline constexpr std::string_view kRecoveryCumulativePath = "restage recovery cumulative path limit exceeded";
inline constexpr std::string_view kPartialEnumeration = "partial restage enumeration failed";
// The process or the system has no descriptor left to open or duplicate: not a fault of the files.
inline constexpr std::string_view kDescriptorsExhausted = "restage ran out of file descriptors";
}  // namespace restage_message

// The restage's words for a failing digest step.
inline constexpr core::Sha256FailureMessages kRestageSha256Messages{
    .creation = "SHA-256 state creation failed",
    .seek = "SHA-256 file seek failed",
    .read = "SHA-256 file read failed",
    .update = "SHA-256 update failed",
    .finalization = "SHA-256 finalization failed",
    .finalizedTwice = "SHA-256 state was finalized twice",
};

// Hashes bytes already in memory. The template argument picks the error type and the table picks
// the sentence for the failing step, so one catch of WindowsArchiveRestageError covers both.
inline std::string RestageSha256Hex(std::string_view bytes) {
  return core::Sha256Hex<WindowsArchiveRestageError>(bytes, kRestageSha256Messages);
}

// Borrows the handle by const reference, so closing it stays with the owner. The message table
// includes a seek, so a caller should not rely on the file position being kept across this call.
inline std::string RestageSha256FileHex(const platform::OwnedHandle& file) {
  return core::Sha256FileHex<WindowsArchiveRestageError>(file, kRestageSha256Messages);
}

}  // namespace hoistwarden::transactions
