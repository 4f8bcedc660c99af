/*
 * Converts a release descriptor from JSON to its structs and back, and derives the bytes used for
 * signatures. Reading goes section by section through JsonObjectReader, fills defaults for absent
 * members and ends with validate(). Writing starts from toJson(), which feeds both the manifest
 * bytes and the signing form. A field added to the reading side must be added to toJson() as well,
 * or it is missing from both outputs.
 */
#include "update/core/release_descriptor.h"

#include <utility>

#include "update/core/canonical_json_writer.h"
#include "update/core/json_object_reader.h"
#include "update/core/json_text_members.h"
#include "update/core/release_descriptor_messages.h"
#include "update/core/release_url.h"
#include "update/core/update_error.h"

namespace glowmere::update {

namespace {

// The fallback replaces only an absent value; an empty string yielded by the reader is passed on
// as it is.
QString text(const JsonObjectReader& reader, const QString& key, const QString& fallback = {}) {
  return reader.string(key).value_or(fallback);
}

// A string list labelled by its path: not an array, or an element that is not a string, fails
// with the format error naming the label. Elements are kept untrimmed, in order.
std::vector<QString> readStringList(const JsonObjectReader& reader, const QString& key) {
  const QString label = reader.pathOf(key);
  const JsonValue* value = reader.find(key);
  // A missing list and an empty one give the same result, so callers cannot tell them apart.
  if (value == nullptr) {
    return {};
  }
  if (value->type() != JsonValue::Type::Array) {
    throw UpdateFormatError(release_descriptor_message::stringListNotList(label));
  }
  std::vector<QString> items;
  for (const JsonValue& item : value->toArray()) {
    if (item.type() != JsonValue::Type::String) {
      throw UpdateFormatError(release_descriptor_message::stringListEntry(label));
    }
    items.push_back(item.toString());
  }
  return items;
}

// Nothing is refused here for being absent: a missing length becomes -1, distinct from a real 0,
// and a missing url reaches parseReleaseUrl as empty text.
ReleaseArtifact readArtifact(const JsonObjectReader& reader) {
  ReleaseArtifact artifact;
  artifact.kind = text(reader, QStringLiteral("kind"));
  artifact.url = parseReleaseUrl(text(reader, QStringLiteral("url")));
  artifact.sha256 = text(reader, QStringLiteral("sha256"));
  artifact.length = reader.integer(QStringLiteral("length")).value_or(-1);
  return artifact;
}

ReleaseInnoInstall readInno(const JsonObjectReader& reader) {
  ReleaseInnoInstall inno;
  inno.silentArgs = readStringList(reader, QStringLiteral("silentArgs"));
  inno.inheritInstallDirectory = reader.boolean(QStringLiteral("inheritInstallDirectory")).value_or(true);
  inno.installedExecutableRelativePath = text(reader, QStringLiteral("installedExecutableRelativePath"));
  inno.installedExecutableSha256 = text(reader, QStringLiteral("installedExecutableSha256"));
  // The fallback is the struct's own initial value, so the default file name is defined in one
  // place only.
  inno.logFileName = text(reader, QStringLiteral("logFileName"), inno.logFileName);
  inno.relaunchAfterInstall = reader.boolean(QStringLiteral("relaunchAfterInstall")).value_or(true);
  inno.requiresElevation = text(reader, QStringLiteral("requiresElevation"));
  // Without this object the struct keeps its initial authenticode settings; with it, an absent
  // `required` reads as false. The nested reader gets the full path, which the thumbprint list
  // uses in its error messages.
  if (const JsonValue::Object* authenticode = reader.object(QStringLiteral("authenticode"))) {
    const JsonObjectReader authenticodeReader(*authenticode, reader.pathOf(QStringLiteral("authenticode")));
    inno.authenticode.required = authenticodeReader.boolean(QStringLiteral("required")).value_or(false);
    inno.authenticode.sha256Thumbprints =
        readStringList(authenticodeReader, QStringLiteral("sha256Thumbprints"));
  }
  return inno;
}

// Each platform block that is present is read, whatever `strategy` says. An absent block leaves
// its optional empty, and installJson then omits it.
ReleaseInstall readInstall(const JsonObjectReader& reader) {
  ReleaseInstall install;
  install.strategy = text(reader, QStringLiteral("strategy")).trimmed();
  if (const JsonValue::Object* inno = reader.object(QStringLiteral("inno"))) {
    install.inno = readInno(JsonObjectReader(*inno, reader.pathOf(QStringLiteral("inno"))));
  }
  if (const JsonValue::Object* dmg = reader.object(QStringLiteral("macosDmg"))) {
    const JsonObjectReader dmgReader(*dmg, reader.pathOf(QStringLiteral("macosDmg")));
    install.macosDmg =
        ReleaseMacOSDmgInstall{text(dmgReader, QStringLiteral("appBundleName")),
                               dmgReader.boolean(QStringLiteral("verifyPrimarySignature")).value_or(true)};
  }
  if (const JsonValue::Object* pkg = reader.object(QStringLiteral("macosPkg"))) {
    const JsonObjectReader pkgReader(*pkg, reader.pathOf(QStringLiteral("macosPkg")));
    ReleaseMacOSPkgInstall block;
    block.launchMode = text(pkgReader, QStringLiteral("launchMode"), block.launchMode);
    block.expectedPackageIds = readStringList(pkgReader, QStringLiteral("expectedPackageIds"));
    // The default differs from the Inno block, where an absent relaunchAfterInstall means true.
    block.relaunchAfterInstall = pkgReader.boolean(QStringLiteral("relaunchAfterInstall")).value_or(false);
    install.macosPkg = std::move(block);
  }
  return install;
}

// Every key and value is taken as text (a number or boolean as its plain text), trimmed; both must
// be non-empty. A later key that trims to an earlier one replaces it.
std::map<QString, QString, Utf16KeyLess> readMinimumOS(const JsonObjectReader& reader) {
  std::map<QString, QString, Utf16KeyLess> minimumOS;
  const JsonValue* value = reader.find(QStringLiteral("minimumOS"));
  if (value == nullptr) {
    return minimumOS;
  }
  if (value->type() != JsonValue::Type::Object) {
    throw UpdateFormatError(release_descriptor_message::kMinimumOSObject);
  }
  for (const auto& [key, entry] : value->toObject()) {
    const bool scalar = entry.type() == JsonValue::Type::String || entry.type() == JsonValue::Type::Integer ||
                        entry.type() == JsonValue::Type::Number || entry.type() == JsonValue::Type::Bool;
    const QString platformName = key.trimmed();
    // Null, arrays and objects yield an empty minimum here and so fail the same test as blank
    // text.
    const QString minimum = scalar ? jsonValueAsText(entry).trimmed() : QString();
    if (platformName.isEmpty() || minimum.isEmpty()) {
      throw UpdateFormatError(release_descriptor_message::kMinimumOSEntries);
    }
    // Members come in key order, not in the order of the source text: " macOS" sorts before
    // "macOS" because of its blank, so the value of "macOS" wins.
    minimumOS.insert_or_assign(platformName, minimum);
  }
  return minimumOS;
}

std::vector<ReleaseDeltaArtifact> readDeltaArtifacts(const JsonObjectReader& reader) {
  std::vector<ReleaseDeltaArtifact> deltas;
  const JsonValue* value = reader.find(QStringLiteral("deltaArtifacts"));
  if (value == nullptr) {
    return deltas;
  }
  if (value->type() != JsonValue::Type::Array) {
    throw UpdateFormatError(release_descriptor_message::kDeltaArtifactsList);
  }
  const JsonValue::Array& entries = value->toArray();
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (entries[at].type() != JsonValue::Type::Object) {
      throw UpdateFormatError(release_descriptor_message::kDeltaArtifactsEntries);
    }
    // The index in the path counts from zero: the first entry is deltaArtifacts[0].
    const JsonObjectReader entry(entries[at].toObject(), QStringLiteral("deltaArtifacts[%1]").arg(at));
    ReleaseDeltaArtifact delta;
    delta.fromVersion = text(entry, QStringLiteral("fromVersion"));
    delta.kind = text(entry, QStringLiteral("kind"));
    delta.url = parseReleaseUrl(text(entry, QStringLiteral("url")));
    delta.sha256 = text(entry, QStringLiteral("sha256"));
    delta.length = entry.integer(QStringLiteral("length")).value_or(-1);
    deltas.push_back(std::move(delta));
  }
  return deltas;
}

JsonValue stringList(const std::vector<QString>& items) {
  JsonValue::Array values;
  for (const QString& item : items) {
    values.push_back(JsonValue::string(item));
  }
  return JsonValue::array(std::move(values));
}

JsonValue innoJson(const ReleaseInnoInstall& inno) {
  JsonValue::Object authenticode{
      {QStringLiteral("required"), JsonValue::boolean(inno.authenticode.required)}};
  // An empty thumbprint list is left out, whereas an empty silentArgs is written as []. Changing
  // either choice changes the bytes produced for the same descriptor.
  if (!inno.authenticode.sha256Thumbprints.empty()) {
    authenticode.emplace(QStringLiteral("sha256Thumbprints"),
                         stringList(inno.authenticode.sha256Thumbprints));
  }
  return JsonValue::object({
      {QStringLiteral("silentArgs"), stringList(inno.silentArgs)},
      {QStringLiteral("inheritInstallDirectory"), JsonValue::boolean(inno.inheritInstallDirectory)},
      {QStringLiteral("installedExecutableRelativePath"),
       JsonValue::string(inno.installedExecutableRelativePath)},
      {QStringLiteral("installedExecutableSha256"), JsonValue::string(inno.installedExecutableSha256)},
      {QStringLiteral("logFileName"), JsonValue::string(inno.logFileName)},
      {QStringLiteral("relaunchAfterInstall"), JsonValue::boolean(inno.relaunchAfterInstall)},
      {QStringLiteral("requiresElevation"), JsonValue::string(inno.requiresElevation)},
      {QStringLiteral("authenticode"), JsonValue::object(std::move(authenticode))},
  });
}

// `strategy` is written even when empty; a block appears only when its optional is set,
// independent of the strategy.
JsonValue installJson(const ReleaseInstall& install) {
  JsonValue::Object members{{QStringLiteral("strategy"), JsonValue::string(install.strategy)}};
  if (install.inno) {
    members.emplace(QStringLiteral("inno"), innoJson(*install.inno));
  }
  if (install.macosDmg) {
    members.emplace(QStringLiteral("macosDmg"),
                    JsonValue::object({{QStringLiteral("appBundleName"),
                                        JsonValue::string(install.macosDmg->appBundleName)},
                                       {QStringLiteral("verifyPrimarySignature"),
                                        JsonValue::boolean(install.macosDmg->verifyPrimarySignature)}}));
  }
  if (install.macosPkg) {
    members.emplace(
        QStringLiteral("macosPkg"),
        JsonValue::object(
            {{QStringLiteral("launchMode"), JsonValue::string(install.macosPkg->launchMode)},
             {QStringLiteral("expectedPackageIds"), stringList(install.macosPkg->expectedPackageIds)},
             {QStringLiteral("relaunchAfterInstall"),
              JsonValue::boolean(install.macosPkg->relaunchAfterInstall)}}));
  }
  return JsonValue::object(std::move(members));
}

// Takes single fields because the main artifact and the deltas are different types sharing these
// four members. The length is written as it stands, even -1.
JsonValue artifactJson(const QString& kind, const QUrl& url, const QString& sha256, std::int64_t length) {
  return JsonValue::object({{QStringLiteral("kind"), JsonValue::string(kind)},
                            {QStringLiteral("url"), JsonValue::string(writeReleaseUrl(url))},
                            {QStringLiteral("sha256"), JsonValue::string(sha256)},
                            {QStringLiteral("length"), JsonValue::integer(length)}});
}

}  // namespace

// Maps the one name "installerApp" to "privilegedInstallerTool"; any other text, unknown or in
// different case, is returned unchanged.
QString ReleaseMacOSPkgInstall::normalizedLaunchMode() const {
  return launchMode == QLatin1String("installerApp") ? QStringLiteral("privilegedInstallerTool") : launchMode;
}

// Fills the descriptor field by field and validates it only when complete, so a caller gets either
// a validated descriptor or an exception. Identifiers such as packageId and version are trimmed,
// while appName and minimumUpdaterVersion are kept as read.
ReleaseDescriptor ReleaseDescriptor::fromJson(const JsonValue::Object& object) {
  const JsonObjectReader reader(object, {});
  ReleaseDescriptor descriptor;
  descriptor.schemaVersion = reader.integer(QStringLiteral("schemaVersion")).value_or(0);
  descriptor.packageId = text(reader, QStringLiteral("packageId")).trimmed();
  descriptor.appName = text(reader, QStringLiteral("appName"));
  descriptor.version = text(reader, QStringLiteral("version")).trimmed();
  // Stays optional instead of getting a default, so toJson can leave out a build number that was
  // not given.
  descriptor.buildNumber = reader.integer(QStringLiteral("buildNumber"));
  descriptor.platform = text(reader, QStringLiteral("platform")).trimmed();
  // The default is chosen before trimming, so a channel read as blanks ends up empty, not
  // "stable".
  descriptor.channel = text(reader, QStringLiteral("channel"), QStringLiteral("stable")).trimmed();
  // Stands in for a missing artifact or install section, so both take the normal reading path and
  // get the usual defaults for their members.
  const JsonValue::Object noMembers;
  const JsonValue::Object* artifact = reader.object(QStringLiteral("artifact"));
  descriptor.artifact =
      readArtifact(JsonObjectReader(artifact ? *artifact : noMembers, QStringLiteral("artifact")));
  const JsonValue::Object* install = reader.object(QStringLiteral("install"));
  descriptor.install =
      readInstall(JsonObjectReader(install ? *install : noMembers, QStringLiteral("install")));
  descriptor.minimumOS = readMinimumOS(reader);
  descriptor.deltaArtifacts = readDeltaArtifacts(reader);
  descriptor.signature = ReleaseSignature::fromJsonMember(object, QStringLiteral("signature"));
  descriptor.minimumUpdaterVersion = text(reader, QStringLiteral("minimumUpdaterVersion"));
  // A missing time becomes the Unix epoch, and toJson later writes it like a time that was given.
  descriptor.generatedAt = UpdateInstant::parse(
      text(reader, QStringLiteral("generatedAt"), QStringLiteral("1970-01-01T00:00:00Z")));
  descriptor.validate();
  return descriptor;
}

// Builds the tree from the fields alone, so members of the source text that fromJson does not read
// are gone. The order of the lines does not matter, because the object sorts its keys. An unset
// build number or signature and an empty minimumOS or delta list are omitted, not written as null
// or empty.
JsonValue ReleaseDescriptor::toJson() const {
  JsonValue::Object members{
      {QStringLiteral("schemaVersion"), JsonValue::integer(schemaVersion)},
      {QStringLiteral("packageId"), JsonValue::string(packageId)},
      {QStringLiteral("appName"), JsonValue::string(appName)},
      {QStringLiteral("version"), JsonValue::string(version)},
      {QStringLiteral("platform"), JsonValue::string(platform)},
      {QStringLiteral("channel"), JsonValue::string(channel)},
      {QStringLiteral("artifact"),
       artifactJson(artifact.kind, artifact.url, artifact.sha256, artifact.length)},
      {QStringLiteral("install"), installJson(install)},
      {QStringLiteral("minimumUpdaterVersion"), JsonValue::string(minimumUpdaterVersion)},
      {QStringLiteral("generatedAt"), JsonValue::string(generatedAt.toString())},
  };
  if (buildNumber) {
    members.emplace(QStringLiteral("buildNumber"), JsonValue::integer(*buildNumber));
  }
  if (signature) {
    members.emplace(QStringLiteral("signature"), signature->toJson());
  }
  if (!minimumOS.empty()) {
    JsonValue::Object entries;
    for (const auto& [platformName, minimum] : minimumOS) {
      entries.emplace(platformName, JsonValue::string(minimum));
    }
    members.emplace(QStringLiteral("minimumOS"), JsonValue::object(std::move(entries)));
  }
  if (!deltaArtifacts.empty()) {
    JsonValue::Array deltas;
    for (const ReleaseDeltaArtifact& delta : deltaArtifacts) {
      JsonValue entry = artifactJson(delta.kind, delta.url, delta.sha256, delta.length);
      // toObject() refers to shared constant storage, so the members are copied before fromVersion
      // is added.
      JsonValue::Object entryMembers = entry.toObject();
      entryMembers.emplace(QStringLiteral("fromVersion"), JsonValue::string(delta.fromVersion));
      deltas.push_back(JsonValue::object(std::move(entryMembers)));
    }
    members.emplace(QStringLiteral("deltaArtifacts"), JsonValue::array(std::move(deltas)));
  }
  return JsonValue::object(std::move(members));
}

// Derived from the current fields, not from the text once read: trimmed values and filled-in
// defaults are part of it, and changing a field changes the result.
JsonValue ReleaseDescriptor::toCanonicalSignatureJson() const {
  return signingFormOf(toJson());
}

QByteArray ReleaseDescriptor::canonicalSignatureBytes() const {
  return writeCanonicalJson(toCanonicalSignatureJson());
}

// Writes the full tree, with the signature when one is set, and skips the signingFormOf step; it
// therefore does not replace canonicalSignatureBytes when signing or verifying.
QByteArray ReleaseDescriptor::manifestBytes() const {
  return writeCanonicalJson(toJson());
}

// The lookup is exact and case-sensitive. Since fromJson stores trimmed names, a name passed with
// surrounding blanks finds nothing there. No entry gives nullopt, and a found minimum is returned
// as a copy.
std::optional<QString> ReleaseDescriptor::minimumOSForPlatform(const QString& platformName) const {
  const auto entry = minimumOS.find(platformName);
  return entry == minimumOS.end() ? std::nullopt : std::optional(entry->second);
}

}  // namespace glowmere::update
