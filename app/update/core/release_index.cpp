/*
 * Turns decoded release index JSON into typed values, writes those values back, and derives the
 * bytes that its signature covers. ReleaseIndex::fromJson checks the schema version before
 * anything else and hands each entry of the item list to readItem, which uses the smaller readers
 * for nested blocks; a fault is thrown and ends the reading. Writing starts again from the stored
 * fields, so trimmed texts and filled-in defaults are part of the signed form. A change to what
 * toJson writes therefore changes the bytes a signature has to match.
 */
#include "update/core/release_index.h"

#include <utility>

#include "update/core/canonical_json_writer.h"
#include "update/core/json_object_reader.h"
#include "update/core/json_text_members.h"
#include "update/core/release_index_messages.h"
#include "update/core/release_url.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// The path locates this object within the index for the reader. The download URL is mandatory; the
// message may be absent.
ReleaseFreshInstall readFreshInstall(const JsonValue::Object& object, const QString& path) {
  const JsonObjectReader reader(object, path);
  const QString downloadUrl = requireNonBlankString(reader, QStringLiteral("downloadUrl"),
                                                    release_index_message::kFreshInstallDownloadUrl);
  ReleaseFreshInstall freshInstall{parseReleaseUrl(downloadUrl), std::nullopt};
  // Looks at the raw value so that a wrong type fails with the index's own message. An empty
  // string is kept and stays distinct from an absent message.
  if (const JsonValue* message = reader.find(QStringLiteral("message"))) {
    if (message->type() != JsonValue::Type::String) {
      throw UpdateFormatError(release_index_message::kFreshInstallMessage);
    }
    freshInstall.message = message->toString();
  }
  return freshInstall;
}

ReleaseRollout readRollout(const JsonValue::Object& object, const QString& path) {
  const JsonObjectReader reader(object, path);
  const JsonValue* percentage = reader.find(QStringLiteral("percentage"));
  // The order matters: the pointer is tested before the type, and the type before the number is
  // taken. 0 and 100 are both valid, 101 is not.
  if (percentage == nullptr || percentage->type() != JsonValue::Type::Integer ||
      percentage->toInteger() < 0 || percentage->toInteger() > 100) {
    throw UpdateFormatError(release_index_message::kRolloutPercentage);
  }
  return {percentage->toInteger(),
          requireNonBlankString(reader, QStringLiteral("salt"), release_index_message::kRolloutSalt)};
}

// Reads a member that must be an object when present, failing with `message` otherwise.
const JsonValue::Object* optionalObject(const JsonObjectReader& reader, const QString& key,
                                        const QString& message) {
  // Null means absent and nothing else, since a wrong type throws; callers need to test only the
  // pointer.
  const JsonValue* value = reader.find(key);
  if (value == nullptr) {
    return nullptr;
  }
  if (value->type() != JsonValue::Type::Object) {
    throw UpdateFormatError(message);
  }
  // Points into the decoded JSON rather than to a copy, so it must not outlive that JSON.
  return &value->toObject();
}

ReleaseIndexItem readItem(const JsonValue::Object& object, const QString& path) {
  const JsonObjectReader reader(object, path);
  // Checked before the identity fields, so an item that lacks both is reported for its missing
  // release.
  const JsonValue* release = reader.find(QStringLiteral("release"));
  if (release == nullptr) {
    throw UpdateFormatError(release_index_message::kItemRelease);
  }
  ReleaseIndexItem item;
  // Absent and whitespace-only values both end up empty, which lets one test below reject either.
  item.version = reader.string(QStringLiteral("version")).value_or(QString()).trimmed();
  item.platform = reader.string(QStringLiteral("platform")).value_or(QString()).trimmed();
  // The default applies only when the member is absent; a channel of "  " trims to empty and
  // fails.
  item.channel = reader.string(QStringLiteral("channel")).value_or(QStringLiteral("stable")).trimmed();
  if (item.version.isEmpty() || item.platform.isEmpty() || item.channel.isEmpty()) {
    throw UpdateFormatError(release_index_message::kItemIdentity);
  }
  item.buildNumber = reader.integer(QStringLiteral("buildNumber"));
  // The fallback depends on presence, not on value: buildNumber 0 with shortVersion 42 keeps 0.
  if (!item.buildNumber) {
    item.buildNumber = reader.integer(QStringLiteral("shortVersion"));
  }
  item.mandatory = reader.boolean(QStringLiteral("mandatory")).value_or(false);
  // Whatever value was found is turned into text first, so this member does not go through the
  // reader's string check.
  item.release = parseReleaseUrl(jsonValueAsText(*release));
  if (const JsonValue::Object* freshInstall = optionalObject(reader, QStringLiteral("freshInstall"),
                                                             release_index_message::kFreshInstallObject)) {
    item.freshInstall = readFreshInstall(*freshInstall, reader.pathOf(QStringLiteral("freshInstall")));
  }
  if (const JsonValue::Object* rollout =
          optionalObject(reader, QStringLiteral("rollout"), release_index_message::kRolloutObject)) {
    item.rollout = readRollout(*rollout, reader.pathOf(QStringLiteral("rollout")));
  }
  return item;
}

}  // namespace

// Called on demand rather than while reading, which checks only that the version is not empty. A
// malformed version text therefore surfaces here. Build number 12 is passed on as "12".
DesktopVersionInfo ReleaseIndexItem::versionInfo() const {
  // A build number of 0 or less is no build number: the version's build metadata may supply one.
  return DesktopVersionInfo::fromParts(version, buildNumber && *buildNumber >= 1
                                                    ? std::optional(QString::number(*buildNumber))
                                                    : std::nullopt);
}

// Channel and mandatory are written even when they came from defaults. An item read with only
// shortVersion 42 is written with buildNumber 42, because the source member is not remembered.
JsonValue ReleaseIndexItem::toJson() const {
  JsonValue::Object members{{QStringLiteral("version"), JsonValue::string(version)},
                            {QStringLiteral("platform"), JsonValue::string(platform)},
                            {QStringLiteral("channel"), JsonValue::string(channel)},
                            {QStringLiteral("mandatory"), JsonValue::boolean(mandatory)},
                            {QStringLiteral("release"), JsonValue::string(writeReleaseUrl(release))}};
  // Optional values that are not set are left out altogether, not written as null.
  if (buildNumber) {
    members.emplace(QStringLiteral("buildNumber"), JsonValue::integer(*buildNumber));
  }
  if (freshInstall) {
    JsonValue::Object freshInstallMembers{
        {QStringLiteral("downloadUrl"), JsonValue::string(writeReleaseUrl(freshInstall->downloadUrl))}};
    if (freshInstall->message) {
      freshInstallMembers.emplace(QStringLiteral("message"), JsonValue::string(*freshInstall->message));
    }
    members.emplace(QStringLiteral("freshInstall"), JsonValue::object(std::move(freshInstallMembers)));
  }
  if (rollout) {
    members.emplace(
        QStringLiteral("rollout"),
        JsonValue::object({{QStringLiteral("percentage"), JsonValue::integer(rollout->percentage)},
                           {QStringLiteral("salt"), JsonValue::string(rollout->salt)}}));
  }
  return JsonValue::object(std::move(members));
}

// The root has an empty path, so the positions of nested objects start at the member's own name.
ReleaseIndex ReleaseIndex::fromJson(const JsonValue::Object& object) {
  const JsonObjectReader reader(object, {});
  ReleaseIndex index;
  const std::optional<std::int64_t> schemaVersion = reader.integer(QStringLiteral("schemaVersion"));
  // An empty optional never equals 3, so a missing version fails here as well. The index keeps its
  // initial value of 3, which is why nothing is assigned after the check.
  if (schemaVersion != 3) {
    throw UpdateFormatError(release_index_message::kSchemaVersion);
  }
  // A missing name is accepted and later written as an empty string.
  index.appName = reader.string(QStringLiteral("appName")).value_or(QString());
  if (const JsonValue::Object* policy = optionalObject(reader, QStringLiteral("supportPolicy"),
                                                       release_index_message::kSupportPolicyObject)) {
    index.supportPolicy = ReleaseSupportPolicy::fromJson(*policy);
  }
  index.signature = ReleaseSignature::fromJsonMember(object, QStringLiteral("signature"));
  // Without a list the index simply has no items.
  if (const JsonValue::Array* items = reader.array(QStringLiteral("items"))) {
    for (std::size_t at = 0; at < items->size(); ++at) {
      // Counts from zero, so a fault in the third entry is located at "items[2]".
      const QString path = QStringLiteral("items[%1]").arg(at);
      // The order of the list is kept because it carries meaning: among items with equal versions
      // the selection takes the later one.
      index.items.push_back(readItem(requireJsonObject((*items)[at], path), path));
    }
  }
  return index;
}

// Keeps the items in their stored order, which is part of the signed content.
JsonValue ReleaseIndex::toJson() const {
  JsonValue::Array itemValues;
  for (const ReleaseIndexItem& item : items) {
    itemValues.push_back(item.toJson());
  }
  JsonValue::Object members{{QStringLiteral("schemaVersion"), JsonValue::integer(schemaVersion)},
                            {QStringLiteral("appName"), JsonValue::string(appName)},
                            {QStringLiteral("items"), JsonValue::array(std::move(itemValues))}};
  if (supportPolicy) {
    members.emplace(QStringLiteral("supportPolicy"), supportPolicy->toJson());
  }
  if (signature) {
    members.emplace(QStringLiteral("signature"), signature->toJson());
  }
  return JsonValue::object(std::move(members));
}

// Starts from the full written form, in which the signature's value may already be set. Emptying
// it gives the same result before and after signing, which a signature stored inside its own
// document needs.
JsonValue ReleaseIndex::toCanonicalSignatureJson() const {
  return signingFormOf(toJson());
}

// Depends only on the stored fields, so whitespace and member order in the received text have no
// influence.
QByteArray ReleaseIndex::canonicalSignatureBytes() const {
  return writeCanonicalJson(toCanonicalSignatureJson());
}

}  // namespace glowmere::update
