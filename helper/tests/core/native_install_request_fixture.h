/*
 * Supplies tests with a ready-made install request held as loose JSON members, so that a member
 * can be changed, added or erased before the text is produced. The constructor fills two stores,
 * one for plain root members and one for nested objects. Text() merges them into a copy, so a
 * fixture can be edited and serialized again.
 */
#pragma once

#include <map>
#include <string>
#include <utility>

#include "core/json_canonical_writer.h"
#include "core/json_value.h"

namespace hoistwarden::core::testing {

// A valid install request as editable members: the root's plain members, and each nested object by
// its root key. Text() writes the canonical request.
struct NativeInstallRequestFixture {
  // A key that is also in nested is overwritten by the nested object in Text(), so a test that
  // wants a plain value there must erase the nested entry too.
  JsonObject root;
  // Indexing with an unknown key creates an empty object, which Text() then writes out as a
  // member.
  std::map<std::string, JsonObject> nested;

  static constexpr const char* kTransactionId = "3a9d1c7e-52b4-4f08-9e61-c0b2a4d8f317";
  static constexpr const char* kPackageId = "app.glowmere.desktop";
  static constexpr const char* kCallerStartIdentity = "linux:01da2b3c4d5e6f70";

  NativeInstallRequestFixture() {
    root["schemaVersion"] = MakeJsonInteger(1);
    root["protocolVersion"] = MakeJsonInteger(1);
    root["transactionId"] = MakeJsonString(kTransactionId);
    root["policyId"] = MakeJsonString("glowmere-stable");
    root["packageId"] = MakeJsonString(kPackageId);
    root["strategy"] = MakeJsonString("directoryReplace");
    root["provider"] = MakeJsonString("platformDirectory");
    // 21 + 2 + 20 gives 43 characters, and the middle pair puts both punctuation characters of the
    // base64url alphabet into the valid case.
    root["requestNonce"] = MakeJsonString(std::string(21, 'Q') + "-_" + std::string(20, 'z'));
    nested["target"] = {{"class", MakeJsonString("sameUserWritable")},
                        {"pathHint", MakeJsonString("/home/ada/.local/share/glowmere")},
                        {"targetNameHint", MakeJsonString("glowmere")},
                        {"executableRelativePath", MakeJsonString("bin/glowmere-app")},
                        {"identityProofSha256", Hex('1')}};
    nested["currentIdentity"] = {{"version", MakeJsonString("1.4.0")},
                                 {"buildNumber", MakeJsonInteger(140)},
                                 {"packageIdentitySha256", Hex('2')}};
    nested["desiredIdentity"] = {{"version", MakeJsonString("1.5.0")},
                                 {"buildNumber", MakeJsonInteger(150)},
                                 {"packageIdentitySha256", Hex('3')}};
    // The ownership nonce is 64 hex digits, a different form from the 43-character request nonce
    // in the root.
    nested["stage"] = {{"pathHint", MakeJsonString("/tmp/verna_lift_stage_x")},
                       {"ownershipNonce", Hex('4')},
                       {"provenanceSha256", Hex('5')},
                       {"artifactSha256", Hex('6')},
                       {"artifactLength", MakeJsonInteger(52428800)}};
    // The signature is 43 + 2 + 41 characters and two padding signs, 88 in all, which is base64
    // for the 64 bytes of an Ed25519 signature.
    nested["signedDescriptor"] = {
        {"canonicalSha256", Hex('7')},
        {"signatureAlgorithm", MakeJsonString("ed25519")},
        {"keyId", MakeJsonString("release-2026.A_1")},
        {"signatureBase64", MakeJsonString(std::string(43, 'S') + "+/" + std::string(41, '9') + "==")}};
    // The package id repeats the root's constant because the decoder refuses a caller that names
    // another package.
    nested["caller"] = {{"processId", MakeJsonInteger(4242)},
                        {"processStartIdentity", MakeJsonString(kCallerStartIdentity)},
                        {"executableSha256", Hex('8')},
                        {"packageId", MakeJsonString(kPackageId)},
                        {"signerIdentity", MakeJsonString("Brightfold Inc")}};
  }

  // 64 hex digits are the length of a SHA-256 digest; giving each field its own digit lets a test
  // notice two digests read into each other's place.
  static JsonValue Hex(char digit) { return MakeJsonString(std::string(64, digit)); }

  std::string Text() const {
    JsonObject all = root;
    for (const auto& [key, members] : nested) all[key] = MakeJsonObject(members);
    return SerializeCanonicalJson(MakeJsonObject(std::move(all)));
  }
};

}  // namespace hoistwarden::core::testing
