/*
 * Reads and writes the support policy and decides whether it cuts off a running version. A version
 * is cut off when it is below the minimum and the enforcement instant has been reached; appliesTo
 * answers the first part and isEnforced adds the second.
 */
#include "update/core/release_support_policy.h"

#include "update/core/json_object_reader.h"
#include "update/core/json_text_members.h"
#include "update/core/release_index_messages.h"

namespace glowmere::update {

ReleaseSupportPolicy ReleaseSupportPolicy::fromJson(const JsonValue::Object& object) {
  const JsonObjectReader reader(object, QStringLiteral("supportPolicy"));
  ReleaseSupportPolicy policy;
  // Only blankness is checked here. A malformed version is stored and fails later, when appliesTo
  // parses it.
  policy.minimumSupportedVersion = requireNonBlankString(reader, QStringLiteral("minimumSupportedVersion"),
                                                         release_index_message::kMinimumSupportedVersion)
                                       .trimmed();
  // The instant is read from the text as it stands, untrimmed.
  policy.enforcedAfter = UpdateInstant::parse(
      requireNonBlankString(reader, QStringLiteral("enforcedAfter"), release_index_message::kEnforcedAfter));
  return policy;
}

JsonValue ReleaseSupportPolicy::toJson() const {
  return JsonValue::object(
      {{QStringLiteral("minimumSupportedVersion"), JsonValue::string(minimumSupportedVersion)},
       {QStringLiteral("enforcedAfter"), JsonValue::string(enforcedAfter.toString())}});
}

bool ReleaseSupportPolicy::appliesTo(const DesktopVersionInfo& runningVersion) const {
  // The comparison is strict, so a running version equal to the minimum is still supported.
  return compareDesktopVersions(runningVersion, DesktopVersionInfo::fromParts(minimumSupportedVersion)) < 0;
}

bool ReleaseSupportPolicy::isEnforced(const DesktopVersionInfo& runningVersion, UpdateInstant now) const {
  // appliesTo runs first, so a malformed minimum fails even before the enforcement instant.
  return appliesTo(runningVersion) && now >= enforcedAfter;
}

}  // namespace glowmere::update
