#include "trust/windows_inno_transaction_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inno_journal_samples.h"
#include "trust/windows_inno_transaction_journal_error.h"

namespace hoistwarden::trust {
namespace {

namespace message = inno_journal_message;

constexpr std::string_view kAccepted = "accepted";
constexpr std::string_view kTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string Outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const WindowsInnoTransactionJournalError& error) {
    return error.what();
  }
  return std::string(kAccepted);
}

WindowsInnoTransactionJournal ValidJournal() {
  return testing::SampleInnoJournal();
}

// The valid journal's text with `from` replaced by `to` once.
std::string Edited(std::string_view from, std::string_view to) {
  std::string text = SerializeInnoTransactionJournal(ValidJournal());
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(WindowsInnoTransactionJournalTest, RoundTripsByteForByte) {
  const std::string text = SerializeInnoTransactionJournal(ValidJournal());
  EXPECT_EQ(text.rfind(R"({"currentBuildNumber":10,"currentExecutableSha256":")", 0), 0U);
  EXPECT_NE(text.find(R"("executableRelativePath":"bin/example.exe")"), std::string::npos);
  EXPECT_NE(text.find(R"("ownerProcessId":4294967295,)"), std::string::npos);
  const WindowsInnoTransactionJournal parsed = ParseInnoTransactionJournal(text);
  EXPECT_EQ(parsed.expectation.silentArgs, ValidJournal().expectation.silentArgs);
  EXPECT_EQ(parsed.expectation.signerCertificateSha256, ValidJournal().expectation.signerCertificateSha256);
  EXPECT_EQ(parsed.ownerProcessId, 4294967295U);
  EXPECT_EQ(SerializeInnoTransactionJournal(parsed), text);
}

TEST(WindowsInnoTransactionJournalTest, ParseRefusesEachFaultWithItsStepsMessage) {
  const std::string valid = SerializeInnoTransactionJournal(ValidJournal());
  const std::string sha_a(64, 'a');
  const std::string sha_4(64, '4');
  struct Row {
    std::string name;
    std::string text;
    std::string_view expected;
  };
  const std::vector<Row> rows{
      {"empty", "", message::kLength},
      {"one byte too long", valid + std::string(1048577 - valid.size(), ' '), message::kLength},
      {"not JSON", "{", message::kCorrupt},
      {"space after a colon", Edited(R"("currentBuildNumber":10)", R"("currentBuildNumber": 10)"),
       message::kNotCanonical},
      {"members swapped",
       Edited(R"({"currentBuildNumber":10,"currentExecutableSha256":")" + sha_4 + R"(",)",
              R"({"currentExecutableSha256":")" + sha_4 + R"(","currentBuildNumber":10,)"),
       message::kNotCanonical},
      {"a 24th member", Edited(R"("currentVersion")", R"("currentPath":"x","currentVersion")"),
       message::kFields},
      {"a missing member", Edited(R"("currentVersion":"1.0.0",)", ""), message::kFields},
      {"not an object", "[]", message::kFields},
      {"owner process zero", Edited("4294967295", "0"), message::kOwnerProcessId},
      {"owner process too large", Edited("4294967295", "4294967296"), message::kOwnerProcessId},
      {"owner start identity zero",
       Edited(R"("ownerProcessStartIdentity":77)", R"("ownerProcessStartIdentity":0)"),
       message::kOwnerStartIdentity},
      {"length as a string", Edited(R"("installerLength":4096)", R"("installerLength":"4096")"),
       message::kCorrupt},
      {"empty target", Edited(R"("targetPath":"/opt/apps/example")", R"("targetPath":"")"),
       message::kUtf8Value},
      {"schema 2", Edited(R"("schemaVersion":1)", R"("schemaVersion":2)"), message::kInvalid},
      {"upper-case transaction id", Edited(R"("transactionId":"0f8fad5b)", R"("transactionId":"0F8FAD5B)"),
       message::kInvalid},
      {"version-1 transaction id", Edited(R"(-469f-a165-70867728950e"})", R"(-169f-a165-70867728950e"})"),
       message::kInvalid},
      {"leaf of another transaction", Edited(".verna-lift-inno-0f8fad5b", ".verna-lift-inno-1f8fad5b"),
       message::kInvalid},
      {"target with a trailing slash", Edited(R"("/opt/apps/example")", R"("/opt/apps/example/")"),
       message::kInvalid},
      {"target not normal", Edited(R"("/opt/apps/example")", R"("/opt/x/../example")"), message::kInvalid},
      {"zero length", Edited(R"("installerLength":4096)", R"("installerLength":0)"), message::kInvalid},
      {"negative build", Edited(R"("desiredBuildNumber":11)", R"("desiredBuildNumber":-1)"),
       message::kInvalid},
      {"upper-case installer hash", Edited(std::string(64, '1'), std::string(63, '1') + "A"),
       message::kInvalid},
      {"upper-case thumbprint", Edited(sha_a, std::string(64, 'A')), message::kSignerAllowlist},
      {"repeated thumbprint", Edited(std::string(64, 'b'), sha_a), message::kSignerAllowlist},
      {"only a silent mode",
       Edited(R"(["/VERYSILENT","/SUPPRESSMSGBOXES","/NORESTART"])", R"(["/VERYSILENT"])"),
       message::kArgumentsIncomplete},
      {"two silent modes", Edited(R"("/SUPPRESSMSGBOXES")", R"("/SILENT")"), message::kMultipleSilentModes},
      {"unknown switch", Edited(R"("/SUPPRESSMSGBOXES")", R"("/suppressmsgboxes")"), message::kArguments},
      {"repeated switch", Edited(R"("/SUPPRESSMSGBOXES")", R"("/NORESTART")"), message::kArguments},
      {"escaped solidus", Edited(R"("bin/example.exe")", R"("bin\/example.exe")"), message::kNotCanonical},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Outcome([&] { ParseInnoTransactionJournal(row.text); }), row.expected);
  }
}

TEST(WindowsInnoTransactionJournalTest, RunRequestIsForTheDesiredVersionBesideTheTarget) {
  const ProtectedInnoRunRequest request = ValidJournal().runRequest();
  EXPECT_EQ(request.installerPath, "/opt/apps/.verna-lift-inno-0f8fad5b-d9cb-469f-a165-70867728950e.exe");
  EXPECT_EQ(request.targetParent, "/opt/apps");
  EXPECT_EQ(request.targetPath, "/opt/apps/example");
  EXPECT_EQ(request.version, "1.1.0");
  EXPECT_EQ(request.buildNumber, 11);
  EXPECT_EQ(request.installerSha256, std::string(64, '1'));
  EXPECT_EQ(request.expectation.installedExecutableSha256, std::string(64, '5'));
  request.validate();

  WindowsInnoTransactionJournal broken = ValidJournal();
  broken.expectation.silentArgs = {"/NORESTART"};
  EXPECT_EQ(Outcome([&] { broken.runRequest(); }), message::kArgumentsIncomplete);
  EXPECT_EQ(Outcome([] { InnoJournalWideToUtf8("\xFF"); }), message::kUtf16Value);
  EXPECT_EQ(Outcome([] { InnoJournalUtf8ToWide("\xC0\x80"); }), message::kUtf8Value);
}

}  // namespace
}  // namespace hoistwarden::trust
