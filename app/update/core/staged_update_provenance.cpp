/*
 * Reads, checks and writes the provenance record of a staged update: its identity, two digests and
 * an inventory of files, directories and symlinks. StagedUpdateProvenance::fromJson checks the
 * identity first and then hands each inventory item to the entry's own fromJson, throwing a format
 * error at the first fault. Paths must be relative and in strictly rising UTF-8 order, so one
 * inventory has one accepted order. Writing goes the other way, through toJson to the canonical
 * JSON writer.
 */
#include "update/core/staged_update_provenance.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "update/core/canonical_json_writer.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace stage_message {

QString memberInvalid(const QString& key) {
  return QStringLiteral("Stage provenance %1 is invalid.").arg(key);
}

QString notARealDirectory(const QString& label) {
  return label + QStringLiteral(" must be a real directory.");
}

}  // namespace stage_message

namespace {

const QString kKind = QStringLiteral("kind");
const QString kLength = QStringLiteral("length");
const QString kPath = QStringLiteral("path");
const QString kSha256 = QStringLiteral("sha256");
const QString kTarget = QStringLiteral("target");
const QString kFile = QStringLiteral("file");
const QString kDirectory = QStringLiteral("directory");
const QString kSymlink = QStringLiteral("symlink");

// The member, or null when it is missing or JSON null: both mean absent.
const JsonValue* present(const JsonValue::Object& object, const QString& key) {
  const auto member = object.find(key);
  return member == object.end() || member->second.isNull() ? nullptr : &member->second;
}

// The member's text when it is a string that is not empty.
std::optional<QString> nonEmptyString(const JsonValue::Object& object, const QString& key) {
  // Missing, null, empty and wrongly typed members all give the same result, so callers need only
  // one error for them.
  const JsonValue* value = present(object, key);
  if (value == nullptr || value->type() != JsonValue::Type::String || value->toString().isEmpty()) {
    return std::nullopt;
  }
  return value->toString();
}

// The schema version must be 1 by value; a 1 written as a fraction passes here and is then refused
// as not canonical by the marker reader.
bool isSchemaVersionOne(const JsonValue* value) {
  if (value == nullptr) {
    return false;
  }
  if (value->type() == JsonValue::Type::Integer) {
    return value->toInteger() == kStageProvenanceSchemaVersion;
  }
  bool ok = false;
  return value->type() == JsonValue::Type::Number && value->numberText().toDouble(&ok) == 1.0 && ok;
}

JsonValue text(const QString& value) {
  return JsonValue::string(value);
}

// Keeps the entries in the order given; sorting them is up to the caller.
JsonValue inventoryJson(const std::vector<StagedUpdateProvenanceEntry>& entries) {
  JsonValue::Array items;
  items.reserve(entries.size());
  for (const StagedUpdateProvenanceEntry& entry : entries) {
    items.push_back(entry.toJson());
  }
  return JsonValue::array(std::move(items));
}

}  // namespace

bool isStageNonce(const QString& text) {
  // The fixed 4 and the [89ab] are the version and variant digits of a version 4 UUID. Upper-case
  // digits do not match.
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  return pattern.match(text).hasMatch();
}

// Accepts lower case only, so a digest has a single spelling and can be compared as text.
bool isLowerHexSha256(const QString& text) {
  return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

bool isValidStageRelativePath(const QString& path) {
  // Slashes at either end and any backslash are refused, so "/" is the only separator the segment
  // check below has to deal with.
  if (path.isEmpty() || path.startsWith(u'/') || path.endsWith(u'/') || path.contains(u'\\')) {
    return false;
  }
  // A prefix such as "C:" makes a path relative to a drive on Windows, even without a slash after
  // it.
  static const QRegularExpression drivePrefix(QStringLiteral("^[A-Za-z]:"));
  if (drivePrefix.match(path).hasMatch()) {
    return false;
  }
  const QStringList segments = path.split(u'/');
  // Every segment must be a real name: "a//b" fails on its empty segment, and "a/../b" on the one
  // that would climb out of its directory.
  return std::none_of(segments.cbegin(), segments.cend(), [](const QString& segment) {
    return segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..");
  });
}

// Orders by UTF-8 bytes, which can differ from QString's UTF-16 order. U+1F600 starts with the
// unit D83D and so sorts below U+FF61 in UTF-16, but its first UTF-8 byte F0 is above EF.
int compareUtf8(QStringView left, QStringView right) {
  const QByteArray a = left.toUtf8();
  const QByteArray b = right.toUtf8();
  const int common =
      std::memcmp(a.constData(), b.constData(), static_cast<size_t>(std::min(a.size(), b.size())));
  if (common != 0) {
    return common;
  }
  // With an equal common part the shorter text comes first, so "a" is before "a/b". Zero means
  // equal bytes.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

StagedUpdateProvenanceEntry StagedUpdateProvenanceEntry::fromJson(const JsonValue& value) {
  if (value.type() != JsonValue::Type::Object) {
    throw UpdateFormatError(stage_message::kEntryNotAnObject);
  }
  const JsonValue::Object& object = value.toObject();
  StagedUpdateProvenanceEntry entry;
  const std::optional<QString> path = nonEmptyString(object, kPath);
  if (!path) {
    throw UpdateFormatError(stage_message::kEntryPathInvalid);
  }
  if (!isValidStageRelativePath(*path)) {
    throw UpdateFormatError(stage_message::kInvalidEntryPathPrefix + *path);
  }
  entry.path = *path;
  const std::optional<QString> kind = nonEmptyString(object, kKind);
  if (!kind) {
    throw UpdateFormatError(stage_message::kEntryKindInvalid);
  }
  entry.kind = *kind;
  const JsonValue* length = present(object, kLength);
  // Each kind of entry needs a length, directories and symlinks included. A number written as a
  // fraction is not of Integer type and is refused.
  if (length == nullptr || length->type() != JsonValue::Type::Integer || length->toInteger() < 0) {
    throw UpdateFormatError(stage_message::kEntryLengthInvalid);
  }
  entry.length = length->toInteger();
  // A JSON null counts as absent, so a file entry with a null target still passes.
  const JsonValue* sha256 = present(object, kSha256);
  const JsonValue* target = present(object, kTarget);
  // Each kind allows its own members: a file needs a digest and no target, a directory has
  // neither, and a symlink needs a target and no digest. The last two must also have length 0.
  if (entry.kind == kFile) {
    if (sha256 == nullptr || sha256->type() != JsonValue::Type::String ||
        !isLowerHexSha256(sha256->toString()) || target != nullptr) {
      throw UpdateFormatError(stage_message::kFileEntryInvalid);
    }
    entry.sha256 = sha256->toString();
  } else if (entry.kind == kDirectory) {
    if (entry.length != 0 || sha256 != nullptr || target != nullptr) {
      throw UpdateFormatError(stage_message::kDirectoryEntryInvalid);
    }
  } else if (entry.kind == kSymlink) {
    if (entry.length != 0 || sha256 != nullptr || target == nullptr ||
        target->type() != JsonValue::Type::String) {
      throw UpdateFormatError(stage_message::kSymlinkEntryInvalid);
    }
    // The target follows the same rule as an entry path, so an absolute target or one with a ".."
    // segment, such as "../lib", is refused. So is an empty one.
    if (!isValidStageRelativePath(target->toString())) {
      throw UpdateFormatError(stage_message::kInvalidSymlinkTargetPrefix + target->toString());
    }
    entry.target = target->toString();
  } else {
    throw UpdateFormatError(stage_message::kUnsupportedKindPrefix + entry.kind);
  }
  return entry;
}

JsonValue StagedUpdateProvenanceEntry::toJson() const {
  JsonValue::Object members{{kKind, text(kind)}, {kLength, JsonValue::integer(length)}, {kPath, text(path)}};
  // Absent members are left out, not written as null, so the written form shows only what the kind
  // carries.
  if (sha256) {
    members.emplace(kSha256, text(*sha256));
  }
  if (target) {
    members.emplace(kTarget, text(*target));
  }
  return JsonValue::object(std::move(members));
}

StagedUpdateProvenance StagedUpdateProvenance::fromJson(const JsonValue& value) {
  if (value.type() != JsonValue::Type::Object) {
    throw UpdateFormatError(stage_message::kNotAnObject);
  }
  const JsonValue::Object& object = value.toObject();
  if (!isSchemaVersionOne(present(object, QStringLiteral("schemaVersion")))) {
    throw UpdateFormatError(stage_message::kUnsupportedSchema);
  }
  StagedUpdateProvenance provenance;
  // Pairs each member name with the field it fills, so one loop reads all four and the error can
  // name the member at fault.
  const struct {
    QString key;
    QString* field;
  } identity[] = {{QStringLiteral("nonce"), &provenance.nonce},
                  {QStringLiteral("packageId"), &provenance.packageId},
                  {QStringLiteral("descriptorSha256"), &provenance.descriptorSha256},
                  {QStringLiteral("artifactSha256"), &provenance.artifactSha256}};
  for (const auto& member : identity) {
    const std::optional<QString> read = nonEmptyString(object, member.key);
    if (!read) {
      throw UpdateFormatError(stage_message::memberInvalid(member.key));
    }
    *member.field = *read;
  }
  // Trimming serves only the blank test; the package id is stored with its spaces as read.
  if (!isStageNonce(provenance.nonce) || provenance.packageId.trimmed().isEmpty()) {
    throw UpdateFormatError(stage_message::kIdentityInvalid);
  }
  if (!isLowerHexSha256(provenance.descriptorSha256) || !isLowerHexSha256(provenance.artifactSha256)) {
    throw UpdateFormatError(stage_message::kSha256Invalid);
  }
  const JsonValue* entries = present(object, QStringLiteral("entries"));
  if (entries == nullptr || entries->type() != JsonValue::Type::Array) {
    throw UpdateFormatError(stage_message::kEntriesInvalid);
  }
  // The set finds repeats that are not neighbours. For the paths a, b, a the last is reported as a
  // duplicate, where the order check alone would call the list unsorted.
  QSet<QString> seen;
  for (const JsonValue& item : entries->toArray()) {
    StagedUpdateProvenanceEntry entry = StagedUpdateProvenanceEntry::fromJson(item);
    if (seen.contains(entry.path)) {
      throw UpdateFormatError(stage_message::kDuplicatePathPrefix + entry.path);
    }
    // Comparing with the last accepted path is enough, because the list before it already rises
    // strictly.
    if (!provenance.entries.empty() && compareUtf8(entry.path, provenance.entries.back().path) <= 0) {
      throw UpdateFormatError(stage_message::kEntriesNotSorted);
    }
    seen.insert(entry.path);
    // The entry is moved from here, so its path must be used for the set first.
    provenance.entries.push_back(std::move(entry));
  }
  return provenance;
}

// The schema version is not a field: fromJson accepts only this one, so the constant is written
// back.
JsonValue StagedUpdateProvenance::toJson() const {
  return JsonValue::object(
      {{QStringLiteral("artifactSha256"), text(artifactSha256)},
       {QStringLiteral("descriptorSha256"), text(descriptorSha256)},
       {QStringLiteral("entries"), inventoryJson(entries)},
       {QStringLiteral("nonce"), text(nonce)},
       {QStringLiteral("packageId"), text(packageId)},
       {QStringLiteral("schemaVersion"), JsonValue::integer(kStageProvenanceSchemaVersion)}});
}

QByteArray StagedUpdateProvenance::canonicalJson() const {
  return writeCanonicalJson(toJson());
}

// Shares inventoryJson with toJson, so the list on its own holds the same values as the record's
// "entries" member.
QByteArray canonicalInventoryJson(const std::vector<StagedUpdateProvenanceEntry>& entries) {
  return writeCanonicalJson(inventoryJson(entries));
}

}  // namespace glowmere::update
