/*
 * Exercises the checks made on a native install request: path rules, marker text, expected payload
 * identity, caller binding, stage ownership, target authority and installed identity proof. The
 * plain suites work from literal values, while the fixture suites need root and run against a
 * world with a signed program on disk and a live caller held as a pidfd. Many tests start from
 * input that passes, change one thing per table row and compare the exact message raised, with
 * kNoError for no exception. Where a request describes a running caller, it has to be built or
 * corrected after that caller starts, because it carries the process id and start identity.
 */
#include "trust/install_request_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_error.h"
#include "core/native_install_authorization_error.h"
#include "error_message.h"
#include "platform/process_start_identity.h"
#include "platform/registry_store.h"
#include "platform/sddl.h"
#include "trust/inno_uninstall_record.h"
#include "trust/install_request_world.h"

namespace hoistwarden::trust {
namespace {

using core::NativeInstallAuthorizationError;
using testing::ErrorMessage;
using testing::InstallRequestWorld;
using testing::kNoError;

// What `action` raises, of whatever class: its message, or kNoError.
std::string AnyErrorMessage(const std::function<void()>& action) {
  // Catching by the common base lets one table mix the marker's own refusal with the JSON reader's
  // messages, without naming the exception class of either.
  return ErrorMessage<std::exception>(action);
}

// gtest builds a new fixture object for each test, so a test may restart the caller, replace the
// program or delete the marker without disturbing the next one.
class InstallRequestChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world_ member is already constructed when SetUp runs. The root check comes before the
    // assertion on ready(), so that a run without root is reported as skipped and not as failed.
    if (::geteuid() != 0) {
      GTEST_SKIP() << testing::kNeedsRootMessage;
    }
    // A fatal failure in SetUp keeps gtest from running the test body, so the bodies may use the
    // caller and the target without checking for them again.
    ASSERT_TRUE(world_.ready());
  }

  std::string target() const { return world_.target().string(); }

  InstallRequestWorld world_;
};

TEST(InstallRequestPathsTest, ComparesPathsLexicallyAndExactly) {
  struct Row {
    const char* path;
    const char* base;
    bool inside;
  };
  // "/opt/GlowmereX" begins with every character of the base yet is outside, so whole path
  // components have to match. "/opt/x/../Glowmere/bin" reduces to "/opt/Glowmere/bin" and is
  // inside. An empty base holds nothing, while "/" holds any absolute path.
  const std::vector<Row> rows{
      {"/opt/Glowmere", "/opt/Glowmere", true},
      {"/opt/Glowmere/", "/opt/Glowmere", true},
      {"/opt/Glowmere/bin", "/opt/Glowmere", true},
      {"/opt/GlowmereX", "/opt/Glowmere", false},
      {"/opt/glowmere", "/opt/Glowmere", false},
      {"/opt/x/../Glowmere/bin", "/opt/Glowmere", true},
      {"/opt", "/opt/Glowmere", false},
      {"/opt/Glowmere", "", false},
      {"/anything", "/", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " in " + row.base);
    EXPECT_EQ(IsSameOrInsidePath(row.path, row.base), row.inside);
  }
}

TEST(InstallRequestPathsTest, AcceptsOnlyCanonicalRelativeExecutablePaths) {
  struct Row {
    const char* path;
    std::string_view expected;
  };
  // The two messages separate two kinds of fault. "bin/../app" could be shortened to "app", so it
  // is not canonical. "../app" is already in its shortest form and is refused for leaving the
  // target instead. "bin/" names no file after its last separator and shares the second message.
  const std::vector<Row> rows{
      {"bin/app", kNoError},
      {"app", kNoError},
      {"bin\\app", kNoError},  // one file name here: "/" is the only separator
      {"", install_request_message::kExecutableNotCanonical},
      {"/bin/app", install_request_message::kExecutableNotCanonical},
      {"bin/../app", install_request_message::kExecutableNotCanonical},
      {"./app", install_request_message::kExecutableNotCanonical},
      {"bin//app", install_request_message::kExecutableNotCanonical},
      {"../app", install_request_message::kExecutableEscapes},
      {"bin/", install_request_message::kExecutableEscapes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>([&] { ValidateTargetExecutablePath(row.path); }),
              row.expected);
  }
}

TEST(InstallRequestPathsTest, RefusesTextThatIsNoPathBeforeItReachesTheSystem) {
  // The explicit lengths matter: without the 3, the last string would end at its NUL and become
  // the valid text "a". The byte 0xff cannot occur in UTF-8. The empty text gets the same message,
  // which starts with the label passed in.
  for (const std::string& text : {std::string(), std::string("a\xff", 2), std::string("a\0b", 3)}) {
    EXPECT_EQ(
        ErrorMessage<NativeInstallAuthorizationError>([&] { AuthorizerUtf8ToWide(text, "target path"); }),
        "target path is invalid UTF-8");
  }
}

TEST(InstallIdentityMarkerTest, AcceptsOnlyTheCanonicalMarkerOfThePackage) {
  struct Row {
    const char* name;
    std::string text;
    std::string_view expected;
  };
  const std::string marker = testing::kInstallMarker;
  // The marker is held to its exact text, not just to its meaning: the reordered and the spaced
  // rows parse to the same two members as the canonical one and are still refused. The last two
  // rows fail earlier, while the JSON is being read, and so carry the reader's messages.
  const std::vector<Row> rows{
      {"canonical", marker, kNoError},
      {"trailing line feed", marker + "\n", install_request_message::kMarkerMismatch},
      {"keys reordered", R"({"schemaVersion":1,"packageId":"com.glowmere.app"})",
       install_request_message::kMarkerMismatch},
      {"white space", R"({"packageId": "com.glowmere.app","schemaVersion":1})",
       install_request_message::kMarkerMismatch},
      {"another package", R"({"packageId":"app.other","schemaVersion":1})",
       install_request_message::kMarkerMismatch},
      {"schema 2", R"({"packageId":"com.glowmere.app","schemaVersion":2})",
       install_request_message::kMarkerMismatch},
      {"a third member", R"({"a":1,"packageId":"com.glowmere.app","schemaVersion":1})",
       install_request_message::kMarkerMismatch},
      {"not an object", "[]", "Expected JSON object."},
      {"schema as text", R"({"packageId":"com.glowmere.app","schemaVersion":"1"})", "Expected JSON integer."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AnyErrorMessage([&] { ValidateInstallIdentityMarker(row.text, testing::kInstallPackage); }),
              row.expected);
  }
}

TEST(ExpectedPayloadIdentityTest, TakesTheSealedExecutableFoundByItsExactPath) {
  // Each digest repeats a character of its own, so an identity field filled from the wrong source
  // would show up in the comparisons below.
  core::NativeInstallRequestV1 request;
  request.packageId = testing::kInstallPackage;
  request.target.executableRelativePath = "bin/Glowmere";
  request.signedDescriptor.canonicalSha256 = std::string(64, '7');
  request.stage.provenanceSha256 = std::string(64, '5');
  request.stage.artifactSha256 = std::string(64, '6');
  // Differs on purpose from the publisher in the policy. The check on authenticodePublisher below
  // therefore shows that the value is taken from the policy and not from what the request reports.
  request.caller.signerIdentity = "Caller Publisher";
  const WindowsHelperPolicy policy(
      {"p", testing::kInstallPackage, "hoistwarden", "authenticodePublisher", testing::kPublisher,
       "authenticodePublisher", "Brightfold Inc", std::string(64, 'a')},
      {"/opt"}, {"applicationDirectory"}, {{"k", "ed25519", "AQ=="}},
      {{"directoryReplace", "platformDirectory"}}, 1);
  const std::string executableDigest(64, 'e');
  const std::string sealDigest(64, 'c');
  transactions::PayloadSeal seal;
  // The row lambdas reach the executable as entries[1], so the directory has to stay first. The
  // path is spelled exactly as in executableRelativePath, which the case row relies on.
  seal.entries = {{"bin", "directory", 0, "", ""}, {"bin/Glowmere", "file", 9, executableDigest, ""}};

  const transactions::PayloadIdentity identity =
      BuildExpectedPayloadIdentity(request, seal, sealDigest, policy);
  EXPECT_EQ(identity.packageId, testing::kInstallPackage);
  EXPECT_EQ(identity.authenticodePublisher, testing::kPublisher);
  EXPECT_EQ(identity.packageIdentitySha256, request.signedDescriptor.canonicalSha256);
  EXPECT_EQ(identity.stageProvenanceSha256, request.stage.provenanceSha256);
  EXPECT_EQ(identity.artifactSha256, request.stage.artifactSha256);
  EXPECT_EQ(identity.executableRelativePath, "bin/Glowmere");
  EXPECT_EQ(identity.executableSha256, executableDigest);
  EXPECT_EQ(identity.payloadSealSha256, sealDigest);

  struct Row {
    const char* name;
    std::function<void(transactions::PayloadSeal&, std::string&)> change;
    std::string_view expected;
  };
  // The first two rows spoil the digest of the seal as a whole: 64 characters in upper case, then
  // 63 in lower case. The others leave it intact and spoil the executable's entry, which has to
  // match by exact path, be a file, have a length above zero and carry a proper digest.
  const std::vector<Row> rows{
      {"seal digest in upper case", [](auto&, std::string& digest) { digest = std::string(64, 'C'); },
       install_request_message::kSealInvalid},
      {"seal digest short", [](auto&, std::string& digest) { digest.pop_back(); },
       install_request_message::kSealInvalid},
      {"entry differs in case",
       [](transactions::PayloadSeal& s, auto&) { s.entries[1].path = "bin/glowmere"; },
       install_request_message::kExecutableNotSealed},
      {"entry is a directory", [](transactions::PayloadSeal& s, auto&) { s.entries[1].kind = "directory"; },
       install_request_message::kExecutableNotSealed},
      {"entry is empty", [](transactions::PayloadSeal& s, auto&) { s.entries[1].length = 0; },
       install_request_message::kExecutableNotSealed},
      {"entry digest not hex", [](transactions::PayloadSeal& s, auto&) { s.entries[1].sha256 = "x"; },
       install_request_message::kExecutableNotSealed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row changes copies, so its fault is the only one present and does not carry over to
    // the rows after it.
    transactions::PayloadSeal changed = seal;
    std::string digest = sealDigest;
    row.change(changed, digest);
    EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>(
                  [&] { BuildExpectedPayloadIdentity(request, changed, digest, policy); }),
              row.expected);
  }
}

TEST_F(InstallRequestChecksTest, ResolvesAPathHintToTheDirectoryItLeadsTo) {
  const std::filesystem::path link = world_.signing().systemRoot() / "linked";
  std::filesystem::create_directory_symlink(world_.target(), link);
  // The link lies outside the target, so getting the target back shows that the result is the
  // directory reached and not the spelling of the hint. The next line does the same for a "..".
  EXPECT_EQ(ResolveCanonicalDirectory(link.string(), "target path"), target());
  EXPECT_EQ(ResolveCanonicalDirectory(target() + "/bin/..", "target path"), target());

  const std::string refused = "stage path is not a canonical directory";
  // A regular file, a path that does not exist and a relative path all end in the same message,
  // which opens with the label given by the call.
  for (const std::string& hint :
       {target() + "/bin/glowmere", target() + "/missing", std::string("opt/Glowmere")}) {
    SCOPED_TRACE(hint);
    EXPECT_EQ(
        ErrorMessage<NativeInstallAuthorizationError>([&] { ResolveCanonicalDirectory(hint, "stage path"); }),
        refused);
  }
}

TEST_F(InstallRequestChecksTest, ReadsOnlyABoundedRegularMetadataFile) {
  const std::filesystem::path folder = world_.signing().systemRoot() / "metadata";
  std::filesystem::create_directories(folder / "directory");
  // The limit is inclusive: 65536 bytes are read and 65537 are refused. The two files differ by
  // that single byte.
  testing::WriteText(folder / "limit", std::string(65536, 'x'));
  testing::WriteText(folder / "over", std::string(65537, 'x'));
  // The link leads to the file that passes on its own, so its refusal can only come from its being
  // a link.
  std::filesystem::create_symlink(folder / "limit", folder / "link");
  std::filesystem::create_directory_symlink(folder, world_.signing().systemRoot() / "linked-folder");
  struct Row {
    std::filesystem::path path;
    std::string_view expected;
  };
  // A link as the last component is reported as not bounded, like a directory, whereas a link in a
  // parent folder is reported as unavailable, like a missing file. Callers that compare messages
  // depend on this difference.
  const std::vector<Row> rows{
      {folder / "limit", kNoError},
      {folder / "over", install_request_message::kMetadataNotBounded},
      {folder / "link", install_request_message::kMetadataNotBounded},
      {folder / "directory", install_request_message::kMetadataNotBounded},
      {folder / "missing", install_request_message::kMetadataUnavailable},
      {world_.signing().systemRoot() / "linked-folder" / "limit",
       install_request_message::kMetadataUnavailable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>([&] { ReadHelperMetadataFile(row.path, 65536); }),
              row.expected);
  }
  // The row for this file shows only that nothing was raised; this shows that the content comes
  // back at full length and is not cut short at the limit.
  EXPECT_EQ(ReadHelperMetadataFile(folder / "limit", 65536).size(), 65536U);
}

TEST_F(InstallRequestChecksTest, BindsTheCallerToTheInstalledApplicationServingThePipe) {
  const WindowsHelperPolicy policy = world_.policy();
  // Both lookups start from the pidfd alone. Their results are compared with the request here
  // because the binding check below has to hold the same facts against each other.
  EXPECT_EQ(RetainedProcessId(world_.caller()),
            static_cast<std::uint32_t>(world_.request().caller.processId));
  EXPECT_EQ(QueryRetainedCallerExecutablePath(world_.caller()), target() + "/" + testing::kInstallExecutable);
  struct Row {
    const char* name;
    std::function<void(core::NativeInstallRequestV1&)> change;
    std::string_view expected;
  };
  // Each change leaves the rest of the request true, so the message names the check that caught
  // it. In the row that changes both package names, request and caller agree with each other, and
  // what is left to refuse them is the policy, which names com.glowmere.app. The start identity is
  // compared as exact text, so a change of case counts as another process.
  const std::vector<Row> rows{
      {"the request as sent", [](auto&) {}, kNoError},
      {"another process id", [](core::NativeInstallRequestV1& r) { ++r.caller.processId; },
       install_request_message::kCallerIdMismatch},
      {"start identity in upper case",
       [](core::NativeInstallRequestV1& r) {
         for (char& c : r.caller.processStartIdentity) c = static_cast<char>(std::toupper(c));
       },
       install_request_message::kCallerStartChanged},
      {"another package in caller.packageId",
       [](core::NativeInstallRequestV1& r) { r.caller.packageId = "app.other"; },
       install_request_message::kCallerBindingRejected},
      {"another package in the request and caller",
       [](core::NativeInstallRequestV1& r) { r.packageId = r.caller.packageId = "app.other"; },
       install_request_message::kCallerBindingRejected},
      {"another publisher reported",
       [](core::NativeInstallRequestV1& r) { r.caller.signerIdentity = "Someone Else"; },
       install_request_message::kCallerExecutableRejected},
      {"another program digest",
       [](core::NativeInstallRequestV1& r) { r.caller.executableSha256 = std::string(64, '0'); },
       install_request_message::kCallerExecutableRejected},
      {"another executable in the target",
       [](core::NativeInstallRequestV1& r) { r.target.executableRelativePath = "bin/other"; },
       install_request_message::kCallerExecutableRejected},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for every row from the caller that is still running; the first row sends it
    // unchanged and proves that the others start from a request that passes.
    core::NativeInstallRequestV1 request = world_.request();
    row.change(request);
    // A fresh measurement for each row, so that nothing recorded for one request can decide the
    // next.
    CallerProgramMeasurement callerProgram;
    EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>(
                  [&] { VerifyCallerBinding(world_.caller(), callerProgram, target(), request, policy); }),
              row.expected);
  }
}

TEST_F(InstallRequestChecksTest, RefusesACallerStartedFromACopyOutsideTheTarget) {
  // The same signed program, the same publisher and digest, run from elsewhere.
  const std::filesystem::path copy = world_.signing().systemRoot() / "copy";
  // A byte-for-byte copy keeps the digest and the embedded signature, which leaves the location as
  // the only difference from the installed program.
  std::filesystem::copy_file(world_.target() / testing::kInstallExecutable, copy);
  ::chmod(copy.c_str(), 0755);
  // This ends the caller started by the world and puts the copy in its place. The request is built
  // afterwards, since it takes the process id and start identity from the current caller; built
  // earlier, it would be refused for those instead of for the path.
  ASSERT_TRUE(world_.startCaller(copy));
  const core::NativeInstallRequestV1 request = world_.request();
  CallerProgramMeasurement callerProgram;
  EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>([&] {
              VerifyCallerBinding(world_.caller(), callerProgram, target(), request, world_.policy());
            }),
            install_request_message::kCallerExecutableRejected);
}

TEST_F(InstallRequestChecksTest, RefusesAnOversizedCallerBeforeReadingIt) {
  // The signed program with a 64 GiB hole after it: hashing it would keep root busy for minutes.
  // The request and policy of the program as signed; then the caller runs it with the hole.
  core::NativeInstallRequestV1 request = world_.request();
  // Building the request hashes the program on disk, so this has to happen while the file still
  // has its signed size.
  const WindowsHelperPolicy policy = world_.policy();
  const std::filesystem::path program = world_.target() / testing::kInstallExecutable;
  // The large file is prepared beside the program and renamed over it. The first caller is still
  // running the old file, and Linux refuses to resize a program in use; the rename only replaces
  // the name. The copy keeps the executable mode, so it can be started.
  const std::filesystem::path sparse = program.string() + ".sparse";
  std::filesystem::copy_file(program, sparse);
  // 64 shifted left by 30 is 68,719,476,736 bytes. Extending the file this way leaves a hole,
  // which reads as zeros but takes up almost no disk space.
  std::filesystem::resize_file(sparse, std::uint64_t{64} << 30);
  std::filesystem::rename(sparse, program);
  // The program still starts, because the kernel maps just the segments named in its headers and
  // ignores whatever follows them.
  ASSERT_TRUE(world_.startCaller(program));
  std::int64_t startIdentity = 0;
  ASSERT_EQ(platform::ReadPidfdStartIdentity(world_.caller(), startIdentity), 0);
  // The request was built for the first caller. Its process id and start identity are moved to the
  // new one, so that those checks pass and the refusal comes from the executable.
  request.caller.processId = RetainedProcessId(world_.caller());
  request.caller.processStartIdentity = platform::FormatProcessStartIdentity(startIdentity);
  CallerProgramMeasurement callerProgram;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>(
                [&] { VerifyCallerBinding(world_.caller(), callerProgram, target(), request, policy); }),
            install_request_message::kCallerExecutableRejected);
  // Hashing the hole takes tens of seconds; the refusal takes milliseconds, even on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(InstallRequestChecksTest, TakesOnlyAStageOfTheCallersOwnReachedWithoutLinks) {
  const std::filesystem::path base = world_.user().home() / "stages";
  std::filesystem::create_directories(base / "own");
  // Stays owned by root, since the test runs as root and the ownership changes below leave this
  // folder out.
  std::filesystem::create_directories(base / "roots");
  ::chown(base.c_str(), world_.user().uid(), world_.user().gid());
  ::chown((base / "own").c_str(), world_.user().uid(), world_.user().gid());
  // Both links end at the folder that is accepted when named directly. One is the last component
  // of its hint and the other lies above it, so together they show that links are refused at
  // either place.
  std::filesystem::create_directory_symlink(base / "own", base / "link");
  std::filesystem::create_directory_symlink(base, world_.user().home() / "linked-stages");
  // The message is put together from the label and the shared suffix, and all four refusals use
  // it, so the text does not reveal whether the folder is missing, linked or owned by someone
  // else.
  const std::string refusal =
      "stage path" + std::string(install_request_message::kNotCanonicalDirectorySuffix);
  struct Row {
    const char* name;
    std::filesystem::path hint;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"the caller's own folder", base / "own", kNoError},
      {"a folder of root's", base / "roots", refusal},
      {"a link to the caller's folder", base / "link", refusal},
      {"the caller's folder below a linked folder", world_.user().home() / "linked-stages" / "own", refusal},
      {"a missing folder", base / "missing", refusal},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Pinning and the ownership check run as one action, because either may refuse.
    EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>([&] {
                const transactions::PinnedDirectory stage = PinStageWithoutLinks(row.hint.string());
                RequireCallerStage(stage, world_.caller());
                // Reached only when both steps pass, which is the case for the first row. The
                // pinned path has to equal the hint as given.
                EXPECT_EQ(stage.path, row.hint.string());
              }),
              row.expected);
  }
}

TEST_F(InstallRequestChecksTest, AcceptsOnlyATargetOfTheSealedRootsWithItsSignedExecutable) {
  // Ends in the same name, "Glowmere", and gets a signed program of its own, so that the row using
  // it fails for its place outside the roots and for nothing else.
  const std::filesystem::path outside = world_.signing().systemRoot() / "elsewhere" / "Glowmere";
  std::filesystem::create_directories(outside / "bin");
  world_.installProgram(outside / testing::kInstallExecutable);
  // Lies inside the target but is a plain copy that is not put through signing, so the path rules
  // accept it and the refusal comes from the identity of the executable.
  const std::filesystem::path unsignedProgram = world_.target() / "bin" / "unsigned";
  std::filesystem::copy_file("/bin/sleep", unsignedProgram);
  struct Row {
    const char* name;
    std::string target;
    std::vector<std::string> roots;
    std::function<void(core::NativeInstallRequestV1&)> change;
    std::string_view expected;
  };
  const std::string installRoot = world_.installRoot().string();
  // The prefix row cuts the last character from the target, giving a root that ends in "Glowmer".
  // Comparing plain characters would accept it; comparing components does not. A root equal to the
  // target is allowed, and one matching root in the list is enough.
  const std::vector<Row> rows{
      {"target inside the root", target(), {installRoot}, [](auto&) {}, kNoError},
      {"target is the root itself", target(), {target()}, [](auto&) {}, kNoError},
      {"second root holds it", target(), {"/nowhere", installRoot}, [](auto&) {}, kNoError},
      {"target outside the roots",
       outside.string(),
       {installRoot},
       [](auto&) {},
       install_request_message::kOutsideInstallRoots},
      {"root is a longer name's prefix",
       target(),
       {target().substr(0, target().size() - 1)},
       [](auto&) {},
       install_request_message::kOutsideInstallRoots},
      {"name hint in other case",
       target(),
       {installRoot},
       [](core::NativeInstallRequestV1& r) { r.target.targetNameHint = "glowmere"; },
       install_request_message::kNameHintChanged},
      {"executable path escapes",
       target(),
       {installRoot},
       [](core::NativeInstallRequestV1& r) { r.target.executableRelativePath = "../Glowmere/bin/glowmere"; },
       install_request_message::kExecutableEscapes},
      {"unsigned executable",
       target(),
       {installRoot},
       [](core::NativeInstallRequestV1& r) { r.target.executableRelativePath = "bin/unsigned"; },
       install_request_message::kInstalledExecutableMismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WindowsHelperPolicy sealed = world_.policy();
    // Takes over the world's policy and replaces only the roots, so that a row can name roots that
    // its target does not lie in.
    const WindowsHelperPolicy policy(sealed.texts(), row.roots, sealed.allowedTargetClasses(),
                                     sealed.releaseRootPublicKeys(), sealed.allowedStrategies(), 1);
    core::NativeInstallRequestV1 request = world_.request();
    row.change(request);
    std::size_t eventRow = 0;
    EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>(
                  [&] { VerifyTargetAuthority(row.target, request, policy, &eventRow); }),
              row.expected);
  }
  // The portable form needs no root, pins the digest and marks the executable step.
  std::size_t eventRow = 0;
  // The installed executable is the one whose digest the portable policy pins, so the call has to
  // pass although its list of roots is empty. An exception here would fail the test.
  VerifyTargetAuthority(target(), world_.request(), world_.policy(true), &eventRow);
  EXPECT_EQ(eventRow, kTargetExecutableIdentityRow);
}

// Adds the two sources an identity proof can come from, an uninstall entry and the marker file,
// and a helper that runs the proof and keeps the step it reported. The tests vary which source
// exists and which one the digest in the request belongs to.
class InstallIdentityProofTest : public InstallRequestChecksTest {
 protected:
  // An uninstall entry for the target as the vendor installer writes it, trusted and out of the caller's
  // reach; its identity text is what FindInnoUninstallRecordForCaller returns.
  std::string uninstallEntry(const std::string& name) const {
    // The registry is kept as files below the test's own root, so the entry does not outlive the
    // world or touch the machine's settings.
    const std::string registry = (world_.signing().systemRoot() / "var/lib/verna-lift/registry").string();
    platform::OwnedRegKey key;
    bool created = false;
    // In the security descriptor, SYSTEM is owner and group, SYSTEM and administrators have full
    // access, and authenticated users may only read. The P keeps inherited entries from widening
    // this.
    EXPECT_EQ(
        platform::CreateRegistryKey(registry, platform::RegistryView::view64,
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name,
                                    *platform::ParseSddl("O:SYG:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;AU)"),
                                    key, created, platform::SystemUserAccounts()),
        0);
    for (const auto& [value, text] : std::vector<std::pair<std::string, std::string>>{
             {"InstallLocation", target()}, {"VernaLiftPackageId", testing::kInstallPackage}}) {
      // The data of a string value includes its terminating NUL, so it is added to the text
      // explicitly.
      EXPECT_EQ(platform::SetRegistryValue(key, value, platform::kRegSz, text + std::string(1, '\0')), 0);
    }
    // The digest of this text becomes the proof in the request, so the header, the order of the
    // fields and their prefixes have to match byte for byte what the check builds from the entry.
    // "64" stands for the registry view the key was created in. The length prefixes keep the
    // boundaries between fields unambiguous.
    std::string text = "verna-lift-uninstall-record-v1";
    AppendLengthPrefixedField(text, "64");
    AppendLengthPrefixedField(text, name);
    AppendLengthPrefixedField(text, target());
    AppendLengthPrefixedField(text, testing::kInstallPackage);
    return text;
  }

  // Returns the message, or kNoError, and leaves the step reached in row_. The target, policy and
  // caller are those of the world; only the request varies.
  std::string proof(const core::NativeInstallRequestV1& request) const {
    return ErrorMessage<NativeInstallAuthorizationError>(
        [&] { VerifyInstalledIdentityProof(target(), request, world_.policy(), world_.caller(), &row_); });
  }

  // Changes the file alone. A request built by the world keeps the digest of the standard marker,
  // so a test with other text has to set identityProofSha256 itself.
  void writeMarker(const std::string& text) const {
    testing::WriteText(world_.target() / kInstallIdentityMarkerName, text);
  }

  // Mutable because proof() is const. proof() does not reset it, so a test that expects 0 has to
  // look before a call that reaches the marker.
  mutable std::size_t row_ = 0;
};

TEST_F(InstallIdentityProofTest, ProvesTheTargetByItsMarker) {
  EXPECT_EQ(proof(world_.request()), kNoError);
  EXPECT_EQ(row_, kTargetMarkerRow);
  struct Row {
    const char* name;
    std::string marker;
    std::string_view expected;
  };
  const std::string marker = testing::kInstallMarker;
  const std::vector<Row> rows{
      {"trailing line feed", marker + "\n", install_request_message::kMarkerMismatch},
      {"keys reordered", R"({"schemaVersion":1,"packageId":"com.glowmere.app"})",
       install_request_message::kMarkerMismatch},
      {"65537 bytes", std::string(65537, ' '), install_request_message::kMetadataNotBounded},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeMarker(row.marker);
    core::NativeInstallRequestV1 request = world_.request();
    // The digest follows the text of the row, so digest and file agree and the refusal comes from
    // the form or the size of the marker.
    request.target.identityProofSha256 =
        core::Sha256Hex<std::runtime_error>(row.marker, core::Sha256FailureMessages::Uniform("sha256"));
    EXPECT_EQ(proof(request), row.expected);
  }
  writeMarker(marker);
  core::NativeInstallRequestV1 request = world_.request();
  // The reverse of the rows above: the file is canonical, but the request carries a different
  // digest.
  request.target.identityProofSha256 = std::string(64, '0');
  EXPECT_EQ(proof(request), install_request_message::kMarkerMismatch);
  std::filesystem::remove(world_.target() / kInstallIdentityMarkerName);
  EXPECT_EQ(proof(world_.request()), install_request_message::kMetadataUnavailable);
}

TEST_F(InstallIdentityProofTest, TakesAMatchingUninstallEntryAndFallsBackToTheMarkerForAnother) {
  const std::string identity = uninstallEntry("com.glowmere.app_is1");
  const std::string identityDigest =
      core::Sha256Hex<std::runtime_error>(identity, core::Sha256FailureMessages::Uniform("sha256"));
  // With the marker gone, the success below can only come from the uninstall entry.
  std::filesystem::remove(world_.target() / kInstallIdentityMarkerName);
  core::NativeInstallRequestV1 request = world_.request();
  request.target.identityProofSha256 = identityDigest;
  EXPECT_EQ(proof(request), kNoError);
  EXPECT_EQ(row_, 0U) << "a matching entry ends the check before the marker";

  // The entry names another identity than the proof: the marker decides.
  writeMarker(testing::kInstallMarker);
  // A request as built by the world proves the marker, whose digest is not that of the entry. The
  // mismatch is no refusal in itself; the check goes on to the marker and accepts it there.
  EXPECT_EQ(proof(world_.request()), kNoError);
  EXPECT_EQ(row_, kTargetMarkerRow);
  // A portable policy never reads the registry.
  EXPECT_EQ(ErrorMessage<NativeInstallAuthorizationError>([&] {
              VerifyInstalledIdentityProof(target(), request, world_.policy(true), world_.caller());
            }),
            install_request_message::kMarkerMismatch);
}

}  // namespace
}  // namespace hoistwarden::trust
