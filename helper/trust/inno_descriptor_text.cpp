/*
 * Checks text taken from an installer descriptor before it is used as a digest, a string, a file
 * name or a path. The digest and string functions return the accepted text or throw, while the
 * name and path functions answer true or false and leave the error to their caller. The path
 * checks work on the text alone and do not look at the disk.
 */
#include "trust/inno_descriptor_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/text_validators.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {

namespace {

constexpr std::string_view kExecutableExtension = ".exe";

// Slashes are not tested here, because one caller passes elements already split at them and the
// other tests for them itself.
bool IsPlainElement(std::string_view element) {
  if (element.empty() || element == "." || element == "..") {
    return false;
  }
  if (element.find_first_of("\":*?<>|") != std::string_view::npos) {
    return false;
  }
  const char last = element.back();
  return last != '.' && last != ' ';
}

}  // namespace

std::string NormalizeInnoSha256Hex(std::string_view text) {
  if (text.size() != core::kSha256HexLength || !std::all_of(text.begin(), text.end(), [](char c) {
        // The cast matters: a negative char passed to isxdigit is undefined behavior.
        return std::isxdigit(static_cast<unsigned char>(c));
      })) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kInvalidSha256);
  }
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return lower;
}

std::string InnoDescriptorStringToWide(std::string_view text) {
  if (text.empty()) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kEmptyString);
  }
  if (!core::IsStrictUtf8(text)) {
    ThrowWindowsInnoPolicyError(inno_policy_message::kNotUtf8);
  }
  return std::string(text);
}

bool IsSafeInnoLeafName(std::string_view name) {
  return IsPlainElement(name) && name.find_first_of("\\/") == std::string_view::npos;
}

bool IsSafeRelativeExecutablePath(std::string_view text) {
  const std::filesystem::path path{std::string(text)};
  if (text.empty() || path.is_absolute() || path.has_root_path()) {
    return false;
  }
  // This refuses "bin/../app.exe", whose normal form is "app.exe". A leading ".." survives
  // normalization, so "../app.exe" gets past this line and is stopped by the element check at the
  // end.
  if (path != path.lexically_normal()) {
    return false;
  }
  const std::string file_name = path.filename().native();
  const auto dot = file_name.rfind('.');
  // A dot at position 0 means the name is just ".exe", with no stem. The comparison is
  // case-sensitive, so "setup.EXE" is refused.
  if (file_name.empty() || dot == std::string::npos || dot == 0 ||
      std::string_view(file_name).substr(dot) != kExecutableExtension) {
    return false;
  }
  return std::all_of(path.begin(), path.end(),
                     [](const std::filesystem::path& element) { return IsPlainElement(element.native()); });
}

bool IsCanonicalAbsoluteInnoPath(std::string_view text) {
  const std::filesystem::path path{std::string(text)};
  // "/opt/../etc" is refused because its normal form is "/etc".
  return path.is_absolute() && path == path.lexically_normal();
}

}  // namespace hoistwarden::trust
