/*
 * Reads a release descriptor from JSON, refuses it at the first broken rule and rebuilds a
 * normalized JSON form from the accepted fields. Parsing goes through the root members one by one,
 * with helpers for the artifact, signature, minimum systems and deltas. The check of the install
 * section comes near the end because it needs the artifact kind, the platform and the build
 * number. The normalized form is built last, from the finished descriptor, so members the parser
 * does not read are absent from its root.
 */
#include "core/release_descriptor.h"

#include <utility>

#include "core/descriptor_member_readers.h"
#include "core/iso_instant.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/release_descriptor_messages.h"
#include "core/release_install_section.h"
#include "core/semantic_version.h"
#include "core/text_validators.h"

namespace hoistwarden {

namespace msg = descriptor_message;

namespace {

// Only this exact version is read; 2 and 4 are both refused.
constexpr std::int64_t kDescriptorSchemaVersion = 3;
// Used when the channel member is absent, not when it is blank.
constexpr std::string_view kDefaultChannel = "stable";

// Absolute means: a scheme before the first colon.
bool IsAbsoluteUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  return colon != std::string_view::npos && colon != 0;
}

// Exact, case-sensitive words, so "ZIP" is refused. Deltas have their own kind and do not pass
// through here.
bool IsArtifactKind(std::string_view kind) {
  return kind == "zip" || kind == "dmg" || kind == "pkgInstaller" || kind == "innoInstaller";
}

// Writes only the four source fields. The artifact's own normalized JSON is left out, since it is
// the result of this function.
JsonValue ArtifactJson(const ReleaseArtifact& artifact) {
  return MakeJsonObject({
      {"kind", MakeJsonString(artifact.kind)},
      {"url", MakeJsonString(artifact.url)},
      {"sha256", MakeJsonString(artifact.sha256)},
      {"length", MakeJsonInteger(artifact.length)},
  });
}

// Only reads the fields; no signature is verified here. Algorithm and key id must be non-empty,
// while the value may be an empty string.
DescriptorSignature ParseSignature(const JsonValue& value) {
  DescriptorSignature signature;
  signature.algorithm = RequireNonEmptyJsonString(value, "algorithm");
  signature.publicKeyId = RequireNonEmptyJsonString(value, "publicKeyId");
  signature.value = AsJsonString(RequireJsonMember(value, "value"));
  return signature;
}

std::map<std::string, std::string> ParseMinimumOs(const JsonValue& value) {
  std::map<std::string, std::string> pairs;
  for (const auto& [key, member] : AsJsonObject(value)) {
    const std::string_view trimmed_key = TrimAsciiWhitespace(key);
    const std::string_view trimmed_value = TrimAsciiWhitespace(AsJsonString(member));
    if (trimmed_key.empty() || trimmed_value.empty()) {
      throw JsonError(msg::kMinimumOsEntry);
    }
    // Two keys that differ only in outer whitespace become one after trimming, and the entry
    // visited later replaces the earlier one.
    pairs.insert_or_assign(std::string(trimmed_key), std::string(trimmed_value));
  }
  return pairs;
}

}  // namespace

// Writes `install` as parsed and leaves out `effectiveInstall`. With `empty_signature_value` set,
// the signature member stays with its algorithm and key id but gets an empty value, so the result
// does not depend on the signature value.
JsonValue BuildReleaseDescriptorJson(const ReleaseDescriptor& descriptor, bool empty_signature_value) {
  JsonObject members{
      {"schemaVersion", MakeJsonInteger(descriptor.schemaVersion)},
      {"packageId", MakeJsonString(descriptor.packageId)},
      {"appName", MakeJsonString(descriptor.appName)},
      {"version", MakeJsonString(descriptor.version)},
      {"platform", MakeJsonString(descriptor.platform)},
      {"channel", MakeJsonString(descriptor.channel)},
      {"artifact", ArtifactJson(descriptor.artifact)},
      {"install", descriptor.install},
      {"minimumUpdaterVersion", MakeJsonString(descriptor.minimumUpdaterVersion)},
      {"generatedAt", MakeJsonString(descriptor.generatedAt)},
  };
  // Tests for presence, not for a non-zero number: build 0 is written, a missing build is left
  // out.
  if (descriptor.buildNumber.has_value()) {
    members.emplace("buildNumber", MakeJsonInteger(*descriptor.buildNumber));
  }
  if (descriptor.signature.has_value()) {
    members.emplace("signature",
                    MakeJsonObject({
                        {"algorithm", MakeJsonString(descriptor.signature->algorithm)},
                        {"publicKeyId", MakeJsonString(descriptor.signature->publicKeyId)},
                        {"value", MakeJsonString(empty_signature_value ? "" : descriptor.signature->value)},
                    }));
  }
  // An empty object in the input leaves no entries, so it is normalized to an absent member. The
  // empty delta list below is treated the same way.
  if (!descriptor.minimumOS.empty()) {
    JsonObject pairs;
    for (const auto& [key, value] : descriptor.minimumOS) {
      pairs.emplace(key, MakeJsonString(value));
    }
    members.emplace("minimumOS", MakeJsonObject(std::move(pairs)));
  }
  if (!descriptor.deltaArtifacts.empty()) {
    members.emplace("deltaArtifacts", MakeJsonArray(descriptor.deltaArtifacts));
  }
  return MakeJsonObject(std::move(members));
}

ReleaseArtifact ParseReleaseArtifact(const JsonValue& value) {
  ReleaseArtifact artifact;
  artifact.kind = RequireNonEmptyJsonString(value, "kind");
  artifact.url = RequireNonEmptyJsonString(value, "url");
  artifact.sha256 = RequireNonEmptyJsonString(value, "sha256");
  artifact.length = AsJsonInteger(RequireJsonMember(value, "length"));
  // Built before the validation; if that throws, the local artifact goes with it and the caller
  // never sees this JSON.
  artifact.normalizedJson = ArtifactJson(artifact);
  ValidateReleaseArtifact(artifact);
  return artifact;
}

void ValidateReleaseArtifact(const ReleaseArtifact& artifact) {
  if (!IsArtifactKind(artifact.kind)) {
    // The refused kind is appended to the message, unlike in the checks below.
    throw JsonError(std::string(msg::kArtifactKindPrefix) + artifact.kind);
  }
  if (!IsAbsoluteUrl(artifact.url)) {
    throw JsonError(msg::kArtifactUrl);
  }
  if (!core::IsLowerHexSha256(artifact.sha256)) {
    throw JsonError(msg::kArtifactSha256);
  }
  // A length of 0 passes.
  if (artifact.length < 0) {
    throw JsonError(msg::kArtifactLength);
  }
}

// Returns the normalized JSON directly instead of a record. The checks come before the object is
// built, because building it moves the strings away.
JsonValue ParseDeltaArtifact(const JsonValue& value) {
  std::string from_version = RequireNonEmptyJsonString(value, "fromVersion");
  std::string kind = RequireNonEmptyJsonString(value, "kind");
  std::string url = RequireNonEmptyJsonString(value, "url");
  std::string sha256 = RequireNonEmptyJsonString(value, "sha256");
  const std::int64_t length = AsJsonInteger(RequireJsonMember(value, "length"));
  // Trimming serves only the test for a blank version; the output keeps the text as it was given.
  // The only accepted kind is "bsdiff".
  if (TrimAsciiWhitespace(from_version).empty() || kind != "bsdiff") {
    throw JsonError(msg::kDeltaIdentity);
  }
  if (!IsAbsoluteUrl(url)) {
    throw JsonError(msg::kDeltaUrl);
  }
  if (!core::IsLowerHexSha256(sha256)) {
    throw JsonError(msg::kDeltaSha256);
  }
  if (length < 0) {
    throw JsonError(msg::kDeltaLength);
  }
  return MakeJsonObject({
      {"fromVersion", MakeJsonString(std::move(from_version))},
      {"kind", MakeJsonString(std::move(kind))},
      {"url", MakeJsonString(std::move(url))},
      {"sha256", MakeJsonString(std::move(sha256))},
      {"length", MakeJsonInteger(length)},
  });
}

ReleaseDescriptor ParseReleaseDescriptor(std::string_view text) {
  const JsonValue root = ParseJson(text);
  ReleaseDescriptor descriptor;

  descriptor.schemaVersion = AsJsonInteger(RequireJsonMember(root, "schemaVersion"));
  // Checked before the other members are read, so a descriptor of another schema is refused for
  // its version and not for a field that differs.
  if (descriptor.schemaVersion != kDescriptorSchemaVersion) {
    throw JsonError(msg::kSchema);
  }
  descriptor.packageId = RequireTrimmedJsonString(root, "packageId");
  descriptor.appName = RequireNonEmptyJsonString(root, "appName");
  // A name of blanks alone is refused, but an accepted name keeps its outer whitespace.
  if (TrimAsciiWhitespace(descriptor.appName).empty()) {
    ThrowEmptyJsonString("appName");
  }
  descriptor.version = RequireTrimmedJsonString(root, "version");
  // The result is discarded: the call is there to refuse a malformed version, and the descriptor
  // keeps the text.
  ParseSemanticVersion(descriptor.version);
  if (const JsonValue* build = FindJsonMember(root, "buildNumber")) {
    descriptor.buildNumber = AsJsonInteger(*build);
    if (*descriptor.buildNumber < 0) {
      throw JsonError(msg::kNegativeBuild);
    }
  }
  descriptor.platform = RequireTrimmedJsonString(root, "platform");
  // Absent and blank both arrive here as an empty text, so the second lookup below tells them
  // apart. No member gives "stable", a member of two blanks throws, and " beta " becomes "beta".
  descriptor.channel = std::string(TrimAsciiWhitespace(FindJsonStringOrEmpty(root, "channel")));
  if (descriptor.channel.empty()) {
    if (FindJsonMember(root, "channel") != nullptr) {
      ThrowEmptyJsonString("channel");
    }
    descriptor.channel = kDefaultChannel;
  }
  descriptor.artifact = ParseReleaseArtifact(RequireJsonMember(root, "artifact"));
  const JsonValue& install = RequireJsonMember(root, "install");
  // The same section is parsed twice with a different flag. The first result goes into the
  // normalized JSON, the second is the one validated below.
  descriptor.install = ParseReleaseInstallSpec(install, false);
  descriptor.effectiveInstall = ParseReleaseInstallSpec(install, true);
  if (const JsonValue* signature = FindJsonMember(root, "signature")) {
    descriptor.signature = ParseSignature(*signature);
  }
  descriptor.minimumUpdaterVersion = RequireNonEmptyJsonString(root, "minimumUpdaterVersion");
  ParseSemanticVersion(descriptor.minimumUpdaterVersion);
  if (const JsonValue* minimum_os = FindJsonMember(root, "minimumOS")) {
    descriptor.minimumOS = ParseMinimumOs(*minimum_os);
  }
  if (const JsonValue* deltas = FindJsonMember(root, "deltaArtifacts")) {
    // The order of the list is kept, and one bad delta refuses the whole descriptor.
    for (const JsonValue& item : AsJsonArray(*deltas)) {
      descriptor.deltaArtifacts.push_back(ParseDeltaArtifact(item));
    }
  }
  // Parsing and formatting again gives the time one spelling, so the normalized JSON may differ
  // here from the input text.
  descriptor.generatedAt = FormatIsoInstant(ParseIsoInstant(RequireNonEmptyJsonString(root, "generatedAt")));
  ValidateReleaseInstallSpec(descriptor.artifact.kind, descriptor.platform,
                             descriptor.buildNumber.has_value(), descriptor.effectiveInstall);
  // Has to follow every assignment above, since it is a snapshot: a field changed later would not
  // show up in it. Passing false keeps the real signature value.
  descriptor.normalizedJson = BuildReleaseDescriptorJson(descriptor, false);
  return descriptor;
}

}  // namespace hoistwarden
