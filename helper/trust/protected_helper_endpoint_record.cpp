/*
 * Turns an endpoint record into one exact JSON text and back, and decides whether a record is well
 * formed and whether two records bind the same thing. Writing runs validate() before it builds any
 * JSON. Reading parses the text, insists that it is exactly what the canonical writer would
 * produce, requires the fixed member set and then runs the same validate(). A record that breaks
 * the rules therefore gets through in neither direction, and no state is kept between calls.
 */
#include "trust/protected_helper_endpoint_record.h"

#include <array>
#include <exception>
#include <filesystem>

#include "core/helper_locator_path.h"
#include "core/json_canonical_writer.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "trust/helper_policy_services.h"
#include "trust/windows_protected_helper_locator_error.h"

namespace hoistwarden::trust {

namespace {

constexpr std::size_t kMaximumIdentifierLength = 128;
// The array's size is also the member count RecordFromObject demands, so a new field has to be
// added here, in that function and in SerializeEndpointRecord together.
constexpr std::array<std::string_view, 8> kMemberNames{"helperPath",   "helperServiceId", "helperSha256",
                                                       "packageId",    "policyId",        "policyPath",
                                                       "policySha256", "schemaVersion"};

// Compares character ranges directly, so the answer does not depend on the locale, and the bytes
// of a multi-byte UTF-8 character fall outside both ranges.
bool IsLowerAlphanumeric(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Absolute and equal, element by element, to its lexical normalization.
bool IsAbsoluteNormalPath(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return false;
  }
  // For example "/opt/a/../b" normalizes to "/opt/b"; the elements differ, so the path is refused.
  const std::filesystem::path asPath(path);
  return asPath == asPath.lexically_normal();
}

// A path ending in a slash has an empty file name, so it can never equal one of the two fixed
// names in validate().
std::string EndpointRecordFileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().native();
}

// A path member read back: a non-empty text of well-formed UTF-8.
std::string PathFromRecordText(const std::string& text) {
  if (text.empty() || !core::IsStrictUtf8(text)) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kUtf8Invalid);
  }
  return text;
}

ProtectedHelperEndpointRecord RecordFromObject(const JsonValue& root) {
  const JsonObject& members = AsJsonObject(root);
  // Exactly eight members that include all eight names leave no room for an unknown one, so the
  // count and the loop together prove the set is exact.
  if (members.size() != kMemberNames.size()) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kFieldsChanged);
  }
  for (const std::string_view name : kMemberNames) {
    if (!members.contains(name)) {
      throw WindowsProtectedHelperLocatorError(endpoint_message::kFieldsChanged);
    }
  }
  ProtectedHelperEndpointRecord record;
  // The lookups need no end check because the loop above found every name. A member of the wrong
  // JSON type makes its accessor raise, which DecodeEndpointRecord reports as an invalid record.
  record.schemaVersion = AsJsonInteger(members.find("schemaVersion")->second);
  record.policyId = AsJsonString(members.find("policyId")->second);
  record.packageId = AsJsonString(members.find("packageId")->second);
  record.helperServiceId = AsJsonString(members.find("helperServiceId")->second);
  record.helperPath = PathFromRecordText(AsJsonString(members.find("helperPath")->second));
  record.policyPath = PathFromRecordText(AsJsonString(members.find("policyPath")->second));
  record.helperSha256 = AsJsonString(members.find("helperSha256")->second);
  record.policySha256 = AsJsonString(members.find("policySha256")->second);
  return record;
}

}  // namespace

bool IsEndpointIdentifier(std::string_view text) noexcept {
  // The empty test comes first because front() and back() need at least one character. "a" and
  // "pkg.one-2" pass, "-pkg" and a text of 129 characters do not.
  if (text.empty() || text.size() > kMaximumIdentifierLength || !IsLowerAlphanumeric(text.front()) ||
      !IsLowerAlphanumeric(text.back())) {
    return false;
  }
  for (const char c : text) {
    if (!IsLowerAlphanumeric(c) && c != '.' && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

void ProtectedHelperEndpointRecord::validate() const {
  // The directories are compared in comparable form but the file names exactly. All the conditions
  // share one message, so the error does not tell which one failed.
  const bool valid = schemaVersion == 1 && IsEndpointIdentifier(policyId) &&
                     IsEndpointIdentifier(packageId) && IsEndpointIdentifier(helperServiceId) &&
                     core::IsLowerHexSha256(helperSha256) && core::IsLowerHexSha256(policySha256) &&
                     IsAbsoluteNormalPath(helperPath) && IsAbsoluteNormalPath(policyPath) &&
                     ComparableParentPath(helperPath) == ComparableParentPath(policyPath) &&
                     EndpointRecordFileNameOf(helperPath) == kHelperExecutableName &&
                     EndpointRecordFileNameOf(policyPath) == kHelperPolicyFileName;
  if (!valid) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kEndpointRecordInvalid);
  }
}

// Looser than operator==, which compares the paths as written: two records can be the same binding
// and still be unequal.
bool ProtectedHelperEndpointRecord::sameBinding(const ProtectedHelperEndpointRecord& other) const {
  return schemaVersion == other.schemaVersion && policyId == other.policyId && packageId == other.packageId &&
         helperServiceId == other.helperServiceId && helperSha256 == other.helperSha256 &&
         policySha256 == other.policySha256 &&
         core::NormalizeHelperLocatorPath(helperPath) == core::NormalizeHelperLocatorPath(other.helperPath) &&
         core::NormalizeHelperLocatorPath(policyPath) == core::NormalizeHelperLocatorPath(other.policyPath);
}

std::string SerializeEndpointRecord(const ProtectedHelperEndpointRecord& record) {
  record.validate();
  // A POSIX path may hold bytes that are not UTF-8 and validate() does not look at the encoding,
  // so it is tested here before the paths become JSON strings.
  if (!core::IsStrictUtf8(record.helperPath) || !core::IsStrictUtf8(record.policyPath)) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kPathInvalid);
  }
  JsonObject members;
  members.emplace("helperPath", MakeJsonString(record.helperPath));
  members.emplace("helperServiceId", MakeJsonString(record.helperServiceId));
  members.emplace("helperSha256", MakeJsonString(record.helperSha256));
  members.emplace("packageId", MakeJsonString(record.packageId));
  members.emplace("policyId", MakeJsonString(record.policyId));
  members.emplace("policyPath", MakeJsonString(record.policyPath));
  members.emplace("policySha256", MakeJsonString(record.policySha256));
  members.emplace("schemaVersion", MakeJsonInteger(record.schemaVersion));
  return SerializeCanonicalJson(MakeJsonObject(std::move(members)));
}

ProtectedHelperEndpointRecord DecodeEndpointRecord(std::string_view text) {
  try {
    const JsonValue root = ParseJson(text);
    // Serializing again and comparing bytes refuses a text that parses well but has, say, extra
    // spaces, so a record has a single accepted spelling.
    if (SerializeCanonicalJson(root) != text) {
      throw WindowsProtectedHelperLocatorError(endpoint_message::kRecordNotCanonical);
    }
    ProtectedHelperEndpointRecord record = RecordFromObject(root);
    record.validate();
    return record;
  } catch (const WindowsProtectedHelperLocatorError&) {
    // Rethrown unchanged to keep the specific message, such as kRecordNotCanonical; the handler
    // below gives other standard exceptions the general one.
    throw;
  } catch (const std::exception&) {
    throw WindowsProtectedHelperLocatorError(endpoint_message::kEndpointRecordInvalid);
  }
}

}  // namespace hoistwarden::trust
