/*
 * Checks the install section of a descriptor in its two stages: reading it, which trims, fills
 * defaults and refuses wrong JSON types, and validating it against the artifact kind, platform and
 * presence of a build number. Reading tests compare canonical text or the reader's error.
 * Validation tests run both stages in one helper and compare the resulting message, with kAccepted
 * standing for no error. The Inno tests start from a section that passes and swap one member, so a
 * refusal can be traced to that member.
 */
#include "core/release_install_section.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/release_descriptor_messages.h"
#include "error_message_capture.h"

namespace hoistwarden {
namespace {

namespace msg = descriptor_message;
using testing_support::JsonErrorMessage;

// Lowercase on purpose: the executable digest is refused in capitals, although signer thumbprints
// may use them.
const std::string kExeSha256(64, 'a');
const std::string kThumbprint = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string Canonical(const JsonValue& value) {
  return SerializeCanonicalJson(value);
}

// A protected Inno section that passes every rule; rows change one member.
JsonValue ProtectedInnoSection() {
  // Leaves out logFileName and inheritInstallDirectory, whose defaults pass validation. The
  // elevation and switch list must be given, because their defaults are refused.
  return ParseJson(R"({"strategy":"innoInstaller","inno":{
      "authenticode":{"required":true,"sha256Thumbprints":[")" +
                   kThumbprint + R"("]},
      "silentArgs":["/VERYSILENT","/NORESTART"],
      "installedExecutableRelativePath":"bin/App.exe",
      "installedExecutableSha256":")" +
                   kExeSha256 + R"(",
      "requiresElevation":"always"}})");
}

JsonValue WithInnoMember(std::string_view key, const std::string& json_value) {
  JsonObject section = AsJsonObject(ProtectedInnoSection());
  // This is a separate copy of the nested object, so the change has no effect until it is put back
  // into the section below. A key missing from the base section is added.
  JsonObject inno = AsJsonObject(section.at("inno"));
  inno.insert_or_assign(std::string(key), ParseJson(json_value));
  section.insert_or_assign("inno", MakeJsonObject(std::move(inno)));
  return MakeJsonObject(std::move(section));
}

std::string ValidationMessage(std::string_view kind, std::string_view platform, bool has_build,
                              const JsonValue& section) {
  // Both stages run inside the lambda, so an error thrown while reading is reported just like one
  // from validation. That is why the refusal tables can mix type errors and rule messages. The
  // section is read in its effective form, since that is the one to be validated.
  return JsonErrorMessage(
      [&] { ValidateReleaseInstallSpec(kind, platform, has_build, ParseReleaseInstallSpec(section, true)); });
}

// Uses the one platform an Inno artifact is accepted on. No build number is needed for this kind.
std::string InnoMessage(const JsonValue& section) {
  return ValidationMessage("innoInstaller", "windows", false, section);
}

TEST(ReleaseInstallSpec, FillsInnoDefaultsAndThenRefusesTheEmptySwitchList) {
  const JsonValue section = ParseJson(R"({"strategy":" innoInstaller ","extra":1,"inno":{
      "installedExecutableRelativePath":"app.exe","installedExecutableSha256":"x","unknown":true}})");
  // Reading accepts "x" as a digest, because its shape is checked in validation. An absent
  // elevation becomes an empty string and absent switches an empty list, so the missing choices
  // stay visible to the validator and are refused there instead of being silently decided.
  EXPECT_EQ(
      Canonical(ParseReleaseInstallSpec(section, false)),
      R"({"inno":{"authenticode":{"required":false},"inheritInstallDirectory":true,)"
      R"("installedExecutableRelativePath":"app.exe","installedExecutableSha256":"x",)"
      R"("logFileName":"verna_lift_inno_install.log","relaunchAfterInstall":true,"requiresElevation":"",)"
      R"("silentArgs":[]},"strategy":"innoInstaller"})");

  // Starts from the passing section so that the empty list is the sole fault.
  const JsonValue no_switches = WithInnoMember("silentArgs", "[]");
  EXPECT_EQ(InnoMessage(no_switches), msg::kInnoSilentArgs);
}

TEST(ReleaseInstallSpec, ProtectedInnoSectionPasses) {
  EXPECT_EQ(InnoMessage(ProtectedInnoSection()), testing_support::kAccepted);
}

TEST(ReleaseInstallSpec, InnoRefusals) {
  struct Row {
    const char* key;
    std::string value;
    std::string message;
  };
  // The same digits as kThumbprint in capitals. Listing both is refused as a duplicate, so
  // thumbprints are compared without regard to letter case.
  const std::string upper_thumbprint = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  // The switch list needs /NORESTART and exactly one of /SILENT and /VERYSILENT. Unknown, repeated
  // or lowercase switches give the argument vector message, and turning off
  // inheritInstallDirectory shares the message of the missing switches. Thumbprints are demanded
  // together with required:true, so either one without the other fails, and dropping a digit
  // leaves 63 of 64. The log name must be a bare file name: separators, a drive colon, "|", dot
  // names and a trailing dot or space are refused.
  const Row rows[] = {
      {"silentArgs", R"(["/VERYSILENT","/SILENT","/NORESTART"])", std::string(msg::kInnoSilentArgs)},
      {"silentArgs", R"(["/SILENT"])", std::string(msg::kInnoSilentArgs)},
      {"silentArgs", R"(["/NORESTART"])", std::string(msg::kInnoSilentArgs)},
      {"silentArgs", R"(["/verysilent","/NORESTART"])", std::string(msg::kInnoArgumentVector)},
      {"silentArgs", R"(["/SILENT","/NORESTART","/NORESTART"])", std::string(msg::kInnoArgumentVector)},
      {"silentArgs", R"(["/SILENT","/NORESTART","/DIR=C:\\x"])", std::string(msg::kInnoArgumentVector)},
      {"silentArgs", R"(["/SILENT",1])", std::string(msg::kStringListEntry)},
      {"inheritInstallDirectory", "false", std::string(msg::kInnoSilentArgs)},
      {"requiresElevation", R"("Always")", std::string(msg::kInnoElevation)},
      {"requiresElevation", R"("")", std::string(msg::kInnoElevation)},
      {"authenticode", R"({"required":false,"sha256Thumbprints":[")" + kThumbprint + R"("]})",
       std::string(msg::kInnoThumbprintsRequired)},
      {"authenticode", R"({"required":true,"sha256Thumbprints":[]})",
       std::string(msg::kInnoThumbprintsRequired)},
      {"authenticode", R"({"required":true})", std::string(msg::kInnoThumbprintsRequired)},
      {"authenticode",
       R"({"required":true,"sha256Thumbprints":[")" + kThumbprint + R"(",")" + upper_thumbprint + R"("]})",
       std::string(msg::kInnoThumbprint)},
      {"authenticode", R"({"required":true,"sha256Thumbprints":[")" + kThumbprint.substr(1) + R"("]})",
       std::string(msg::kInnoThumbprint)},
      {"authenticode", R"({"required":"yes"})", std::string(json_message::kExpectedBool)},
      {"authenticode", R"([])", std::string(json_message::kExpectedObject)},
      {"installedExecutableSha256", R"(")" + std::string(64, 'A') + R"(")",
       std::string(msg::kInnoExecutable)},
      {"installedExecutableSha256", R"("")",
       std::string(msg::kEmptyStringPrefix) + "installedExecutableSha256"},
      {"logFileName", R"("")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("   ")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("..")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"(".")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("logs/install.log")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("logs\\install.log")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("C:install.log")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("install.log.")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("install.log ")", std::string(msg::kInnoLogFileName)},
      {"logFileName", R"("install|.log")", std::string(msg::kInnoLogFileName)},
  };
  for (const Row& row : rows) {
    // Several rows share a key, so the trace needs the value as well to identify the failing one.
    SCOPED_TRACE(std::string(row.key) + " = " + row.value);
    EXPECT_EQ(InnoMessage(WithInnoMember(row.key, row.value)), row.message);
  }
}

TEST(ReleaseInstallSpec, InnoAcceptedVariants) {
  // Leading spaces in a log name pass although a trailing one is refused. The optional switches
  // may surround the required pair, and a thumbprint in capitals is valid as long as it is not
  // repeated.
  const JsonValue sections[] = {
      WithInnoMember("logFileName", R"("  install.log")"),
      WithInnoMember("silentArgs", R"(["/SP-","/SILENT","/SUPPRESSMSGBOXES","/NORESTART","/NOCANCEL"])"),
      WithInnoMember("installedExecutableRelativePath", R"("bin\\app.exe")"),
      WithInnoMember("authenticode", R"({"required":true,"sha256Thumbprints":[")" + std::string(64, 'F') +
                                         R"(",")" + kThumbprint + R"("]})"),
  };
  for (const JsonValue& section : sections) {
    SCOPED_TRACE(Canonical(section));
    EXPECT_EQ(InnoMessage(section), testing_support::kAccepted);
  }
}

TEST(ReleaseInstallSpec, RelativeExecutablePaths) {
  // Both separators are allowed and the extension may be in any letter case. "..a" passes because
  // a segment is refused as a parent step when it is exactly "..", not when it merely starts with
  // two dots.
  for (const char* path : {"bin/App.EXE", "bin\\app.exe", "a.exe", "x y/app.exe", "..a/app.exe"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ValidateReleaseRelativePath(path));
  }
  // Covers absolute and drive paths, stream names, empty segments, "." and ".." steps, and
  // characters such as "?" and "<". Segments ending in a dot or space are refused also in the
  // middle of a path, as in "bin./app.exe", since Windows drops such endings and the path could
  // then name another file.
  for (const char* path : {"", "/app.exe", "\\app.exe", "C:\\app.exe", "app.exe:stream", "bin//app.exe",
                           "bin/", "../app.exe", "./app.exe", "bin/./app.exe", "bin./app.exe", "bin /app.exe",
                           "app.ex", ".exe/", "a\\b?.exe", "a<b.exe", "bin/app.exe.", "exe"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ValidateReleaseRelativePath(path));
  }
}

TEST(ReleaseInstallSpec, StrategyAndKindPairs) {
  struct Row {
    const char* kind;
    const char* platform;
    bool has_build;
    const char* section;
    std::string message;
  };
  // The artifact kind and strategy are matched before the nested section is demanded, so a zip
  // with the innoInstaller strategy reports the mismatch and not a missing "inno". A zip replaced
  // by directory passes with an unusable inno section, which is read but not validated. A disk
  // image needs macOS, wholeBundleReplace and a bare name ending in lowercase ".app". A package
  // needs macOS and a build number, and its absent id list is refused by validation, not by the
  // reader.
  const Row rows[] = {
      {"zip", "linux", false, R"({"strategy":"wholeBundleReplace"})",
       std::string(testing_support::kAccepted)},
      {"zip", "linux", false,
       R"({"strategy":"directoryReplace","inno":{"installedExecutableRelativePath":"/x",)"
       R"("installedExecutableSha256":"y"}})",
       std::string(testing_support::kAccepted)},
      {"zip", "windows", false, R"({"strategy":"innoInstaller"})", std::string(msg::kInnoStrategyArtifact)},
      {"zip", "macos", true, R"({"strategy":"pkgInstaller"})", std::string(msg::kPkgStrategyArtifact)},
      {"innoInstaller", "linux", false, R"({"strategy":"innoInstaller"})",
       std::string(msg::kInnoStrategyArtifact)},
      {"innoInstaller", "windows", false, R"({"strategy":"directoryReplace"})",
       std::string(msg::kInnoStrategy)},
      {"innoInstaller", "windows", false, R"({"strategy":"innoInstaller"})",
       std::string(json_message::kMissingKeyPrefix) + "inno"},
      {"dmg", "macos", false,
       R"({"strategy":"wholeBundleReplace","macosDmg":{"appBundleName":"Player.app"}})",
       std::string(testing_support::kAccepted)},
      {"dmg", "linux", false,
       R"({"strategy":"wholeBundleReplace","macosDmg":{"appBundleName":"Player.app"}})",
       std::string(msg::kDmgStrategy)},
      {"dmg", "macos", false, R"({"strategy":"directoryReplace"})", std::string(msg::kDmgStrategy)},
      {"dmg", "macos", false, R"({"strategy":"wholeBundleReplace"})",
       std::string(json_message::kMissingKeyPrefix) + "macosDmg"},
      {"dmg", "macos", false,
       R"({"strategy":"wholeBundleReplace","macosDmg":{"appBundleName":"Player.APP"}})",
       std::string(msg::kDmgBundleName)},
      {"dmg", "macos", false,
       R"({"strategy":"wholeBundleReplace","macosDmg":{"appBundleName":"Apps/Player.app"}})",
       std::string(msg::kDmgBundleName)},
      {"dmg", "macos", false, R"({"strategy":"wholeBundleReplace","macosDmg":{"appBundleName":"app"}})",
       std::string(msg::kDmgBundleName)},
      {"pkgInstaller", "macos", true,
       R"({"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["a"]}})",
       std::string(testing_support::kAccepted)},
      {"pkgInstaller", "macos", false,
       R"({"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["a"]}})",
       std::string(msg::kPkgStrategy)},
      {"pkgInstaller", "windows", true,
       R"({"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["a"]}})",
       std::string(msg::kPkgStrategy)},
      {"pkgInstaller", "macos", true, R"({"strategy":"pkgInstaller","macosPkg":{}})",
       std::string(msg::kPkgMetadata)},
      {"pkgInstaller", "macos", true,
       R"({"strategy":"pkgInstaller","macosPkg":{"launchMode":"other","expectedPackageIds":["a"]}})",
       std::string(msg::kPkgMetadata)},
      {"pkgInstaller", "macos", true, R"({"strategy":"pkgInstaller"})",
       std::string(json_message::kMissingKeyPrefix) + "macosPkg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " " + row.section);
    EXPECT_EQ(ValidationMessage(row.kind, row.platform, row.has_build, ParseJson(row.section)), row.message);
  }
}

TEST(ReleaseInstallSpec, PackageLaunchModeDiffersOnlyInTheEffectiveForm) {
  // Omits launchMode and carries a disk image section that the package strategy does not use, to
  // show that reading keeps it.
  const JsonValue section = ParseJson(R"({"strategy":"pkgInstaller","macosPkg":{"expectedPackageIds":["a"]},
      "macosDmg":{"appBundleName":"Player.app","verifyPrimarySignature":false}})");
  const std::string dmg = R"("macosDmg":{"appBundleName":"Player.app","verifyPrimarySignature":false},)";
  // The as-written form gets "installerApp". Packages default to no relaunch after install, the
  // opposite of the Inno default.
  EXPECT_EQ(Canonical(ParseReleaseInstallSpec(section, false)),
            "{" + dmg +
                R"("macosPkg":{"expectedPackageIds":["a"],"launchMode":"installerApp",)"
                R"("relaunchAfterInstall":false},"strategy":"pkgInstaller"})");
  // Same input with the flag set to true: the launch mode is the one member that changes, so any
  // other difference between the two forms breaks this test.
  EXPECT_EQ(Canonical(ParseReleaseInstallSpec(section, true)),
            "{" + dmg +
                R"("macosPkg":{"expectedPackageIds":["a"],"launchMode":"privilegedInstallerTool",)"
                R"("relaunchAfterInstall":false},"strategy":"pkgInstaller"})");
}

TEST(ReleaseInstallSpec, ReadingRefusals) {
  struct Row {
    const char* section;
    std::string message;
  };
  // The strategy "s" shows that reading does not check the strategy's name, and that nested
  // sections are read whatever the strategy is. A padded strategy is trimmed first, so " \t"
  // counts as empty. In the id list, a value that is no array and an array with a null entry give
  // different messages.
  const Row rows[] = {
      {"[]", std::string(json_message::kExpectedObject)},
      {"{}", std::string(json_message::kMissingKeyPrefix) + "strategy"},
      {R"({"strategy":" \t"})", std::string(msg::kEmptyStringPrefix) + "strategy"},
      {R"({"strategy":1})", std::string(json_message::kExpectedString)},
      {R"({"strategy":"s","inno":[]})", std::string(json_message::kExpectedObject)},
      {R"({"strategy":"s","inno":{"installedExecutableSha256":"x"}})",
       std::string(json_message::kMissingKeyPrefix) + "installedExecutableRelativePath"},
      {R"({"strategy":"s","macosDmg":{"appBundleName":""}})",
       std::string(msg::kEmptyStringPrefix) + "appBundleName"},
      {R"({"strategy":"s","macosPkg":{"expectedPackageIds":"a"}})",
       std::string(json_message::kExpectedArray)},
      {R"({"strategy":"s","macosPkg":{"expectedPackageIds":[null]}})", std::string(msg::kStringListEntry)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.section);
    // Calls the reader alone, so these messages cannot come from the validation rules. The nested
    // ParseJson must succeed for the row to test what it means to.
    EXPECT_EQ(JsonErrorMessage([&] { ParseReleaseInstallSpec(ParseJson(row.section), false); }), row.message);
  }
}

}  // namespace
}  // namespace hoistwarden
