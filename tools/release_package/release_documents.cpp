/*
 * Builds the JSON texts of a release and of the helper's policies, all in canonical form. The
 * descriptor and the index are each signed while their signature value is still empty, and the
 * signature is put into that field afterwards. Both derive their URLs from the same ReleaseFacts
 * through ReleaseFolderUrl(), so one set of facts must serve for both if the index is to lead to
 * the descriptor. The two policies share HelperPolicy() and differ in signers, target class and
 * install roots.
 */
#include "release_package/release_documents.h"

#include "core/json_canonical_writer.h"
#include "core/json_value.h"
#include "core/release_descriptor.h"
#include "core/release_descriptor_signing.h"

namespace glowmere_tools {

namespace {

using hoistwarden::JsonValue;
using hoistwarden::MakeJsonArray;
using hoistwarden::MakeJsonInteger;
using hoistwarden::MakeJsonObject;
using hoistwarden::MakeJsonString;

// Used with an empty value before signing and, for the index, with the real one after. The
// algorithm and key id are filled in both times.
JsonValue SignatureBlock(const TestKey& key, const std::string& value) {
  return MakeJsonObject({{"algorithm", MakeJsonString("ed25519")},
                         {"publicKeyId", MakeJsonString(key.id)},
                         {"value", MakeJsonString(value)}});
}

// Ends in "/" so that a file name can be appended: "base" and "1.2.0" give "base/1.2.0/". The base
// URL is expected without a slash at its end.
std::string ReleaseFolderUrl(const ReleaseFacts& facts) {
  return facts.baseUrl + "/" + facts.version + "/";
}

}  // namespace

std::string SignedDescriptor(const ReleaseFacts& facts, const TestKey& key) {
  // The digest and length go in as given, so they must come from the very archive published at
  // this URL.
  const JsonValue unsignedDescriptor = MakeJsonObject({
      {"schemaVersion", MakeJsonInteger(3)},
      {"packageId", MakeJsonString(kPackageId)},
      {"appName", MakeJsonString("Glowmere")},
      {"version", MakeJsonString(facts.version)},
      {"buildNumber", MakeJsonInteger(facts.buildNumber)},
      {"platform", MakeJsonString("linux")},
      {"channel", MakeJsonString("stable")},
      {"artifact", MakeJsonObject({{"kind", MakeJsonString("zip")},
                                   {"url", MakeJsonString(ReleaseFolderUrl(facts) + kArtifactFileName)},
                                   {"sha256", MakeJsonString(facts.artifactSha256)},
                                   {"length", MakeJsonInteger(facts.artifactLength)}})},
      {"install", MakeJsonObject({{"strategy", MakeJsonString("directoryReplace")}})},
      {"minimumUpdaterVersion", MakeJsonString("3.0.0")},
      {"generatedAt", MakeJsonString(facts.generatedAt)},
      {"signature", SignatureBlock(key, "")},
  });
  // Turning the JSON into a descriptor first means that the signature is made over the library's
  // own serialization of it, not over the text built above.
  hoistwarden::ReleaseDescriptor descriptor =
      hoistwarden::ParseReleaseDescriptor(hoistwarden::SerializeCanonicalJson(unsignedDescriptor));
  // Writes into the signature parsed from the block with the empty value, so that block has to
  // stay in the JSON above. Later changes to the descriptor would not be covered by the signature.
  descriptor.signature->value = key.sign(hoistwarden::SerializeReleaseDescriptor(descriptor));
  return hoistwarden::SerializeCanonicalJson(hoistwarden::BuildReleaseDescriptorJson(descriptor, false));
}

std::string SignedIndex(const ReleaseFacts& facts, const TestKey& key) {
  // Building both the signed and the published index here keeps them equal except for the
  // signature value. The item refers to the descriptor by URL and holds no digest of it.
  const auto index = [&](const std::string& signature) {
    return MakeJsonObject({
        {"schemaVersion", MakeJsonInteger(3)},
        {"appName", MakeJsonString("Glowmere")},
        {"items", MakeJsonArray({MakeJsonObject({
                      {"version", MakeJsonString(facts.version)},
                      {"buildNumber", MakeJsonInteger(facts.buildNumber)},
                      {"platform", MakeJsonString("linux")},
                      {"channel", MakeJsonString("stable")},
                      {"mandatory", hoistwarden::MakeJsonBool(false)},
                      {"release", MakeJsonString(ReleaseFolderUrl(facts) + kDescriptorFileName)},
                  })})},
        {"signature", SignatureBlock(key, signature)},
    });
  };
  // Read from the inside out: the index with an empty value is serialized and signed, then built
  // again with the signature. To check it, a reader has to set the value back to empty and
  // serialize in the same canonical form.
  return hoistwarden::SerializeCanonicalJson(index(key.sign(hoistwarden::SerializeCanonicalJson(index("")))));
}

namespace {

// A helper policy of the package: directory replacement only, releases signed by `key`.
std::string HelperPolicy(const std::string& policyId, const hoistwarden::JsonValue& applicationSigner,
                         const hoistwarden::JsonValue& helperSigner, const std::string& targetClass,
                         hoistwarden::JsonArray installRoots, const TestKey& key) {
  // Only the id and the public half of the key go into the policy. An empty list of install roots
  // is written as an empty array.
  return hoistwarden::SerializeCanonicalJson(MakeJsonObject({
      {"policyVersion", MakeJsonInteger(3)},
      {"policyId", MakeJsonString(policyId)},
      {"applicationPackageId", MakeJsonString(kPackageId)},
      {"helperServiceId", MakeJsonString("hoistwarden")},
      {"allowedApplicationSigner", applicationSigner},
      {"allowedHelperSigner", helperSigner},
      {"allowedTargetClasses", MakeJsonArray({MakeJsonString(targetClass)})},
      {"allowedInstallRoots", MakeJsonArray(std::move(installRoots))},
      {"releaseRootPublicKeys",
       MakeJsonArray({MakeJsonObject({{"keyId", MakeJsonString(key.id)},
                                      {"algorithm", MakeJsonString("ed25519")},
                                      {"publicKeyBase64", MakeJsonString(ToBase64(key.publicKey))}})})},
      {"allowedStrategies",
       MakeJsonArray({MakeJsonObject({{"strategy", MakeJsonString("directoryReplace")},
                                      {"provider", MakeJsonString("platformDirectory")}})})},
      {"minimumHelperProtocolVersion", MakeJsonInteger(1)},
  }));
}

// The kind says how the value is to be read, here as a publisher or as a SHA-256 digest.
hoistwarden::JsonValue Signer(const std::string& kind, const std::string& value) {
  return MakeJsonObject({{"kind", MakeJsonString(kind)}, {"value", MakeJsonString(value)}});
}

}  // namespace

// Application and helper are held to the same publisher, and the given parent folder is the single
// install root.
std::string ProtectedHelperPolicy(const std::string& publisher, const std::string& installRootsParent,
                                  const TestKey& key) {
  return HelperPolicy("glowmere-stable", Signer("authenticodePublisher", publisher),
                      Signer("authenticodePublisher", publisher), "applicationDirectory",
                      {MakeJsonString(installRootsParent)}, key);
}

// Each program is tied to its exact digest, so a change to either file calls for a new policy. No
// install root is listed.
std::string PortableHelperPolicy(const std::string& applicationSha256, const std::string& helperSha256,
                                 const TestKey& key) {
  return HelperPolicy("glowmere-user", Signer("sha256", applicationSha256), Signer("sha256", helperSha256),
                      "sameUserWritable", {}, key);
}

// Depends on no input, so the marker is the same for each release and says nothing of its version.
std::string InstallIdentityMarker() {
  return hoistwarden::SerializeCanonicalJson(
      MakeJsonObject({{"packageId", MakeJsonString(kPackageId)}, {"schemaVersion", MakeJsonInteger(1)}}));
}

}  // namespace glowmere_tools
