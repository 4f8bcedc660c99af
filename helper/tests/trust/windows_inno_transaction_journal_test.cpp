/*
 * Checks the text form of the installer transaction journal and the run request derived from a
 * journal. The sample journal is serialized, Edited() changes that text in one place, and
 * JournalOutcome() turns the parser's answer into a message that a table row can compare. As a row
 * carries one edit, its message tells which step of parsing refused it. The last test works on
 * journal objects and covers the request's fields and the text conversions.
 */
#include "trust/windows_inno_transaction_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inno_journal_samples.h"
#include "trust/windows_inno_transaction_journal_error.h"

namespace hoistwarden::trust {
namespace {

constexpr std::string_view kJournalAccepted = "accepted";
constexpr std::string_view kJournalTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Catches the journal's own error type alone. Another exception escapes and fails the test, so it
// cannot pass for an expected refusal.
std::string JournalOutcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const WindowsInnoTransactionJournalError& error) {
    return error.what();
  }
  return std::string(kJournalAccepted);
}

// Gives a fresh journal on each call, so a test may change its own without affecting later calls.
WindowsInnoTransactionJournal ValidJournal() {
  return testing::SampleInnoJournal();
}

// The valid journal's text with `from` replaced by `to` once.
std::string Edited(std::string_view from, std::string_view to) {
  std::string text = SerializeInnoTransactionJournal(ValidJournal());
  // The first match is the one replaced, so `from` has to be long enough to hit the intended
  // member. If it is not found, the failure is recorded and the valid text goes back unchanged,
  // which a row then sees as accepted.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(WindowsInnoTransactionJournalTest, RoundTripsByteForByte) {
  const std::string text = SerializeInnoTransactionJournal(ValidJournal());
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test: it
  // fixes the first two members and the absence of spaces.
  EXPECT_EQ(text.rfind(R"({"currentBuildNumber":10,"currentExecutableSha256":")", 0), 0U);
  EXPECT_NE(text.find(R"("executableRelativePath":"bin/example.exe")"), std::string::npos);
  // The largest unsigned 32-bit value must be written in full, neither negative nor cut short. One
  // more, 4294967296, is refused in the table below.
  EXPECT_NE(text.find(R"("ownerProcessId":4294967295,)"), std::string::npos);
  const WindowsInnoTransactionJournal parsed = ParseInnoTransactionJournal(text);
  EXPECT_EQ(parsed.expectation.silentArgs, ValidJournal().expectation.silentArgs);
  EXPECT_EQ(parsed.expectation.signerCertificateSha256, ValidJournal().expectation.signerCertificateSha256);
  EXPECT_EQ(parsed.ownerProcessId, 4294967295U);
  EXPECT_EQ(SerializeInnoTransactionJournal(parsed), text);
}

// Some rows break more than one rule, so the expected message also fixes which check comes first.
// Replacing /SUPPRESSMSGBOXES with /SILENT leaves two silent modes and also drops a switch, and
// the two modes are what gets reported.
TEST(WindowsInnoTransactionJournalTest, ParseRefusesEachFaultWithItsStepsMessage) {
  // Also the base of the length row, which pads it with spaces to 1048577 bytes, one more than 1
  // MiB (1048576). The padding would break the canonical form too, but the length is judged first.
  const std::string valid = SerializeInnoTransactionJournal(ValidJournal());
  // The first thumbprint in the signer list. Writing it over the second one, made of b, gives the
  // repeated entry.
  const std::string sha_a(64, 'a');
  // The digest of the current executable, needed to spell out the first two members in full so
  // that they can be swapped.
  const std::string sha_4(64, '4');
  struct Row {
    std::string name;
    std::string text;
    std::string_view expected;
  };
  // Several edits are shaped to reach one check. The extra member currentPath sorts between its
  // neighbours, so the order stays canonical and the set of members is what fails. The pattern for
  // the version-1 id ends in a quote and a brace, so it matches the transaction id at the end of
  // the text and not the same digits in the installer path.
  const std::vector<Row> rows{
      {"empty", "", inno_journal_message::kLength},
      {"one byte too long", valid + std::string(1048577 - valid.size(), ' '), inno_journal_message::kLength},
      {"not JSON", "{", inno_journal_message::kCorrupt},
      {"space after a colon", Edited(R"("currentBuildNumber":10)", R"("currentBuildNumber": 10)"),
       inno_journal_message::kNotCanonical},
      {"members swapped",
       Edited(R"({"currentBuildNumber":10,"currentExecutableSha256":")" + sha_4 + R"(",)",
              R"({"currentExecutableSha256":")" + sha_4 + R"(","currentBuildNumber":10,)"),
       inno_journal_message::kNotCanonical},
      {"a 24th member", Edited(R"("currentVersion")", R"("currentPath":"x","currentVersion")"),
       inno_journal_message::kFields},
      {"a missing member", Edited(R"("currentVersion":"1.0.0",)", ""), inno_journal_message::kFields},
      {"not an object", "[]", inno_journal_message::kFields},
      {"owner process zero", Edited("4294967295", "0"), inno_journal_message::kOwnerProcessId},
      {"owner process too large", Edited("4294967295", "4294967296"), inno_journal_message::kOwnerProcessId},
      {"owner start identity zero",
       Edited(R"("ownerProcessStartIdentity":77)", R"("ownerProcessStartIdentity":0)"),
       inno_journal_message::kOwnerStartIdentity},
      {"length as a string", Edited(R"("installerLength":4096)", R"("installerLength":"4096")"),
       inno_journal_message::kCorrupt},
      {"empty target", Edited(R"("targetPath":"/opt/apps/example")", R"("targetPath":"")"),
       inno_journal_message::kUtf8Value},
      {"schema 2", Edited(R"("schemaVersion":1)", R"("schemaVersion":2)"), inno_journal_message::kInvalid},
      {"upper-case transaction id", Edited(R"("transactionId":"0f8fad5b)", R"("transactionId":"0F8FAD5B)"),
       inno_journal_message::kInvalid},
      {"version-1 transaction id", Edited(R"(-469f-a165-70867728950e"})", R"(-169f-a165-70867728950e"})"),
       inno_journal_message::kInvalid},
      {"leaf of another transaction", Edited(".verna-lift-inno-0f8fad5b", ".verna-lift-inno-1f8fad5b"),
       inno_journal_message::kInvalid},
      {"target with a trailing slash", Edited(R"("/opt/apps/example")", R"("/opt/apps/example/")"),
       inno_journal_message::kInvalid},
      {"target not normal", Edited(R"("/opt/apps/example")", R"("/opt/x/../example")"),
       inno_journal_message::kInvalid},
      {"zero length", Edited(R"("installerLength":4096)", R"("installerLength":0)"),
       inno_journal_message::kInvalid},
      {"negative build", Edited(R"("desiredBuildNumber":11)", R"("desiredBuildNumber":-1)"),
       inno_journal_message::kInvalid},
      {"upper-case installer hash", Edited(std::string(64, '1'), std::string(63, '1') + "A"),
       inno_journal_message::kInvalid},
      {"upper-case thumbprint", Edited(sha_a, std::string(64, 'A')), inno_journal_message::kSignerAllowlist},
      {"repeated thumbprint", Edited(std::string(64, 'b'), sha_a), inno_journal_message::kSignerAllowlist},
      {"only a silent mode",
       Edited(R"(["/VERYSILENT","/SUPPRESSMSGBOXES","/NORESTART"])", R"(["/VERYSILENT"])"),
       inno_journal_message::kArgumentsIncomplete},
      {"two silent modes", Edited(R"("/SUPPRESSMSGBOXES")", R"("/SILENT")"),
       inno_journal_message::kMultipleSilentModes},
      {"unknown switch", Edited(R"("/SUPPRESSMSGBOXES")", R"("/suppressmsgboxes")"),
       inno_journal_message::kArguments},
      {"repeated switch", Edited(R"("/SUPPRESSMSGBOXES")", R"("/NORESTART")"),
       inno_journal_message::kArguments},
      {"escaped solidus", Edited(R"("bin/example.exe")", R"("bin\/example.exe")"),
       inno_journal_message::kNotCanonical},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(JournalOutcome([&] { ParseInnoTransactionJournal(row.text); }), row.expected);
  }
}

TEST(WindowsInnoTransactionJournalTest, RunRequestIsForTheDesiredVersionBesideTheTarget) {
  // The sample goes from build 10 to build 11, and the request must carry the values of the
  // version being installed.
  const ProtectedInnoRunRequest request = ValidJournal().runRequest();
  // The installer lies in the target's parent folder, not in the target, and its name is built
  // from the transaction id.
  EXPECT_EQ(request.installerPath, "/opt/apps/.verna-lift-inno-0f8fad5b-d9cb-469f-a165-70867728950e.exe");
  EXPECT_EQ(request.targetParent, "/opt/apps");
  EXPECT_EQ(request.targetPath, "/opt/apps/example");
  EXPECT_EQ(request.version, "1.1.0");
  EXPECT_EQ(request.buildNumber, 11);
  EXPECT_EQ(request.installerSha256, std::string(64, '1'));
  EXPECT_EQ(request.expectation.installedExecutableSha256, std::string(64, '5'));
  // Has no expectation around it: a refusal would throw out of the test and fail it.
  request.validate();

  WindowsInnoTransactionJournal broken = ValidJournal();
  broken.expectation.silentArgs = {"/NORESTART"};
  // The request is not made from a journal with incomplete switches; the refusal is the same one
  // the parser gives.
  EXPECT_EQ(JournalOutcome([&] { broken.runRequest(); }), inno_journal_message::kArgumentsIncomplete);
  // The byte FF occurs nowhere in well-formed UTF-8. In the line after, C0 80 is an overlong form
  // of U+0000, which UTF-8 forbids as well. Each direction reports its own message.
  EXPECT_EQ(JournalOutcome([] { InnoJournalWideToUtf8("\xFF"); }), inno_journal_message::kUtf16Value);
  EXPECT_EQ(JournalOutcome([] { InnoJournalUtf8ToWide("\xC0\x80"); }), inno_journal_message::kUtf8Value);
}

}  // namespace
}  // namespace hoistwarden::trust
