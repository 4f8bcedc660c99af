#pragma once

#include <string>
#include <string_view>

namespace hoistwarden::trust {

// A SHA-256 in hexadecimal (64 digits, letters in either case) in lower case; WindowsInnoPolicyError
// otherwise.
std::string NormalizeInnoSha256Hex(std::string_view text);

// Descriptor text as native text. Native text is UTF-8 here, so this is a strict check that returns
// its input: empty or ill-formed text raises WindowsInnoPolicyError.
std::string InnoDescriptorStringToWide(std::string_view text);

// One file name the installer may write beside the install directory: not empty, not "." or "..",
// none of " \ / : * ? < > |, and not ending in a dot or a space.
bool IsSafeInnoLeafName(std::string_view name);

// A relative path below the install directory naming an ".exe": already in normal form (no "." or
// ".." elements), every element a plain name as IsSafeInnoLeafName allows except that "/" separates
// elements. "/" is the only separator, and a leading one makes the path absolute.
bool IsSafeRelativeExecutablePath(std::string_view path);

// An absolute path that equals its lexically normal form, compared element by element.
bool IsCanonicalAbsoluteInnoPath(std::string_view path);

}  // namespace hoistwarden::trust
