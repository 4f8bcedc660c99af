/*
 * Checks the install request decoder from text to struct, and from faulty text to the exact error
 * code. Small functions build mutations, With() applies one to a fresh fixture and returns its
 * text, and the table-driven tests hand that text to the decoder. The refusal table also pins the
 * order of the checks, because several of its rows hold more than one fault and expect the code of
 * just one. The last test covers the path joining and UTF-8 counting helpers directly.
 */
#include "core/native_install_request_v1.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/native_install_request_fixture.h"
#include "core/native_install_request_v1_error.h"
#include "core/native_install_request_v1_fields.h"

namespace hoistwarden::core {
namespace {

using Fixture = testing::NativeInstallRequestFixture;
using Mutation = std::function<void(Fixture&)>;

// A new fixture for each call keeps the rows independent: no edit made for one row can reach the
// text of another.
std::string With(const Mutation& mutate) {
  Fixture fixture;
  mutate(fixture);
  return fixture.Text();
}

// The member `key` of the nested object `object` (or of the root when `object` is empty) set to `value`.
Mutation Set(std::string object, std::string key, JsonValue value) {
  // The captures are copies, because the mutation is stored in a table and runs after the
  // arguments are gone. Both branches of the choice are references into the fixture, so the
  // assignment edits it in place: Set("", "policyId", v) changes root, while Set("target",
  // "class", v) changes nested["target"]. A misspelt object name creates a new nested object
  // instead of failing.
  return [=](Fixture& f) { (object.empty() ? f.root : f.nested[object])[key] = value; };
}

// The value becomes a JSON string whatever it looks like, so SetText("", "schemaVersion", "1")
// writes a quoted 1 and serves as a wrong-type case for an integer field.
Mutation SetText(std::string object, std::string key, std::string value) {
  return Set(std::move(object), std::move(key), MakeJsonString(std::move(value)));
}

// This removes a plain root member or a member inside a nested object, but not a whole nested
// object: Erase("", "caller") would leave the caller in place, since it enters the root only in
// Text(). A row that drops such an object erases it from nested itself.
Mutation Erase(std::string object, std::string key) {
  return [=](Fixture& f) { (object.empty() ? f.root : f.nested[object]).erase(key); };
}

// The edits run in the order given, so the second wins if both touch one member. Calls can be
// nested for three edits, as the installer handoff row does.
Mutation Both(Mutation first, Mutation second) {
  return [=](Fixture& f) {
    first(f);
    second(f);
  };
}

// The fixture has no diagnostics destination, so this adds the optional object. The members given
// are the whole object, with no defaults merged in, which lets a row leave out even kind.
Mutation Diagnostics(JsonObject members) {
  return [=](Fixture& f) { f.nested["diagnosticsDestination"] = members; };
}

// Repeats a piece of several bytes, which the std::string fill constructor cannot do.
// Repeat("\xC3\xA9", 255) gives 510 bytes but 255 characters, which tells a limit on characters
// from a limit on bytes.
std::string Repeat(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// No separator is added, so whatever divides the two parts must already be in the prefix.
std::string Code(std::string_view prefix, std::string_view rest) {
  return std::string(prefix).append(rest);
}

// Exchanges two pieces of text and leaves everything between and after them in place. Both pieces
// must occur, and first must come before second without overlap, or the length b - a -
// first.size() wraps around. Given the two keys of {"a":1,"b":2}, it returns {"b":1,"a":2}: the
// keys trade places and the values stay. The caller and currentIdentity objects thus end up under
// each other's key, yet the row expects the canonical form error, so form is judged before the
// members of the objects.
std::string Swapped(std::string text, std::string_view first, std::string_view second) {
  const std::size_t a = text.find(first);
  const std::size_t b = text.find(second);
  std::string swapped = text.substr(0, a) + std::string(second) +
                        text.substr(a + first.size(), b - a - first.size()) + std::string(first) +
                        text.substr(b + second.size());
  return swapped;
}

// The decoder sees nothing but the text, so each expectation covers the path from JSON member to
// struct field. A refusal here is not caught and fails the test as an uncaught exception.
TEST(NativeInstallRequestV1, DecodesEveryMemberOfAValidRequest) {
  const NativeInstallRequestV1 request = DecodeNativeInstallRequestV1(Fixture().Text());
  EXPECT_EQ(request.schemaVersion, 1);
  EXPECT_EQ(request.protocolVersion, 1);
  EXPECT_EQ(request.transactionId, Fixture::kTransactionId);
  EXPECT_EQ(request.policyId, "glowmere-stable");
  EXPECT_EQ(request.packageId, Fixture::kPackageId);
  EXPECT_EQ(request.strategy, "directoryReplace");
  EXPECT_EQ(request.provider, "platformDirectory");
  EXPECT_EQ(request.target.targetClass, "sameUserWritable");
  EXPECT_EQ(request.target.pathHint, "/home/ada/.local/share/glowmere");
  EXPECT_EQ(request.target.targetNameHint, "glowmere");
  EXPECT_EQ(request.target.executableRelativePath, "bin/glowmere-app");
  // The digests are compared with the digit the fixture gave to that one field, so a value taken
  // from a neighbouring digest fails.
  EXPECT_EQ(request.target.identityProofSha256, std::string(64, '1'));
  EXPECT_EQ(request.currentIdentity.version, "1.4.0");
  EXPECT_EQ(request.currentIdentity.buildNumber, 140);
  EXPECT_EQ(request.currentIdentity.packageIdentitySha256, std::string(64, '2'));
  EXPECT_EQ(request.desiredIdentity.version, "1.5.0");
  EXPECT_EQ(request.desiredIdentity.buildNumber, 150);
  EXPECT_EQ(request.desiredIdentity.packageIdentitySha256, std::string(64, '3'));
  EXPECT_EQ(request.stage.pathHint, "/tmp/verna_lift_stage_x");
  EXPECT_EQ(request.stage.ownershipNonce, std::string(64, '4'));
  EXPECT_EQ(request.stage.provenanceSha256, std::string(64, '5'));
  EXPECT_EQ(request.stage.artifactSha256, std::string(64, '6'));
  EXPECT_EQ(request.stage.artifactLength, 52428800);
  EXPECT_EQ(request.signedDescriptor.canonicalSha256, std::string(64, '7'));
  EXPECT_EQ(request.signedDescriptor.signatureAlgorithm, "ed25519");
  EXPECT_EQ(request.signedDescriptor.keyId, "release-2026.A_1");
  // Only the length is compared for the signature, and likewise for the request nonce below; their
  // alphabets are covered by the refusal rows.
  EXPECT_EQ(request.signedDescriptor.signatureBase64.size(), 88U);
  EXPECT_EQ(request.caller.processId, 4242);
  EXPECT_EQ(request.caller.processStartIdentity, Fixture::kCallerStartIdentity);
  EXPECT_EQ(request.caller.executableSha256, std::string(64, '8'));
  EXPECT_EQ(request.caller.packageId, Fixture::kPackageId);
  EXPECT_EQ(request.caller.signerIdentity, "Brightfold Inc");
  EXPECT_EQ(request.requestNonce.size(), 43U);
  // Leaving out the optional object is not an error: present stays false and kind is empty, so
  // callers must test present before they read the rest.
  EXPECT_FALSE(request.diagnosticsDestination.present);
  EXPECT_TRUE(request.diagnosticsDestination.kind.empty());
}

// Many rows sit right at a limit whose other side is in the refusal table: 255 name characters
// pass and 256 do not, 128 characters of version or key id pass and 129 do not, and process id
// 4294967295 passes while 4294967296 does not. When a limit changes, both tables have to change.
TEST(NativeInstallRequestV1, AcceptsTheEdgesOfEachRule) {
  // In the installer handoff row, strategy and provider have to change together, because a
  // provider serves just one strategy and the fixture's provider belongs to directoryReplace. The
  // vertical tab and form feed row marks where blankness ends: space, tab, line feed and carriage
  // return count as blank in the refusal table, and these two do not.
  const struct {
    const char* name;
    Mutation mutate;
    // Left empty where acceptance alone is the point. It is set where the decoded value matters,
    // such as " 1.0", which must keep its leading space, or a name of 255 two-byte characters,
    // whose size() is 510 because size() counts bytes.
    std::function<void(const NativeInstallRequestV1&)> check;
  } cases[] = {
      {"version 1 transaction id", SetText("", "transactionId", "3a9d1c7e-52b4-1f08-0e61-c0b2a4d8f317"), {}},
      {"three-byte policy id with a full stop", SetText("", "policyId", "a.b"), {}},
      {"installer handoff with Inno into a protected application",
       Both(Both(SetText("", "strategy", "verifiedInstallerHandoff"), SetText("", "provider", "windowsInno")),
            SetText("target", "class", "protectedApplication")),
       {}},
      {"target name of 255 two-byte characters", SetText("target", "targetNameHint", Repeat("\xC3\xA9", 255)),
       [](const auto& r) { EXPECT_EQ(r.target.targetNameHint.size(), 510U); }},
      {"version of 128 characters", SetText("currentIdentity", "version", std::string(128, 'v')), {}},
      {"version kept untrimmed", SetText("currentIdentity", "version", " 1.0"),
       [](const auto& r) { EXPECT_EQ(r.currentIdentity.version, " 1.0"); }},
      {"vertical tab and form feed are not blank", SetText("desiredIdentity", "version", "\v\f"), {}},
      {"build number 0", Set("desiredIdentity", "buildNumber", MakeJsonInteger(0)), {}},
      {"key id of 128 characters", SetText("signedDescriptor", "keyId", std::string(128, 'K')), {}},
      {"largest process id", Set("caller", "processId", MakeJsonInteger(4294967295)),
       [](const auto& r) { EXPECT_EQ(r.caller.processId, 4294967295); }},
      {"platform log destination", Diagnostics({{"kind", MakeJsonString("platformLog")}}),
       [](const auto& r) {
         EXPECT_TRUE(r.diagnosticsDestination.present);
         EXPECT_EQ(r.diagnosticsDestination.kind, "platformLog");
         // A platform log carries no stream, and the missing member decodes to an empty string.
         EXPECT_TRUE(r.diagnosticsDestination.stream.empty());
       }},
      {"inherited standard error",
       Diagnostics({{"kind", MakeJsonString("inheritedStream")}, {"stream", MakeJsonString("stderr")}}),
       [](const auto& r) { EXPECT_EQ(r.diagnosticsDestination.stream, "stderr"); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string text = With(row.mutate);
    try {
      const NativeInstallRequestV1 request = DecodeNativeInstallRequestV1(text);
      // Calling an empty std::function throws std::bad_function_call, so rows without a check must
      // be skipped here.
      if (row.check) row.check(request);
    } catch (const NativeInstallProtocolError& error) {
      // Catching inside the loop reports the unexpected code under the row's name and lets the
      // remaining rows run. An exception of another type is not caught and ends the test.
      ADD_FAILURE() << "refused with " << error.code();
    }
  }
}

// The rows fix an order of checks. Encoding and JSON syntax come first, then repeated keys,
// canonical form and the type of the top value. In an object, missing keys are reported before
// unknown ones, and the first faulty object in reading order decides. Moving a check in the
// decoder can change the code for a text with two faults even if the set of accepted texts stays
// the same.
TEST(NativeInstallRequestV1, RefusesEachMutationWithItsCode) {
  const std::string valid = Fixture().Text();
  std::string spaced = valid;
  // The first colon ends the first key, so the text stays valid JSON and differs from the
  // canonical form by one space only.
  spaced.insert(spaced.find(':') + 1, " ");
  // The quotes and the colon are part of the search text, so the word inside a value, as in the
  // stage path hint, cannot match.
  const std::string stage_key = "\"stage\":";
  std::string repeated_stage = valid;
  // The extra member goes in front of the real one and holds 1, which would be a wrong type for
  // stage and also breaks the canonical form. The duplicate code is expected, so repeated keys are
  // noticed before either of these.
  repeated_stage.insert(repeated_stage.find(stage_key), "\"stage\":1,");
  // A nested duplicate needs an object to sit in. The expected code names the bare key kind, not
  // the dotted path that missing and unknown fields get.
  const std::string platform_log = With(Diagnostics({{"kind", MakeJsonString("platformLog")}}));
  std::string repeated_kind = platform_log;
  repeated_kind.insert(repeated_kind.find("\"kind\":"), "\"kind\":\"x\",");
  std::string big_process_id = valid;
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. The number is
  // spliced into the text, and the refusal is the general JSON code and not the field's integer
  // code, so it happens before the fields are looked at.
  big_process_id.replace(big_process_id.find("4242"), 4, "9223372036854775808");
  std::string fractional_process_id = valid;
  // 1.0 equals a whole number but is still refused, and again as invalid JSON, not as a bad
  // process id.
  fractional_process_id.replace(fractional_process_id.find("4242"), 4, "1.0");
  // Puts raw bytes at the start of the policy id, inside a JSON string, so the encoding is the
  // only fault in the JSON itself. The policy id rule would refuse these bytes too, but the rows
  // expect the JSON code because encoding is checked earlier.
  const auto string_with = [&](std::string_view bytes) {
    std::string text = valid;
    text.insert(text.find("glowmere-stable"), bytes);
    return text;
  };

  using namespace protocol_code;
  // In general a value of the wrong JSON type gets the type code with its path, while a string
  // that breaks a rule gets the code of that rule. Integer fields differ: a string or null there
  // gives the integer code. A platform log with any stream is refused as a bad destination even if
  // the stream is an integer, since its mere presence is the fault; for an inherited stream the
  // integer is a type error.
  const struct {
    const char* name;
    // Holds finished text, not a mutation, because rows such as the byte-order mark or the
    // repeated key cannot be expressed as edits of fixture members. The rows on length and
    // alphabet change one thing at a time: a signature starting with a hyphen still has 1 + 85 + 2
    // = 88 characters, and a nonce ending in a plus sign still has 43.
    std::string text;
    // The full expected code, including the path where there is one. With strategy and caller both
    // missing it names strategy, so missing keys follow a fixed field order and not the alphabet;
    // with zz and aa both unknown it names aa, the lowest. A caller package id with a capital
    // letter gets the format code, and only a well-formed id of another package gets the mismatch
    // code.
    std::string code;
  } cases[] = {
      // Text and JSON form.
      {"overlong NUL", string_with("\xC0\x80"), std::string(kInvalidJson)},
      {"encoded surrogate", string_with("\xED\xA0\x80"), std::string(kInvalidJson)},
      {"lead byte F5", string_with("\xF5\x80\x80\x80"), std::string(kInvalidJson)},
      {"truncated sequence at the end", valid + "\xE2\x82", std::string(kInvalidJson)},
      {"empty text", "", std::string(kInvalidJson)},
      {"byte-order mark", "\xEF\xBB\xBF" + valid, std::string(kInvalidJson)},
      {"integer too large for the reader", big_process_id, std::string(kInvalidJson)},
      {"fractional number", fractional_process_id, std::string(kInvalidJson)},
      {"repeated root key", repeated_stage, Code(kDuplicateKeyPrefix, "stage")},
      {"repeated nested key", repeated_kind, Code(kDuplicateKeyPrefix, "kind")},
      {"space after a colon", spaced, std::string(kNonCanonicalJson)},
      {"two members swapped", Swapped(valid, "\"caller\":", "\"currentIdentity\":"),
       std::string(kNonCanonicalJson)},
      {"top value an array", "[]", Code(kInvalidTypePrefix, kRequestPath)},
      // Key sets.
      {"missing strategy and caller",
       With(Both(Erase("", "strategy"), [](Fixture& f) { f.nested.erase("caller"); })),
       Code(kMissingFieldPrefix, "strategy")},
      {"missing before unknown", With(Both(Erase("", "requestNonce"), SetText("", "aaa", "x"))),
       Code(kMissingFieldPrefix, "requestNonce")},
      {"lowest unknown key first", With(Both(SetText("", "zz", "x"), SetText("", "aa", "x"))),
       Code(kUnknownFieldPrefix, "aa")},
      {"unknown key in stage", With(SetText("stage", "x", "1")), Code(kUnknownFieldPrefix, "stage.x")},
      {"missing key in caller", With(Erase("caller", "signerIdentity")),
       Code(kMissingFieldPrefix, "caller.signerIdentity")},
      {"destination without kind", With(Diagnostics({{"stream", MakeJsonString("stderr")}})),
       Code(kMissingFieldPrefix, "diagnosticsDestination.kind")},
      {"target not an object", With([](Fixture& f) {
         // The nested entry has to go first, or Text() would write the object over the string set
         // in root.
         f.nested.erase("target");
         f.root["target"] = MakeJsonString("dir");
       }),
       Code(kInvalidTypePrefix, "target")},
      // Root fields in order.
      {"schema version as a string", With(SetText("", "schemaVersion", "1")),
       Code(kInvalidIntegerPrefix, "schemaVersion")},
      {"schema version 2", With(Set("", "schemaVersion", MakeJsonInteger(2))),
       std::string(kUnsupportedSchemaVersion)},
      {"protocol version null", With(Set("", "protocolVersion", JsonValue())),
       Code(kInvalidIntegerPrefix, "protocolVersion")},
      {"protocol version 0", With(Set("", "protocolVersion", MakeJsonInteger(0))),
       std::string(kUnsupportedProtocolVersion)},
      {"transaction id as an integer", With(Set("", "transactionId", MakeJsonInteger(1))),
       Code(kInvalidTypePrefix, "transactionId")},
      {"upper-case transaction id",
       With(SetText("", "transactionId", "3A9D1C7E-52b4-4f08-9e61-c0b2a4d8f317")),
       std::string(kInvalidTransactionId)},
      {"policy id of 2 bytes", With(SetText("", "policyId", "ab")), std::string(kInvalidPolicyId)},
      {"policy id of 129 bytes", With(SetText("", "policyId", std::string(129, 'p'))),
       std::string(kInvalidPolicyId)},
      {"policy id with upper case", With(SetText("", "policyId", "Glowmere")), std::string(kInvalidPolicyId)},
      {"policy id ending in a hyphen", With(SetText("", "policyId", "glowmere-")),
       std::string(kInvalidPolicyId)},
      {"policy id as an array", With(Set("", "policyId", MakeJsonArray({}))),
       Code(kInvalidTypePrefix, "policyId")},
      {"package id with a space", With(SetText("", "packageId", "app glowmere")),
       std::string(kInvalidPackageId)},
      {"strategy as an integer", With(Set("", "strategy", MakeJsonInteger(0))),
       Code(kInvalidTypePrefix, "strategy")},
      {"unknown strategy", With(SetText("", "strategy", "DirectoryReplace")), std::string(kUnknownStrategy)},
      {"provider as a bool", With(Set("", "provider", MakeJsonBool(true))),
       Code(kInvalidTypePrefix, "provider")},
      {"provider rpm", With(SetText("", "provider", "rpm")), std::string(kUnknownProvider)},
      {"directory replace with Inno", With(SetText("", "provider", "windowsInno")),
       std::string(kStrategyProviderMismatch)},
      // Target.
      {"class as an integer", With(Set("target", "class", MakeJsonInteger(1))),
       Code(kInvalidTypePrefix, "target.class")},
      {"unknown target class", With(SetText("target", "class", "anything")),
       std::string(kUnknownTargetClass)},
      {"directory replace of a single executable", With(SetText("target", "class", "singleExecutable")),
       std::string(kStrategyTargetMismatch)},
      {"empty target path hint", With(SetText("target", "pathHint", "")),
       Code(kInvalidStringPrefix, "target.pathHint")},
      {"target path hint of 4097 characters", With(SetText("target", "pathHint", std::string(4097, 'p'))),
       Code(kInvalidStringPrefix, "target.pathHint")},
      {"name hint as null", With(Set("target", "targetNameHint", JsonValue())),
       Code(kInvalidTypePrefix, "target.targetNameHint")},
      {"name hint of 256 characters", With(SetText("target", "targetNameHint", Repeat("\xC3\xA9", 256))),
       std::string(kInvalidTargetNameHint)},
      {"name hint ..", With(SetText("target", "targetNameHint", "..")), std::string(kInvalidTargetNameHint)},
      {"name hint .", With(SetText("target", "targetNameHint", ".")), std::string(kInvalidTargetNameHint)},
      {"name hint empty", With(SetText("target", "targetNameHint", "")), std::string(kInvalidTargetNameHint)},
      {"name hint a:b", With(SetText("target", "targetNameHint", "a:b")),
       std::string(kInvalidTargetNameHint)},
      {"name hint a/b", With(SetText("target", "targetNameHint", "a/b")),
       std::string(kInvalidTargetNameHint)},
      {"name hint a\\b", With(SetText("target", "targetNameHint", "a\\b")),
       std::string(kInvalidTargetNameHint)},
      {"executable path as an integer", With(Set("target", "executableRelativePath", MakeJsonInteger(1))),
       Code(kInvalidTypePrefix, "target.executableRelativePath")},
      {"absolute executable path", With(SetText("target", "executableRelativePath", "/app.exe")),
       std::string(kInvalidExecutableRelativePath)},
      {"backslash in executable path", With(SetText("target", "executableRelativePath", "bin\\app.exe")),
       std::string(kInvalidExecutableRelativePath)},
      {"drive in executable path", With(SetText("target", "executableRelativePath", "C:app.exe")),
       std::string(kInvalidExecutableRelativePath)},
      {"empty piece in executable path", With(SetText("target", "executableRelativePath", "bin//app.exe")),
       std::string(kInvalidExecutableRelativePath)},
      {"trailing slash in executable path", With(SetText("target", "executableRelativePath", "bin/")),
       std::string(kInvalidExecutableRelativePath)},
      {"parent piece in executable path", With(SetText("target", "executableRelativePath", "bin/../app.exe")),
       std::string(kInvalidExecutableRelativePath)},
      {"dot piece in executable path", With(SetText("target", "executableRelativePath", "./app.exe")),
       std::string(kInvalidExecutableRelativePath)},
      {"empty executable path", With(SetText("target", "executableRelativePath", "")),
       std::string(kInvalidExecutableRelativePath)},
      {"executable path of 1025 characters",
       With(SetText("target", "executableRelativePath", std::string(1025, 'e'))),
       std::string(kInvalidExecutableRelativePath)},
      {"upper-case identity proof", With(SetText("target", "identityProofSha256", std::string(64, 'A'))),
       Code(kInvalidSha256Prefix, "target.identityProofSha256")},
      // Identities.
      {"version of 129 characters", With(SetText("currentIdentity", "version", std::string(129, 'v'))),
       Code(kInvalidStringPrefix, "currentIdentity.version")},
      {"version of three spaces", With(SetText("currentIdentity", "version", "   ")),
       Code(kInvalidStringPrefix, "currentIdentity.version")},
      {"version of tab, line feed and carriage return", With(SetText("desiredIdentity", "version", "\t\n\r")),
       Code(kInvalidStringPrefix, "desiredIdentity.version")},
      {"negative build number", With(Set("desiredIdentity", "buildNumber", MakeJsonInteger(-1))),
       Code(kInvalidIntegerPrefix, "desiredIdentity.buildNumber")},
      {"build number as a string", With(SetText("currentIdentity", "buildNumber", "1")),
       Code(kInvalidIntegerPrefix, "currentIdentity.buildNumber")},
      {"short package identity",
       With(SetText("desiredIdentity", "packageIdentitySha256", std::string(63, 'a'))),
       Code(kInvalidSha256Prefix, "desiredIdentity.packageIdentitySha256")},
      // Stage.
      {"blank stage path hint", With(SetText("stage", "pathHint", " ")),
       Code(kInvalidStringPrefix, "stage.pathHint")},
      {"base64url ownership nonce", With(SetText("stage", "ownershipNonce", std::string(43, 'N'))),
       std::string(kInvalidStageOwnershipNonce)},
      {"ownership nonce as an integer", With(Set("stage", "ownershipNonce", MakeJsonInteger(4))),
       Code(kInvalidTypePrefix, "stage.ownershipNonce")},
      {"provenance digest with g", With(SetText("stage", "provenanceSha256", std::string(64, 'g'))),
       Code(kInvalidSha256Prefix, "stage.provenanceSha256")},
      {"empty artifact digest", With(SetText("stage", "artifactSha256", "")),
       Code(kInvalidSha256Prefix, "stage.artifactSha256")},
      {"artifact length 0", With(Set("stage", "artifactLength", MakeJsonInteger(0))),
       Code(kInvalidIntegerPrefix, "stage.artifactLength")},
      // Signed descriptor.
      {"canonical digest upper case",
       With(SetText("signedDescriptor", "canonicalSha256", std::string(64, 'F'))),
       Code(kInvalidSha256Prefix, "signedDescriptor.canonicalSha256")},
      {"algorithm Ed25519", With(SetText("signedDescriptor", "signatureAlgorithm", "Ed25519")),
       std::string(kUnsupportedDescriptorSignatureAlgorithm)},
      {"algorithm as null", With(Set("signedDescriptor", "signatureAlgorithm", JsonValue())),
       Code(kInvalidTypePrefix, "signedDescriptor.signatureAlgorithm")},
      {"key id of 129 characters", With(SetText("signedDescriptor", "keyId", std::string(129, 'K'))),
       std::string(kInvalidDescriptorKeyId)},
      {"key id with a space", With(SetText("signedDescriptor", "keyId", "release 1")),
       std::string(kInvalidDescriptorKeyId)},
      {"empty key id", With(SetText("signedDescriptor", "keyId", "")), std::string(kInvalidDescriptorKeyId)},
      {"key id as an integer", With(Set("signedDescriptor", "keyId", MakeJsonInteger(1))),
       Code(kInvalidTypePrefix, "signedDescriptor.keyId")},
      {"signature of 87 characters and one =",
       With(SetText("signedDescriptor", "signatureBase64", std::string(86, 'S') + "=")),
       std::string(kInvalidDescriptorSignature)},
      {"signature with a hyphen",
       With(SetText("signedDescriptor", "signatureBase64", "-" + std::string(85, 'S') + "==")),
       std::string(kInvalidDescriptorSignature)},
      {"signature without padding",
       With(SetText("signedDescriptor", "signatureBase64", std::string(88, 'S'))),
       std::string(kInvalidDescriptorSignature)},
      {"signature as an object", With(Set("signedDescriptor", "signatureBase64", MakeJsonObject({}))),
       Code(kInvalidTypePrefix, "signedDescriptor.signatureBase64")},
      // Caller.
      {"process id 0", With(Set("caller", "processId", MakeJsonInteger(0))),
       Code(kInvalidIntegerPrefix, "caller.processId")},
      {"process id 2^32", With(Set("caller", "processId", MakeJsonInteger(4294967296))),
       Code(kInvalidIntegerPrefix, "caller.processId")},
      {"start identity of 257 characters",
       With(SetText("caller", "processStartIdentity", std::string(257, 'i'))),
       Code(kInvalidStringPrefix, "caller.processStartIdentity")},
      {"caller executable digest as an integer", With(Set("caller", "executableSha256", MakeJsonInteger(8))),
       Code(kInvalidTypePrefix, "caller.executableSha256")},
      {"caller package id in another case", With(SetText("caller", "packageId", "App.glowmere.desktop")),
       std::string(kInvalidCallerPackageId)},
      {"caller package id of another package", With(SetText("caller", "packageId", "app.glowmere.other")),
       std::string(kCallerPackageIdMismatch)},
      {"empty signer identity", With(SetText("caller", "signerIdentity", "")),
       Code(kInvalidStringPrefix, "caller.signerIdentity")},
      {"signer identity of 513 characters", With(SetText("caller", "signerIdentity", std::string(513, 's'))),
       Code(kInvalidStringPrefix, "caller.signerIdentity")},
      // Nonce and diagnostics.
      {"nonce as an integer", With(Set("", "requestNonce", MakeJsonInteger(1))),
       Code(kInvalidTypePrefix, "requestNonce")},
      {"nonce with a plus sign", With(SetText("", "requestNonce", std::string(42, 'n') + "+")),
       std::string(kInvalidRequestNonce)},
      {"platform log with a stream",
       With(Diagnostics({{"kind", MakeJsonString("platformLog")}, {"stream", MakeJsonString("stderr")}})),
       std::string(kInvalidDiagnosticsDestination)},
      {"platform log with a stream of another kind",
       With(Diagnostics({{"kind", MakeJsonString("platformLog")}, {"stream", MakeJsonInteger(2)}})),
       std::string(kInvalidDiagnosticsDestination)},
      {"inherited stream without a stream", With(Diagnostics({{"kind", MakeJsonString("inheritedStream")}})),
       std::string(kInvalidDiagnosticsDestination)},
      {"inherited stdout",
       With(Diagnostics({{"kind", MakeJsonString("inheritedStream")}, {"stream", MakeJsonString("stdout")}})),
       std::string(kInvalidDiagnosticsDestination)},
      {"inherited stream as an integer",
       With(Diagnostics({{"kind", MakeJsonString("inheritedStream")}, {"stream", MakeJsonInteger(2)}})),
       Code(kInvalidTypePrefix, "diagnosticsDestination.stream")},
      {"unknown kind", With(Diagnostics({{"kind", MakeJsonString("file")}})),
       std::string(kInvalidDiagnosticsDestination)},
      {"kind 7", With(Diagnostics({{"kind", MakeJsonInteger(7)}})),
       Code(kInvalidTypePrefix, "diagnosticsDestination.kind")},
      {"destination not an object",
       With([](Fixture& f) { f.root["diagnosticsDestination"] = MakeJsonString("stderr"); }),
       Code(kInvalidTypePrefix, "diagnosticsDestination")},
      {"unknown key in destination",
       With(Diagnostics({{"kind", MakeJsonString("platformLog")}, {"level", MakeJsonString("x")}})),
       Code(kUnknownFieldPrefix, "diagnosticsDestination.level")},
      // Order across objects: the first object read decides.
      {"target before stage", With(Both(SetText("stage", "pathHint", ""), SetText("target", "pathHint", ""))),
       Code(kInvalidStringPrefix, "target.pathHint")},
      {"caller before nonce", With(Both(SetText("", "requestNonce", ""), Erase("caller", "processId"))),
       Code(kMissingFieldPrefix, "caller.processId")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      DecodeNativeInstallRequestV1(row.text);
      // Reached only if the decoder returned normally, so a row that is wrongly accepted is
      // reported with the code it should have had.
      ADD_FAILURE() << "accepted, expected " << row.code;
    } catch (const NativeInstallProtocolError& error) {
      EXPECT_EQ(error.code(), row.code);
      // row.code is a std::string, so this compares characters and not pointers. It keeps what()
      // the same as the code, with no extra wording.
      EXPECT_EQ(error.what(), row.code);
    }
  }
}

// An empty parent path adds no leading dot, which lets root members and nested members share one
// way of naming fields.
TEST(NativeInstallRequestV1, JoinsFieldPathsAndCountsCodePoints) {
  EXPECT_EQ(JoinFieldPath("", "policyId"), "policyId");
  EXPECT_EQ(JoinFieldPath("stage", "pathHint"), "stage.pathHint");
  // One character each of 1, 2, 3 and 4 bytes: 10 bytes that count as 4 code points.
  EXPECT_EQ(ValidateUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x92\xA1"), 4U);
  // These bytes encode U+10FFFF, the highest code point; F4 90 80 80 in the list below would be
  // U+110000, one past it.
  EXPECT_EQ(ValidateUtf8("\xF4\x8F\xBF\xBF"), 1U);
  // The list holds a lone continuation byte, then overlong forms of U+007F, U+07FF and U+FFFF, a
  // value above the Unicode range, a lead byte with nothing after it, and a lead byte followed by
  // a plain character. None contains a zero byte, which would cut the string_view short when built
  // from a literal.
  for (const std::string_view bad :
       {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xC3", "\xC3\x28"}) {
    // PrintToString escapes the bytes, so a failure message stays readable although the input is
    // not valid UTF-8.
    SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
    try {
      ValidateUtf8(bad);
      ADD_FAILURE() << "accepted";
    } catch (const NativeInstallProtocolError& error) {
      EXPECT_EQ(error.code(), protocol_code::kInvalidJson);
    }
  }
}

}  // namespace
}  // namespace hoistwarden::core
