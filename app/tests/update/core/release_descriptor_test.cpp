/*
 * Covers reading a release descriptor from JSON, the rules it must satisfy, and the exact bytes
 * that get signed. ReleaseDescriptor::fromJson works in two stages, first reading the types of the
 * members and then validating their values, and it throws on the first fault. Most tests are
 * tables: a row names a valid starting document, the changes to make and the expected outcome, and
 * expectRows runs them. The final tests compare the canonical bytes directly, because an altered
 * default or trimming rule would invalidate existing signatures.
 */
#include "update/core/release_descriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "release_test_documents.h"
#include "update/core/canonical_json_writer.h"
#include "update/core/release_descriptor_messages.h"
#include "update_error_capture.h"

namespace glowmere::update {
namespace {

using testing_support::jsonOf;
using testing_support::objectOf;
using testing_support::setMember;
using testing_support::text;
using testing_support::texts;
using testing_support::updateErrorOf;

// Well-formed: 64 hex digits in lower case. Rows derive bad digests from it, upper case with
// toUpper and one digit short with left(63).
const QString kDigest = QStringLiteral("b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c");
// Upper case here, unlike the digest above, since thumbprints are accepted in that form. Its
// lower-case copy serves as a duplicate.
const QString kThumbprint =
    QStringLiteral("A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90");

// A valid protected Windows installer descriptor.
JsonValue::Object innoMembers() {
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  // Platform, artifact kind and install strategy are changed together because validation ties them
  // to each other; leaving one at the zip values would get the document refused.
  setMember(members, "platform", text("windows"));
  setMember(members, "artifact.kind", text("innoInstaller"));
  // Replaces the whole install object, including the strategy. Inside the raw string the doubled
  // backslash is a JSON escape, so the path read is Glowmere\glowmere-app.exe. The block leaves
  // out inheritInstallDirectory, logFileName and relaunchAfterInstall, so rows built on it also
  // depend on their defaults.
  setMember(members, "install", jsonOf(R"({"strategy":"innoInstaller","inno":{
      "silentArgs":["/VERYSILENT","/SUPPRESSMSGBOXES","/NORESTART"],
      "installedExecutableRelativePath":"Glowmere\\glowmere-app.exe",
      "installedExecutableSha256":"b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c",
      "requiresElevation":"always",
      "authenticode":{"required":true,"sha256Thumbprints":["A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90"]}}})"));
  return members;
}

// A disk image shares the strategy name wholeBundleReplace instead of having its own, and the
// macosDmg block supplies the name of the app bundle.
JsonValue::Object dmgMembers() {
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  setMember(members, "platform", text("macos"));
  setMember(members, "artifact.kind", text("dmg"));
  setMember(members, "install",
            jsonOf(R"({"strategy":"wholeBundleReplace","macosDmg":{"appBundleName":"Glowmere.app"}})"));
  return members;
}

// Needs the build number from the minimal members: a package without one is refused, though a zip
// may omit it. launchMode is left to its default.
JsonValue::Object pkgMembers() {
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  setMember(members, "platform", text("macos"));
  setMember(members, "artifact.kind", text("pkgInstaller"));
  setMember(members, "install",
            jsonOf(R"({"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["a.pkg"]}})"));
  return members;
}

// One case for expectRows: a starting document, edits to it, and the error text or kAccepted.
struct Row {
  const char* name;
  // A function and not a finished object, so each row begins with an unchanged document.
  std::function<JsonValue::Object()> base;
  // Dotted member paths with their new values, applied in order. No value removes the member,
  // whereas a JsonValue() stores a JSON null; the two can lead to different results.
  std::vector<std::pair<const char*, std::optional<JsonValue>>> changes;
  QString error;
};

// Builds each row's document and passes it to fromJson, which both reads and validates, so a table
// can expect an error from either stage. The descriptor itself is discarded.
void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JsonValue::Object members = row.base();
    for (const auto& [path, value] : row.changes) {
      setMember(members, path, value);
    }
    EXPECT_EQ(updateErrorOf([&] { ReleaseDescriptor::fromJson(members); }), row.error);
  }
}

// Holds the function, not its result, to fit the base member of a row.
const auto kZip = testing_support::minimalDescriptorMembers;
// Marks a member to be removed.
const auto kNone = std::nullopt;

JsonValue integer(std::int64_t value) {
  return JsonValue::integer(value);
}

// Wrong types are refused while reading, with the full path in the message. Single values report
// the expected and the actual type, while string lists, minimumOS and deltaArtifacts have messages
// of their own. The type checks also apply to an inno or macosPkg block on a zip, although the
// content of such a block is not validated there.
TEST(ReleaseDescriptorTest, ReadingRefusesWrongTypes) {
  // In minimumOS a number is accepted as a value, but null, a blank text and an object are
  // refused, and so is a blank key. The path "minimumOS. " addresses such a key: the part after
  // the point is a single space.
  expectRows({
      {"schema as text",
       kZip,
       {{"schemaVersion", text("3")}},
       "Type error: schemaVersion must be an integer, but is a string."},
      {"package id a number",
       kZip,
       {{"packageId", integer(1)}},
       "Type error: packageId must be a string, but is an integer."},
      {"build number with a fraction",
       kZip,
       {{"buildNumber", JsonValue::number("1.5")}},
       "Type error: buildNumber must be an integer, but is a number that is not an integer."},
      {"artifact a list",
       kZip,
       {{"artifact", JsonValue::array({})}},
       "Type error: artifact must be an object, but is an array."},
      {"artifact length as text",
       kZip,
       {{"artifact.length", text("1")}},
       "Type error: artifact.length must be an integer, but is a string."},
      {"inno a string",
       kZip,
       {{"install.inno", text("x")}},
       "Type error: install.inno must be an object, but is a string."},
      {"inno flag as text",
       kZip,
       {{"install.inno.relaunchAfterInstall", text("true")}},
       "Type error: install.inno.relaunchAfterInstall must be a boolean, but is a string."},
      {"silent args not a list",
       kZip,
       {{"install.inno.silentArgs", text("/SILENT")}},
       testing_support::kFormat + release_descriptor_message::stringListNotList("install.inno.silentArgs")},
      {"thumbprint not a string",
       kZip,
       {{"install.inno.authenticode.sha256Thumbprints", JsonValue::array({integer(1)})}},
       testing_support::kFormat +
           release_descriptor_message::stringListEntry("install.inno.authenticode.sha256Thumbprints")},
      {"package ids not a list",
       kZip,
       {{"install.macosPkg.expectedPackageIds", JsonValue::object({})}},
       testing_support::kFormat +
           release_descriptor_message::stringListNotList("install.macosPkg.expectedPackageIds")},
      {"minimum OS a list",
       kZip,
       {{"minimumOS", JsonValue::array({})}},
       testing_support::kFormat + release_descriptor_message::kMinimumOSObject},
      {"minimum OS value blank",
       kZip,
       {{"minimumOS.linux", text(" ")}},
       testing_support::kFormat + release_descriptor_message::kMinimumOSEntries},
      {"minimum OS value null",
       kZip,
       {{"minimumOS.linux", JsonValue()}},
       testing_support::kFormat + release_descriptor_message::kMinimumOSEntries},
      {"minimum OS key blank",
       kZip,
       {{"minimumOS. ", text("6.1")}},
       testing_support::kFormat + release_descriptor_message::kMinimumOSEntries},
      {"minimum OS value an object",
       kZip,
       {{"minimumOS.linux", JsonValue::object({})}},
       testing_support::kFormat + release_descriptor_message::kMinimumOSEntries},
      {"minimum OS number", kZip, {{"minimumOS.linux", integer(10)}}, testing_support::kAccepted},
      {"deltas not a list",
       kZip,
       {{"deltaArtifacts", JsonValue::object({})}},
       testing_support::kFormat + release_descriptor_message::kDeltaArtifactsList},
      {"delta not an object",
       kZip,
       {{"deltaArtifacts", JsonValue::array({integer(1)})}},
       testing_support::kFormat + release_descriptor_message::kDeltaArtifactsEntries},
      {"signature a string",
       kZip,
       {{"signature", text("x")}},
       "Type error: signature must be an object, but is a string."},
      {"minimum updater a number",
       kZip,
       {{"minimumUpdaterVersion", integer(3)}},
       "Type error: minimumUpdaterVersion must be a string, but is an integer."},
      {"generatedAt unreadable",
       kZip,
       {{"generatedAt", text("yesterday")}},
       testing_support::kFormat + "Invalid date format"},
      {"generatedAt a number",
       kZip,
       {{"generatedAt", integer(0)}},
       "Type error: generatedAt must be a string, but is an integer."},
      // Reading finishes before validation: the type error wins over an earlier check's fault.
      {"reading before validation",
       kZip,
       {{"schemaVersion", integer(2)}, {"generatedAt", integer(0)}},
       "Type error: generatedAt must be a string, but is an integer."},
  });
}

// Validation stops at the first fault, so rows with two faults fix the order: schema 2 without a
// package id reports the schema, and a blank package id without an app name reports the package
// id. An absent member is read as a default first and judged afterwards, which is why a missing
// schema version is reported as 0 and a missing artifact as an empty kind. A missing channel reads
// as stable and passes, but a blank one is refused.
TEST(ReleaseDescriptorTest, ValidationMessagesInOrder) {
  // The delta rows climb one check at a time: an empty object fails on fromVersion, and each later
  // row supplies one more valid member to reach the check for kind, address, digest and length.
  // Zero is a valid build number and artifact length, so only negative or missing values are
  // refused. Strategy, kind and platform are checked from both sides, which is why a zip with the
  // pkgInstaller strategy gets a different message from a package artifact on Windows. A strategy
  // name that is not known passes.
  expectRows({
      {"schema missing",
       kZip,
       {{"schemaVersion", kNone}},
       testing_support::kFormat + release_descriptor_message::kSchemaVersionPrefix + "0"},
      {"schema 2",
       kZip,
       {{"schemaVersion", integer(2)}, {"packageId", kNone}},
       testing_support::kFormat + release_descriptor_message::kSchemaVersionPrefix + "2"},
      {"package id blank",
       kZip,
       {{"packageId", text("  ")}, {"appName", kNone}},
       testing_support::kFormat + release_descriptor_message::kPackageId},
      {"app name missing",
       kZip,
       {{"appName", kNone}},
       testing_support::kFormat + release_descriptor_message::kAppName},
      {"app name blank",
       kZip,
       {{"appName", text(" \t")}},
       testing_support::kFormat + release_descriptor_message::kAppName},
      {"version missing",
       kZip,
       {{"version", kNone}},
       testing_support::kFormat + release_descriptor_message::kVersion},
      {"platform missing",
       kZip,
       {{"platform", kNone}},
       testing_support::kFormat + release_descriptor_message::kPlatform},
      {"channel blank",
       kZip,
       {{"channel", text("  ")}},
       testing_support::kFormat + release_descriptor_message::kChannel},
      {"channel missing reads stable", kZip, {{"channel", kNone}}, testing_support::kAccepted},
      {"build number negative",
       kZip,
       {{"buildNumber", integer(-1)}},
       testing_support::kFormat + release_descriptor_message::kBuildNumber},
      {"build number 0", kZip, {{"buildNumber", integer(0)}}, testing_support::kAccepted},
      {"package without build",
       pkgMembers,
       {{"buildNumber", kNone}},
       testing_support::kFormat + release_descriptor_message::kPkgBuildNumber},
      {"artifact kind upper case",
       kZip,
       {{"artifact.kind", text("ZIP")}},
       testing_support::kFormat + release_descriptor_message::kArtifactKindPrefix + "ZIP"},
      {"artifact missing",
       kZip,
       {{"artifact", kNone}},
       testing_support::kFormat + release_descriptor_message::kArtifactKindPrefix},
      {"artifact address relative",
       kZip,
       {{"artifact.url", text("/files/a.zip")}},
       testing_support::kFormat + release_descriptor_message::kArtifactUrl},
      {"artifact address with a fragment",
       kZip,
       {{"artifact.url", text("https://h/a.zip#x")}},
       testing_support::kFormat + release_descriptor_message::kArtifactUrl},
      {"artifact address with an empty fragment",
       kZip,
       {{"artifact.url", text("https://h/a.zip#")}},
       testing_support::kAccepted},
      {"artifact digest upper case",
       kZip,
       {{"artifact.sha256", text(kDigest.toUpper())}},
       testing_support::kFormat + release_descriptor_message::kArtifactSha256},
      {"artifact digest short",
       kZip,
       {{"artifact.sha256", text(kDigest.left(63))}},
       testing_support::kFormat + release_descriptor_message::kArtifactSha256},
      {"artifact length missing",
       kZip,
       {{"artifact.length", kNone}},
       testing_support::kFormat + release_descriptor_message::kArtifactLength},
      {"artifact length 0", kZip, {{"artifact.length", integer(0)}}, testing_support::kAccepted},
      {"delta without version",
       kZip,
       {{"deltaArtifacts", JsonValue::array({JsonValue::object({})})}},
       testing_support::kFormat + release_descriptor_message::kDeltaFromVersion},
      {"delta kind",
       kZip,
       {{"deltaArtifacts", JsonValue::array({jsonOf(R"({"fromVersion":"1.0.0","kind":"xdelta"})")})}},
       testing_support::kFormat + release_descriptor_message::kDeltaKindPrefix + "xdelta"},
      {"delta address",
       kZip,
       {{"deltaArtifacts",
         JsonValue::array({jsonOf(R"({"fromVersion":"1.0.0","kind":"bsdiff","url":"a.bsdiff"})")})}},
       testing_support::kFormat + release_descriptor_message::kDeltaUrl},
      {"delta digest",
       kZip,
       {{"deltaArtifacts",
         JsonValue::array(
             {jsonOf(R"({"fromVersion":"1.0.0","kind":"bsdiff","url":"https://h/a","sha256":"x"})")})}},
       testing_support::kFormat + release_descriptor_message::kDeltaSha256},
      {"delta length",
       kZip,
       {{"deltaArtifacts",
         JsonValue::array(
             {jsonOf(QString(R"({"fromVersion":"1.0.0","kind":"bsdiff","url":"https://h/a","sha256":"%1"})")
                         .arg(kDigest)
                         .toUtf8())})}},
       testing_support::kFormat + release_descriptor_message::kDeltaLength},
      {"strategy blank",
       kZip,
       {{"install.strategy", text(" ")}},
       testing_support::kFormat + release_descriptor_message::kInstallStrategy},
      {"install missing",
       kZip,
       {{"install", kNone}},
       testing_support::kFormat + release_descriptor_message::kInstallStrategy},
      {"other strategy passes",
       kZip,
       {{"install.strategy", text("somethingElse")}},
       testing_support::kAccepted},
      {"installer artifact, other strategy",
       innoMembers,
       {{"install.strategy", text("directoryReplace")}},
       testing_support::kFormat + release_descriptor_message::kInnoArtifactStrategy},
      {"dmg on linux",
       dmgMembers,
       {{"platform", text("linux")}},
       testing_support::kFormat + release_descriptor_message::kDmgStrategy},
      {"dmg without block",
       dmgMembers,
       {{"install.macosDmg", kNone}},
       testing_support::kFormat + release_descriptor_message::kDmgBlock},
      {"dmg bundle name upper case",
       dmgMembers,
       {{"install.macosDmg.appBundleName", text("Player.APP")}},
       testing_support::kFormat + release_descriptor_message::kDmgBundleName},
      {"dmg bundle name with a folder",
       dmgMembers,
       {{"install.macosDmg.appBundleName", text("Apps/Player.app")}},
       testing_support::kFormat + release_descriptor_message::kDmgBundleName},
      {"dmg valid", dmgMembers, {}, testing_support::kAccepted},
      {"package on windows",
       pkgMembers,
       {{"platform", text("windows")}},
       testing_support::kFormat + release_descriptor_message::kPkgArtifactStrategy},
      {"package without block",
       pkgMembers,
       {{"install.macosPkg", kNone}},
       testing_support::kFormat + release_descriptor_message::kPkgBlock},
      {"package launch mode",
       pkgMembers,
       {{"install.macosPkg.launchMode", text("open")}},
       testing_support::kFormat + release_descriptor_message::kPkgLaunchMode},
      {"package launch mode privileged",
       pkgMembers,
       {{"install.macosPkg.launchMode", text("privilegedInstallerTool")}},
       testing_support::kAccepted},
      {"package ids empty",
       pkgMembers,
       {{"install.macosPkg.expectedPackageIds", texts({})}},
       testing_support::kFormat + release_descriptor_message::kPkgPackageIds},
      {"package strategy on a zip",
       kZip,
       {{"install.strategy", text("pkgInstaller")}},
       testing_support::kFormat + release_descriptor_message::kPkgStrategyArtifact},
      {"installer strategy on a zip",
       kZip,
       {{"install.strategy", text("innoInstaller")}},
       testing_support::kFormat + release_descriptor_message::kInnoStrategyArtifact},
      {"installer on linux",
       innoMembers,
       {{"platform", text("linux")}},
       testing_support::kFormat + release_descriptor_message::kInnoStrategyArtifact},
      {"installer without block",
       innoMembers,
       {{"install.inno", kNone}},
       testing_support::kFormat + release_descriptor_message::kInnoBlock},
      {"installer block on a zip is not checked",
       kZip,
       {{"install.inno.silentArgs", texts({"/bad"})}},
       testing_support::kAccepted},
  });
}

// Works through the rules for the inno block, each row breaking one member of a valid installer
// document. Most members have a single message for many faults, so the row names say which form of
// the fault is meant.
TEST(ReleaseDescriptorTest, InstallerRules) {
  const auto inno = innoMembers;
  // The list needs /NORESTART and exactly one of /SILENT and /VERYSILENT. Other entries must come
  // from a fixed set, match its case and not repeat. That set is checked first: "/verysilent" with
  // "/NORESTART" also lacks a silent mode, yet it is reported as a wrong argument.
  const char* args = "install.inno.silentArgs";
  // The path must stay below the install folder and name an .exe file, in either case. Drive
  // letters, a leading backslash, "..", empty segments, wildcards, colons, and segments ending in
  // a blank or a point are refused. These values are set directly and not parsed from JSON, so
  // "bin\\App.EXE" is just the C++ spelling of bin\App.EXE.
  const char* path = "install.inno.installedExecutableRelativePath";
  // A bare file name: folders, "..", a final point and a wholly blank name are refused, while
  // leading blanks are allowed.
  const char* log = "install.inno.logFileName";
  // At least one entry is needed, each with 64 hex digits. Uniqueness ignores case, so the same
  // thumbprint in upper and lower case counts as repeated. The required flag cannot be used to opt
  // out, since false is refused just like a missing block.
  const char* thumbprints = "install.inno.authenticode.sha256Thumbprints";
  // The unchanged document comes first. Because it is accepted, a refusal in a later row can be
  // traced to that row's change.
  expectRows({
      {"valid", inno, {}, testing_support::kAccepted},
      {"both silent modes",
       inno,
       {{args, texts({"/SILENT", "/VERYSILENT", "/NORESTART"})}},
       testing_support::kFormat + release_descriptor_message::kInnoSilentMode},
      {"no silent mode",
       inno,
       {{args, texts({"/NORESTART"})}},
       testing_support::kFormat + release_descriptor_message::kInnoSilentMode},
      {"no restart switch missing",
       inno,
       {{args, texts({"/SILENT"})}},
       testing_support::kFormat + release_descriptor_message::kInnoSilentMode},
      {"no switches",
       inno,
       {{args, texts({})}},
       testing_support::kFormat + release_descriptor_message::kInnoSilentMode},
      {"lower-case switch",
       inno,
       {{args, texts({"/verysilent", "/NORESTART"})}},
       testing_support::kFormat + release_descriptor_message::kInnoFixedArguments},
      {"repeated switch",
       inno,
       {{args, texts({"/SILENT", "/NORESTART", "/NORESTART"})}},
       testing_support::kFormat + release_descriptor_message::kInnoFixedArguments},
      {"every fixed switch",
       inno,
       {{args, texts({"/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS", "/NOCANCEL", "/NORESTART", "/SILENT",
                      "/SP-", "/SUPPRESSMSGBOXES"})}},
       testing_support::kAccepted},
      {"not inheriting the folder",
       inno,
       {{"install.inno.inheritInstallDirectory", JsonValue::boolean(false)}},
       testing_support::kFormat + release_descriptor_message::kInnoInheritDirectory},
      {"path bin\\App.EXE", inno, {{path, text("bin\\App.EXE")}}, testing_support::kAccepted},
      {"path C:\\App.exe",
       inno,
       {{path, text("C:\\App.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path \\App.exe",
       inno,
       {{path, text("\\App.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path ..\\App.exe",
       inno,
       {{path, text("..\\App.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path bin//App.exe",
       inno,
       {{path, text("bin//App.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path bin\\App.exe.",
       inno,
       {{path, text("bin\\App.exe.")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path App.txt",
       inno,
       {{path, text("App.txt")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path with a blank segment end",
       inno,
       {{path, text("bin \\App.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path with a wildcard",
       inno,
       {{path, text("a\\b?.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path with a colon",
       inno,
       {{path, text("bin\\a:b.exe")}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"path missing",
       inno,
       {{path, kNone}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutablePath},
      {"executable digest upper case",
       inno,
       {{"install.inno.installedExecutableSha256", text(kDigest.toUpper())}},
       testing_support::kFormat + release_descriptor_message::kInnoExecutableSha256},
      {"log file in a folder",
       inno,
       {{log, text("logs/install.log")}},
       testing_support::kFormat + release_descriptor_message::kInnoLogFileName},
      {"log file ..",
       inno,
       {{log, text("..")}},
       testing_support::kFormat + release_descriptor_message::kInnoLogFileName},
      {"log file with a final point",
       inno,
       {{log, text("install.log.")}},
       testing_support::kFormat + release_descriptor_message::kInnoLogFileName},
      {"log file blank",
       inno,
       {{log, text("  ")}},
       testing_support::kFormat + release_descriptor_message::kInnoLogFileName},
      {"log file with leading blanks", inno, {{log, text("  install.log")}}, testing_support::kAccepted},
      {"elevation Always",
       inno,
       {{"install.inno.requiresElevation", text("Always")}},
       testing_support::kFormat + release_descriptor_message::kInnoElevation},
      {"required without thumbprints",
       inno,
       {{thumbprints, texts({})}},
       testing_support::kFormat + release_descriptor_message::kInnoThumbprintsRequired},
      {"thumbprint of 63 digits",
       inno,
       {{thumbprints, texts({kThumbprint.left(63)})}},
       testing_support::kFormat + release_descriptor_message::kInnoThumbprintForm},
      {"thumbprints differing in case",
       inno,
       {{thumbprints, texts({kThumbprint, kThumbprint.toLower()})}},
       testing_support::kFormat + release_descriptor_message::kInnoThumbprintsUnique},
      {"authenticode not required",
       inno,
       {{"install.inno.authenticode.required", JsonValue::boolean(false)}},
       testing_support::kFormat + release_descriptor_message::kInnoAuthenticode},
      {"authenticode missing",
       inno,
       {{"install.inno.authenticode", kNone}},
       testing_support::kFormat + release_descriptor_message::kInnoAuthenticode},
  });
}

// Shows that the signed bytes come from the descriptor as read, not from the source text. Members
// the reader does not know, here x and releaseNotes, are left out and so are not protected by the
// signature. Absent members with a default are written with it, and the signature's own value is
// written empty, since it cannot cover itself.
TEST(ReleaseDescriptorTest, WrittenFormSignsDefaultsAndTrimmedValues) {
  // Blanks surround several values to show which are trimmed. packageId, version, the strategy and
  // the minimumOS key lose theirs, while appName and a delta's fromVersion keep them, so trimming
  // those two as well would change the signed bytes.
  const ReleaseDescriptor descriptor = ReleaseDescriptor::fromJson(objectOf(R"({
    "schemaVersion": 3, "packageId": " brightfoldinc_glowmere ", "appName": " Glowmere ", "version": " 1.5.0 ",
    "platform": "windows",
    "artifact": {"kind": "innoInstaller", "url": "HTTPS://Updates.Glowmere.INVALID:443/./setup.exe",
                 "sha256": "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c", "length": 0, "x": 1},
    "install": {"strategy": " innoInstaller ", "inno": {
        "silentArgs": ["/SILENT", "/NORESTART"], "installedExecutableRelativePath": "app.exe",
        "installedExecutableSha256": "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c",
        "requiresElevation": "always",
        "authenticode": {"required": true, "sha256Thumbprints": ["A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90"]}},
      "macosPkg": {}, "macosDmg": {}},
    "minimumOS": {" windows ": 10, "linux": true},
    "deltaArtifacts": [{"fromVersion": " 1.4.0 ", "kind": "bsdiff", "url": "https://h/d",
                        "sha256": "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c", "length": 3}],
    "signature": {"algorithm": "ed25519", "publicKeyId": "k", "value": "v"},
    "releaseNotes": "not signed"
  })"));
  // The address is normalized: scheme and host in lower case, the default port 443 dropped and
  // "/./" resolved. The minimumOS values become text, 10 as "10" and true as "true". An absent
  // generatedAt is written as the start of 1970, and the empty macosPkg and macosDmg blocks are
  // filled with their defaults. The absent build number has no default and does not appear.
  EXPECT_EQ(
      descriptor.canonicalSignatureBytes(),
      QByteArray(
          R"({"appName":" Glowmere ","artifact":{"kind":"innoInstaller","length":0,"sha256":"b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c","url":"https://updates.glowmere.invalid/setup.exe"},)"
          R"("channel":"stable","deltaArtifacts":[{"fromVersion":" 1.4.0 ","kind":"bsdiff","length":3,"sha256":"b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c","url":"https://h/d"}],)"
          R"("generatedAt":"1970-01-01T00:00:00.000Z",)"
          R"("install":{"inno":{"authenticode":{"required":true,"sha256Thumbprints":["A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90"]},)"
          R"("inheritInstallDirectory":true,"installedExecutableRelativePath":"app.exe","installedExecutableSha256":"b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c",)"
          R"("logFileName":"verna_lift_inno_install.log","relaunchAfterInstall":true,"requiresElevation":"always","silentArgs":["/SILENT","/NORESTART"]},)"
          R"("macosDmg":{"appBundleName":"","verifyPrimarySignature":true},"macosPkg":{"expectedPackageIds":[],"launchMode":"installerApp","relaunchAfterInstall":false},)"
          R"("strategy":"innoInstaller"},)"
          R"("minimumOS":{"linux":"true","windows":"10"},"minimumUpdaterVersion":"",)"
          R"("packageId":"brightfoldinc_glowmere","platform":"windows","schemaVersion":3,)"
          R"("signature":{"algorithm":"ed25519","publicKeyId":"k","value":""},"version":"1.5.0"})"));
  // The manifest is the same form with the signature's value.
  QByteArray manifest = descriptor.canonicalSignatureBytes();
  // The key is part of the search text so that other empty strings, such as minimumUpdaterVersion,
  // stay as they are.
  manifest.replace(R"("value":"")", R"("value":"v")");
  EXPECT_EQ(descriptor.manifestBytes(), manifest);
  // Found under the trimmed key, although the document spelled it with blanks around it.
  EXPECT_EQ(descriptor.minimumOSForPlatform("windows"), "10");
  // A platform that is not listed has no minimum, which is different from an empty text.
  EXPECT_EQ(descriptor.minimumOSForPlatform("macos"), std::nullopt);
  // The signed bytes above hold "installerApp", the stored default, and the mapping to the other
  // mode happens only in this call. Writing the mapped value instead would change what is signed.
  EXPECT_EQ(descriptor.install.macosPkg->normalizedLaunchMode(), "privilegedInstallerTool");
}

// The counterpart to the defaults above: an absent build number, an empty minimumOS, an empty
// delta list and a missing signature are left out of the signed bytes entirely, not written as
// null or as empty containers.
TEST(ReleaseDescriptorTest, MinimalDescriptorOmitsEmptyParts) {
  JsonValue::Object members = testing_support::minimalDescriptorMembers();
  setMember(members, "buildNumber", kNone);
  setMember(members, "minimumOS", JsonValue::object({}));
  setMember(members, "deltaArtifacts", JsonValue::array({}));
  setMember(members, "generatedAt", text("2026-03-01T12:00:00Z"));
  const QByteArray signing = ReleaseDescriptor::fromJson(members).canonicalSignatureBytes();
  EXPECT_FALSE(signing.contains("buildNumber"));
  EXPECT_FALSE(signing.contains("minimumOS\""));
  EXPECT_FALSE(signing.contains("deltaArtifacts"));
  EXPECT_FALSE(signing.contains("signature"));
  // The source time has no fraction of a second, and the written form adds ".000", so the signed
  // bytes do not repeat the source spelling.
  EXPECT_TRUE(signing.contains(R"("generatedAt":"2026-03-01T12:00:00.000Z")"));
}

}  // namespace
}  // namespace glowmere::update
