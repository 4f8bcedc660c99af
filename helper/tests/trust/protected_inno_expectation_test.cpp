/*
 * Follows a release descriptor's "inno" block on its way to an Inno Setup command line. The JSON
 * block is turned into a checked expectation, the expectation goes into a run request that is
 * validated against the target folder, and its switches plus the folder and log paths become the
 * installer's arguments, with quoting tested separately. InnoDescriptor and ValidRequest supply
 * input that passes, and the table rows spoil one point at a time. Outcome turns the thrown policy
 * or JSON error into text, so the tables also fix which rule answers first.
 */
#include "trust/protected_inno_expectation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/json_error.h"
#include "core/json_parser.h"
#include "trust/inno_descriptor_text.h"
#include "trust/inno_installer_arguments.h"
#include "trust/windows_inno_policy_error.h"

namespace hoistwarden::trust {
namespace {

constexpr std::string_view kExpectationAccepted = "accepted";
// The two hashes use different letters, so a mix-up between the signer and the executable field
// would show in a comparison.
const std::string kThumbprint(64, 'a');
const std::string kExecutableSha(64, 'b');

// The message a policy or JSON refusal carries, or kExpectationAccepted.
std::string Outcome(const std::function<void()>& action) {
  // Wrong JSON shape and broken policy arrive as different exception types, and both keep their
  // own message. Other exceptions escape and fail the test.
  try {
    action();
  } catch (const WindowsInnoPolicyError& error) {
    return error.what();
  } catch (const JsonError& error) {
    return error.what();
  }
  return std::string(kExpectationAccepted);
}

// An install block that passes, with `inno_members` replacing or adding members of "inno" as raw JSON.
ReleaseDescriptor InnoDescriptor(
    const std::string& inno_members = "",
    const std::string& authenticode = R"({"required":true,"sha256Thumbprints":[")" + kThumbprint + R"("]})") {
  // The authenticode text is pasted in unquoted and must itself be valid JSON, otherwise the parse
  // below throws before the code under test is reached.
  std::string inno = R"({"inheritInstallDirectory":true,"relaunchAfterInstall":true,)"
                     R"("installedExecutableRelativePath":"bin/app.exe","installedExecutableSha256":")" +
                     kExecutableSha +
                     R"(","logFileName":"install.log","requiresElevation":"always",)"
                     R"("silentArgs":["/VERYSILENT","/NORESTART"],"authenticode":)" +
                     authenticode + "}";
  JsonValue inno_value = ParseJson(inno);
  // A member given here replaces the default one as a whole, with no merging: {"silentArgs":[]}
  // leaves an empty list and the other members untouched. A member cannot be removed this way.
  if (!inno_members.empty()) {
    JsonObject members = AsJsonObject(inno_value);
    // The parsed changes get a name so that they live as long as the loop, which may walk
    // references into them.
    const JsonValue changes = ParseJson(inno_members);
    for (const auto& [key, value] : AsJsonObject(changes)) {
      members[key] = value;
    }
    inno_value = MakeJsonObject(std::move(members));
  }
  ReleaseDescriptor descriptor;
  // Platform, artifact kind and install strategy must all name the Inno case; the first three
  // refusal rows below break one each.
  descriptor.platform = "windows";
  descriptor.artifact.kind = "innoInstaller";
  descriptor.install = MakeJsonObject({{"strategy", MakeJsonString("innoInstaller")}, {"inno", inno_value}});
  return descriptor;
}

TEST(ProtectedInnoExpectationTest, BuildsTheSignedBlockInDescriptorOrder) {
  // Capitals show that thumbprints are lowered. Listing this one ahead of kThumbprint shows that
  // order is kept, since sorting would put the a's before the c's.
  const std::string upper(64, 'C');
  const ProtectedInnoExpectation expectation = BuildProtectedInnoExpectation(InnoDescriptor(
      R"({"silentArgs":["/SP-","/NORESTART","/SILENT","/SUPPRESSMSGBOXES"]})",
      R"({"required":true,"sha256Thumbprints":[")" + upper + R"(",")" + kThumbprint + R"("]})"));
  // The order of the descriptor again: sorting would have moved /NORESTART to the front.
  EXPECT_EQ(expectation.silentArgs,
            (std::vector<std::string>{"/SP-", "/NORESTART", "/SILENT", "/SUPPRESSMSGBOXES"}));
  EXPECT_TRUE(expectation.inheritInstallDirectory);
  EXPECT_TRUE(expectation.relaunchAfterInstall);
  EXPECT_EQ(expectation.installedExecutableRelativePath, "bin/app.exe");
  EXPECT_EQ(expectation.installedExecutableSha256, kExecutableSha);
  EXPECT_EQ(expectation.logFileName, "install.log");
  EXPECT_EQ(expectation.signerCertificateSha256,
            (std::vector<std::string>{std::string(64, 'c'), kThumbprint}));
}

TEST(ProtectedInnoExpectationTest, RefusesEachFaultWithItsStepsMessage) {
  // Differs from the second thumbprint of its row only in case, so the duplicate appears only once
  // both are lowered.
  const std::string upper(64, 'A');
  struct Row {
    std::string name;
    // A function and not a finished descriptor, so that the block is built inside Outcome when its
    // row runs.
    std::function<ReleaseDescriptor()> descriptor;
    std::string_view expected;
  };
  // Captures by value, because the parameter is gone by the time the row calls the inner lambda.
  const auto with = [](std::string members) { return [members] { return InnoDescriptor(members); }; };
  const auto signer = [](std::string authenticode) {
    return [authenticode] { return InnoDescriptor("", authenticode); };
  };
  // Some neighbouring rows fix the order of the rules. /SILENT given twice counts as unsafe
  // arguments, while /SILENT with /VERYSILENT is reported as two modes. With required set to false
  // and an empty list, the missing requirement is named and not the empty list.
  const std::vector<Row> rows{
      {"linux platform",
       [] {
         ReleaseDescriptor descriptor = InnoDescriptor();
         descriptor.platform = "linux";
         return descriptor;
       },
       inno_policy_message::kNotInnoInstaller},
      {"zip artifact",
       [] {
         ReleaseDescriptor descriptor = InnoDescriptor();
         descriptor.artifact.kind = "zip";
         return descriptor;
       },
       inno_policy_message::kNotInnoInstaller},
      {"other strategy",
       [] {
         ReleaseDescriptor descriptor = InnoDescriptor();
         // Keeps the valid inno block and changes only the strategy, so the refusal cannot come
         // from the block's content.
         descriptor.install = MakeJsonObject({{"strategy", MakeJsonString("directoryReplace")},
                                              {"inno", RequireJsonMember(descriptor.install, "inno")}});
         return descriptor;
       },
       inno_policy_message::kNotInnoInstaller},
      {"empty switch list", with(R"({"silentArgs":[]})"), inno_policy_message::kNotSilent},
      {"silent twice", with(R"({"silentArgs":["/SILENT","/SILENT","/NORESTART"]})"),
       inno_policy_message::kUnsafeArguments},
      {"two silent modes", with(R"({"silentArgs":["/SILENT","/VERYSILENT","/NORESTART"]})"),
       inno_policy_message::kMultipleSilentModes},
      {"lower-case switch", with(R"({"silentArgs":["/verysilent","/NORESTART"]})"),
       inno_policy_message::kUnsafeArguments},
      {"unknown switch", with(R"({"silentArgs":["/VERYSILENT","/NORESTART","/TASKS=x"]})"),
       inno_policy_message::kUnsafeArguments},
      {"no restart switch missing", with(R"({"silentArgs":["/VERYSILENT"]})"),
       inno_policy_message::kNotSilent},
      {"no silent mode", with(R"({"silentArgs":["/NORESTART"]})"), inno_policy_message::kNotSilent},
      {"switch not a string", with(R"({"silentArgs":[1]})"), "Expected JSON string."},
      {"same thumbprint in two cases",
       signer(R"({"required":true,"sha256Thumbprints":[")" + upper + R"(",")" + std::string(64, 'a') +
              R"("]})"),
       inno_policy_message::kDuplicateThumbprint},
      {"no allow-list", signer(R"({"required":true})"), inno_policy_message::kNoAllowlist},
      {"empty allow-list", signer(R"({"required":true,"sha256Thumbprints":[]})"),
       inno_policy_message::kNoAllowlist},
      {"short thumbprint", signer(R"({"required":true,"sha256Thumbprints":["abc"]})"),
       inno_policy_message::kInvalidSha256},
      {"Authenticode not required", signer(R"({"required":false,"sha256Thumbprints":[]})"),
       inno_policy_message::kNoAuthenticode},
      {"elevation Always", with(R"({"requiresElevation":"Always"})"), inno_policy_message::kNoAuthority},
      {"no inherited directory", with(R"({"inheritInstallDirectory":false})"),
       inno_policy_message::kNoAuthority},
      {"installed path climbs", with(R"({"installedExecutableRelativePath":"../app.exe"})"),
       inno_policy_message::kNoAuthority},
      {"installed path absolute", with(R"({"installedExecutableRelativePath":"/opt/app.exe"})"),
       inno_policy_message::kNoAuthority},
      {"log name ends in a dot", with(R"({"logFileName":"install."})"), inno_policy_message::kNoAuthority},
      {"log name with a backslash", with(R"({"logFileName":"a\\b.log"})"), inno_policy_message::kNoAuthority},
      {"log name with a slash", with(R"({"logFileName":"a/b.log"})"), inno_policy_message::kNoAuthority},
      {"empty log name", with(R"({"logFileName":""})"), inno_policy_message::kEmptyString},
      {"executable hash not hex", with(R"({"installedExecutableSha256":")" + std::string(64, 'g') + R"("})"),
       inno_policy_message::kInvalidSha256},
      {"elevation not a string", with(R"({"requiresElevation":true})"), "Expected JSON string."},
      {"relaunch not a bool", with(R"({"relaunchAfterInstall":"yes"})"), "Expected JSON boolean."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // row.descriptor() is called inside the lambda, so an error while building the input would
    // also come back as text and show up as a mismatch.
    EXPECT_EQ(Outcome([&] { BuildProtectedInnoExpectation(row.descriptor()); }), row.expected);
  }
}

TEST(ProtectedInnoExpectationTest, AppliesNoDefaultForAMissingLogFileName) {
  ReleaseDescriptor descriptor = InnoDescriptor();
  JsonObject inno = AsJsonObject(RequireJsonMember(descriptor.install, "inno"));
  // InnoDescriptor can add or replace members but not drop one, so the key is erased from a copy
  // and the install block is built anew around it.
  inno.erase("logFileName");
  descriptor.install =
      MakeJsonObject({{"strategy", MakeJsonString("innoInstaller")}, {"inno", MakeJsonObject(inno)}});
  // The missing key surfaces as the JSON error with the key's name, so a descriptor cannot rely on
  // an implied log file name.
  EXPECT_EQ(Outcome([&] { BuildProtectedInnoExpectation(descriptor); }), "Missing JSON key: logFileName");
}

TEST(InnoDescriptorTextTest, ChecksNamesPathsAndText) {
  struct Row {
    std::string text;
    bool leaf;
    bool relative_executable;
  };
  // A leaf is a single file name, while the second column wants a relative path that ends in
  // lower-case .exe with something before it: app.EXE and .exe pass only as leaves. The rule
  // against a trailing dot holds for folders too, which is why bin./app.exe fails. An empty
  // segment, as in bin//app.exe, is accepted, but a dot segment is not.
  const std::vector<Row> rows{
      {"app.exe", true, true},
      {"bin/app.exe", false, true},
      {"bin//app.exe", false, true},
      {"bin/./app.exe", false, false},
      {"bin/../app.exe", false, false},
      {"../app.exe", false, false},
      {"/bin/app.exe", false, false},
      {"app.EXE", true, false},
      {".exe", true, false},
      {"app.exe.", false, false},
      {"app.exe ", false, false},
      {"bin./app.exe", false, false},
      {"b:n/app.exe", false, false},
      {"bin/app.exe/", false, false},
      {"app", true, false},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"a\"b.exe", false, false},
      {"a\\b.exe", false, true},
      {"a|b.exe", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(IsSafeInnoLeafName(row.text), row.leaf);
    EXPECT_EQ(IsSafeRelativeExecutablePath(row.text), row.relative_executable);
  }
  // 32 letters and 32 digits make up the 64 characters: the letters are lowered and the digits
  // stay as they are.
  EXPECT_EQ(NormalizeInnoSha256Hex(std::string(32, 'A') + std::string(32, '9')),
            std::string(32, 'a') + std::string(32, '9'));
  // 0xC3 opens a two-byte UTF-8 sequence, and the bracket after it is no continuation byte.
  EXPECT_EQ(Outcome([] { InnoDescriptorStringToWide("\xC3("); }), inno_policy_message::kNotUtf8);
  EXPECT_EQ(Outcome([] { InnoDescriptorStringToWide(""); }), inno_policy_message::kEmptyString);
  // The accented letters come back as the same UTF-8 bytes, so the text passes through unchanged
  // here despite the function's name.
  EXPECT_EQ(InnoDescriptorStringToWide("\xC3\xA9t\xC3\xA9.log"), "\xC3\xA9t\xC3\xA9.log");
}

// The expectation comes from the real builder, so the base request carries values that already
// passed the descriptor rules. targetParent is the folder directly above targetPath, which the
// containment check relies on.
ProtectedInnoRunRequest ValidRequest() {
  ProtectedInnoRunRequest request;
  request.installerPath = "/opt/.verna-lift-inno-x.exe";
  request.installerSha256 = std::string(64, 'd');
  request.packageId = "com.example.app";
  request.version = "1.2.3";
  request.buildNumber = 7;
  request.targetPath = "/opt/app";
  request.targetParent = "/opt";
  request.expectation = BuildProtectedInnoExpectation(InnoDescriptor());
  return request;
}

TEST(ProtectedInnoRunRequestTest, ValidatesFieldsThenContainment) {
  struct Row {
    std::string name;
    std::function<void(ProtectedInnoRunRequest&)> change;
    std::string_view expected;
  };
  // The fields are checked before the containment, with a message for each stage. /opt/x/../app is
  // stopped by the field rules, while /opt/app/ and /opt//app get past them and fail against the
  // parent /opt. Build number 0 is accepted and -1 refused.
  const std::vector<Row> rows{
      {"valid", [](ProtectedInnoRunRequest&) {}, kExpectationAccepted},
      {"build number zero", [](ProtectedInnoRunRequest& r) { r.buildNumber = 0; }, kExpectationAccepted},
      {"no installer", [](ProtectedInnoRunRequest& r) { r.installerPath.clear(); },
       inno_policy_message::kInvalidExpectation},
      {"short installer hash", [](ProtectedInnoRunRequest& r) { r.installerSha256.pop_back(); },
       inno_policy_message::kInvalidExpectation},
      {"no package", [](ProtectedInnoRunRequest& r) { r.packageId.clear(); },
       inno_policy_message::kInvalidExpectation},
      {"no version", [](ProtectedInnoRunRequest& r) { r.version.clear(); },
       inno_policy_message::kInvalidExpectation},
      {"negative build", [](ProtectedInnoRunRequest& r) { r.buildNumber = -1; },
       inno_policy_message::kInvalidExpectation},
      {"relative target", [](ProtectedInnoRunRequest& r) { r.targetPath = "opt/app"; },
       inno_policy_message::kInvalidExpectation},
      {"target not normal", [](ProtectedInnoRunRequest& r) { r.targetPath = "/opt/x/../app"; },
       inno_policy_message::kInvalidExpectation},
      {"unsafe executable path",
       [](ProtectedInnoRunRequest& r) { r.expectation.installedExecutableRelativePath = "../app.exe"; },
       inno_policy_message::kInvalidExpectation},
      {"short executable hash",
       [](ProtectedInnoRunRequest& r) { r.expectation.installedExecutableSha256 = "ab"; },
       inno_policy_message::kInvalidExpectation},
      {"no signer", [](ProtectedInnoRunRequest& r) { r.expectation.signerCertificateSha256.clear(); },
       inno_policy_message::kInvalidExpectation},
      {"target with a trailing slash", [](ProtectedInnoRunRequest& r) { r.targetPath = "/opt/app/"; },
       inno_policy_message::kEscapesRoot},
      {"target with a doubled slash", [](ProtectedInnoRunRequest& r) { r.targetPath = "/opt//app"; },
       inno_policy_message::kEscapesRoot},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from a fresh request, since its change alters the object in place.
    ProtectedInnoRunRequest request = ValidRequest();
    row.change(request);
    EXPECT_EQ(Outcome([&] { request.validate(); }), row.expected);
  }
}

TEST(InnoInstallerArgumentsTest, AppendsDirectoryAndLogAfterTheSignedSwitches) {
  const ProtectedInnoExpectation expectation = BuildProtectedInnoExpectation(InnoDescriptor());
  // The signed switches come first in their own order. /DIR= takes the target, and /LOG= joins the
  // parent and the log name, so /opt and install.log give /opt/install.log. No quoting is applied
  // at this stage.
  EXPECT_EQ(
      BuildInnoInstallerArguments(expectation, "/opt/app", "/opt"),
      (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "/DIR=/opt/app", "/LOG=/opt/install.log"}));
  // A parent of "/" already ends in a slash, so joining must not add another and yield
  // //install.log.
  EXPECT_EQ(BuildInnoInstallerArguments(expectation, "/app", "/").back(), "/LOG=/install.log");

  struct Row {
    std::string name;
    std::string target;
    std::string parent;
    std::function<void(ProtectedInnoExpectation&)> change;
  };
  // All refusals of the builder share one message, even those over a cleared flag or a log name
  // and not over a path. A changed expectation is therefore checked again at this point, although
  // it was valid when built.
  const std::vector<Row> rows{
      {"relative target", "opt/app", "/opt", [](ProtectedInnoExpectation&) {}},
      {"relative parent", "/opt/app", "opt", [](ProtectedInnoExpectation&) {}},
      {"target not normal", "/opt/./app", "/opt", [](ProtectedInnoExpectation&) {}},
      {"parent not normal", "/opt/app", "/x/../opt", [](ProtectedInnoExpectation&) {}},
      {"no inherited directory", "/opt/app", "/opt",
       [](ProtectedInnoExpectation& e) { e.inheritInstallDirectory = false; }},
      {"unsafe log name", "/opt/app", "/opt",
       [](ProtectedInnoExpectation& e) { e.logFileName = "../x.log"; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Works on a copy, so one row's change does not carry over to the rows after it.
    ProtectedInnoExpectation changed = expectation;
    row.change(changed);
    EXPECT_EQ(Outcome([&] { BuildInnoInstallerArguments(changed, row.target, row.parent); }),
              inno_policy_message::kNotCanonical);
  }
}

TEST(QuoteWindowsArgumentTest, QuotesSoTheCommandLineParserReadsTheTextBack) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"", R"("")"},
      {"/VERYSILENT", R"("/VERYSILENT")"},
      {"/DIR=C:\\Program Files\\App", R"("/DIR=C:\Program Files\App")"},
      {"C:\\", R"("C:\\")"},
      {"a\\\\", R"("a\\\\")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\\"b", R"("a\\\"b")"},
  };
  for (const auto& [text, quoted] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(QuoteWindowsArgument(text), quoted);
  }
}

}  // namespace
}  // namespace hoistwarden::trust
