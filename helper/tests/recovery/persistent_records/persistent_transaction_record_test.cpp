/*
 * Checks the text form of a transaction record and the rules that tie a record to its journal,
 * without touching any storage. Valid sample records are encoded, then either the text is edited
 * and decoded or the record is changed and encoded, and the error message tells which rule
 * answered. Directory and installer records share the same path but carry different journals. Any
 * change to the journal text needs a new digest, or the digest check hides the later ones.
 */
#include "recovery/persistent_records/persistent_transaction_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "error_message.h"
#include "persistent_index_fixture.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {
namespace {

using testing::ErrorMessage;
using testing::Replaced;
using testing::SampleTransactionRecord;
using Error = WindowsPersistentRecoveryError;

// Encoding also validates, so this throws for a record that breaks a rule and is used below both
// to make texts and to provoke errors.
std::string Encoded(const PersistentTransactionRecord& record) {
  return EncodePersistentTransactionRecord(record);
}

// The schema-3 text of a record: the same members without "transactionKind".
std::string Schema3Text(PersistentTransactionRecord record) {
  // The parameter is a copy, so the caller's record keeps its schema.
  record.schemaVersion = 3;
  return Encoded(record);
}

TEST(PersistentTransactionRecordTest, EncodesCanonicallyAndDecodesToTheSameRecord) {
  const PersistentTransactionRecord record = SampleTransactionRecord();
  const std::string text = Encoded(record);
  // The member names come in sorted order and without spaces, and the decoder insists on that
  // form, so equal records give equal bytes.
  EXPECT_TRUE(text.starts_with("{\"callerProcessId\":5151,\"callerProcessStartIdentity\":77,")) << text;
  EXPECT_NE(text.find("\"transactionKind\":\"directoryReplace\""), std::string::npos);
  EXPECT_EQ(DecodePersistentTransactionRecord(text), record);
}

TEST(PersistentTransactionRecordTest, ASchema3TextMeansADirectoryReplacement) {
  const std::string text = Schema3Text(SampleTransactionRecord());
  EXPECT_EQ(text.find("transactionKind"), std::string::npos);
  const PersistentTransactionRecord decoded = DecodePersistentTransactionRecord(text);
  EXPECT_EQ(decoded.schemaVersion, 3);
  // The decoder fills in the kind that the text leaves out, while schemaVersion stays 3. That is
  // why encoding the decoded record gives the same bytes and does not upgrade it.
  EXPECT_EQ(decoded.transactionKind, "directoryReplace");
  EXPECT_EQ(Encoded(decoded), text);
}

TEST(PersistentTransactionRecordTest, RefusesEveryStoredTextTheEncoderWouldNotWrite) {
  const std::string good = Encoded(SampleTransactionRecord());
  const std::string schema3 = Schema3Text(SampleTransactionRecord());
  struct Row {
    const char* name;
    std::string text;
    std::string_view message;
  };
  // The texts start from a valid one, so a row breaks the rule it names. The added members are
  // placed where sorted order puts them: "a" before "callerProcessId", and "transientFailureRuns"
  // before "verifiedOutcome". Those texts are still canonical and are refused for their set of
  // members. The size row is one byte over 1048576, and 4294967296 is the first number that does
  // not fit in 32 bits.
  const std::vector<Row> rows = {
      {"empty", "", persistent_message::kRecordLengthInvalid},
      {"longer than 1 MiB", std::string(1048577, ' '), persistent_message::kRecordLengthInvalid},
      {"space after a colon", Replaced(good, "\"callerProcessId\":", "\"callerProcessId\": "),
       persistent_message::kRecordNotCanonical},
      {"not JSON", "{\"a\"", persistent_message::kRecordCorrupt},
      {"executor id as a string",
       Replaced(good, "\"executorProcessId\":4242", "\"executorProcessId\":\"4242\""),
       persistent_message::kRecordCorrupt},
      {"schema 5", Replaced(good, "\"schemaVersion\":4", "\"schemaVersion\":5"),
       persistent_message::kRecordSchemaInvalid},
      {"schema as a string", Replaced(good, "\"schemaVersion\":4", "\"schemaVersion\":\"4\""),
       persistent_message::kRecordCorrupt},
      {"schema 3 with a transaction kind", Replaced(good, "\"schemaVersion\":4", "\"schemaVersion\":3"),
       persistent_message::kRecordFieldsInvalid},
      {"schema 4 without a transaction kind", Replaced(schema3, "\"schemaVersion\":3", "\"schemaVersion\":4"),
       persistent_message::kRecordFieldsInvalid},
      {"an eighteenth member", Replaced(good, "{\"callerProcessId\"", "{\"a\":1,\"callerProcessId\""),
       persistent_message::kRecordFieldsInvalid},
      {"executor id beyond 32 bits",
       Replaced(good, "\"executorProcessId\":4242", "\"executorProcessId\":4294967296"),
       persistent_message::kRecordInvalid},
      {"caller start identity 0",
       Replaced(good, "\"callerProcessStartIdentity\":77", "\"callerProcessStartIdentity\":0"),
       persistent_message::kRecordInvalid},
      {"negative caller id", Replaced(good, "\"callerProcessId\":5151", "\"callerProcessId\":-1"),
       persistent_message::kRecordInvalid},
      {"unknown record state", Replaced(good, "\"preparing\"", "\"paused\""),
       persistent_message::kRecordInvalid},
      {"completed with the old target",
       Replaced(Replaced(good, "\"preparing\"", "\"completed\""), "\"verifiedOutcome\":\"none\"",
                "\"verifiedOutcome\":\"oldTarget\""),
       persistent_message::kOutcomeBindingInvalid},
      {"target hint with a dot-dot", Replaced(good, "/srv/install/app", "/srv/x/../install/app"),
       persistent_message::kTargetPathHintInvalid},
      {"relative target hint", Replaced(good, "/srv/install/app", "srv/install/app"),
       persistent_message::kTargetPathHintInvalid},
      {"target hint of invalid UTF-8", Replaced(good, "/srv/install/app", "/srv/install/\xff"),
       persistent_message::kUtf8ValueInvalid},
      {"another kind", Replaced(good, "\"directoryReplace\"", "\"zip\""), persistent_message::kRecordInvalid},
      {"an eighteenth member",
       Replaced(good, ",\"verifiedOutcome\"", ",\"transientFailureRuns\":3,\"verifiedOutcome\""),
       persistent_message::kRecordFieldsInvalid},
      {"an eighteenth member in a schema 3 text",
       Replaced(schema3, ",\"verifiedOutcome\"", ",\"transientFailureRuns\":3,\"verifiedOutcome\""),
       persistent_message::kRecordFieldsInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorMessage<Error>([&] { DecodePersistentTransactionRecord(row.text); }), row.message);
  }
}

TEST(PersistentTransactionRecordTest, TheEncoderChecksItsRulesInOrder) {
  struct Row {
    const char* name;
    std::function<void(PersistentTransactionRecord&)> change;
    std::string_view message;
  };
  // The changes start from the valid sample, and some break more than one rule, so the message
  // shows which check comes first. The installer row under schema 3, for instance, also keeps a
  // directory journal, yet the general check answers before the journal is looked at. The rows run
  // from the plain field rules through the outcome, digest and journal rules to the relaunch
  // rules.
  const std::vector<Row> rows = {
      {"schema 3 of an installer record",
       [](auto& r) {
         r.schemaVersion = 3;
         r.transactionKind = "windowsInno";
       },
       persistent_message::kRecordInvalid},
      {"upper-case transaction id", [](auto& r) { r.transactionId = "3F2B8C1E-5D4A-4B6C-9E8F-1A2B3C4D5E6F"; },
       persistent_message::kRecordInvalid},
      {"empty policy id", [](auto& r) { r.policyId.clear(); }, persistent_message::kRecordInvalid},
      {"executor id 0", [](auto& r) { r.executorProcessId = 0; }, persistent_message::kRecordInvalid},
      {"short nonce", [](auto& r) { r.recoveryReadyNonce = "abc"; }, persistent_message::kRecordInvalid},
      {"trailing separator", [](auto& r) { r.targetPathHint = "/srv/install/app/"; },
       persistent_message::kRecordInvalid},
      {"the file system root", [](auto& r) { r.targetPathHint = "/"; }, persistent_message::kRecordInvalid},
      {"doubled separator", [](auto& r) { r.targetPathHint = "/srv//install/app"; },
       persistent_message::kRecordInvalid},
      {"unknown relaunch state", [](auto& r) { r.relaunchState = "later"; },
       persistent_message::kRecordInvalid},
      {"rolled back without the old target",
       [](auto& r) {
         // Both fields hold known values, so it is the pair that is refused: a rolled back
         // transaction must report the old target.
         r.recordState = "rolledBack";
         r.verifiedOutcome = "newTarget";
       },
       persistent_message::kOutcomeBindingInvalid},
      {"another journal digest", [](auto& r) { r.journalSha256 = std::string(64, '0'); },
       persistent_message::kJournalDigestBindingInvalid},
      {"journal of another target", [](auto& r) { r.targetPathHint = "/srv/install/other"; },
       persistent_message::kDirectoryJournalBindingInvalid},
      {"journal of another executor", [](auto& r) { r.executorProcessId = 4243; },
       persistent_message::kDirectoryJournalBindingInvalid},
      {"journal of another package", [](auto& r) { r.packageId = "other"; },
       persistent_message::kDirectoryJournalBindingInvalid},
      {"a journal that does not parse",
       [](auto& r) {
         r.journalCanonical = "{}";
         // The digest is computed again so that the digest check passes and the parse of the
         // journal is what fails.
         r.journalSha256 = PersistentSha256Hex(r.journalCanonical);
       },
       persistent_message::kDirectoryJournalBindingInvalid},
      {"an empty journal",
       [](auto& r) {
         r.journalCanonical.clear();
         r.journalSha256 = PersistentSha256Hex("");
       },
       persistent_message::kDirectoryJournalBindingInvalid},
      {"committed without a pending relaunch", [](auto& r) { r.recordState = "commitAccepted"; },
       persistent_message::kRelaunchBindingInvalid},
      {"an attempt before the outcome",
       [](auto& r) {
         // The sample's journal and digest stay valid here. Only the combination of record state
         // and relaunch state is wrong.
         r.recordState = "commitAccepted";
         r.relaunchState = "launchAttempting";
       },
       persistent_message::kRelaunchBindingInvalid},
  };
  // The journal check a decode of the unchanged record verified answers for none of them.
  VerifiedJournalBinding verified;
  // Fills `verified` with the binding of the good record, which the second encoding of each row
  // then receives.
  DecodePersistentTransactionRecord(Encoded(SampleTransactionRecord()), &verified);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PersistentTransactionRecord record = SampleTransactionRecord();
    row.change(record);
    EXPECT_EQ(ErrorMessage<Error>([&] { Encoded(record); }), row.message);
    // The result must be the same with and without the earlier verification. Otherwise a caller
    // that had read a good record could write a bad one by passing its binding along.
    EXPECT_EQ(ErrorMessage<Error>([&] { EncodePersistentTransactionRecord(record, &verified); }),
              row.message);
  }
}

// An installer record bound to the installer journal `journal` describes.
PersistentTransactionRecord InstallerRecord(const trust::WindowsInnoTransactionJournal& journal) {
  PersistentTransactionRecord record = SampleTransactionRecord();
  record.transactionKind = "windowsInno";
  record.journalCanonical = trust::SerializeInnoTransactionJournal(journal);
  // Has to follow the assignment of the journal text, since the digest covers exactly those bytes.
  record.journalSha256 = PersistentSha256Hex(record.journalCanonical);
  return record;
}

TEST(PersistentTransactionRecordTest, AnInstallerRecordWantsRelaunchWhenItsJournalAsksForIt) {
  for (const bool relaunch : {false, true}) {
    SCOPED_TRACE(relaunch);
    const PersistentTransactionRecord record = InstallerRecord(testing::SampleInstallerJournal(relaunch));
    // The check returns whether the journal asks for a relaunch, so a caller learns it from the
    // same call that verifies the binding.
    EXPECT_EQ(VerifyPersistentJournalBinding(record), relaunch);
    EXPECT_EQ(DecodePersistentTransactionRecord(Encoded(record)), record);
  }
}

// The text of the installer journal of the sample record after `change`.
std::string EditedInstallerJournal(const std::function<void(trust::WindowsInnoTransactionJournal&)>& change) {
  trust::WindowsInnoTransactionJournal journal = testing::SampleInstallerJournal(true);
  // Edits the structure and not the text, so the result is still a well-formed journal that
  // differs only in the chosen fields.
  change(journal);
  return trust::SerializeInnoTransactionJournal(journal);
}

TEST(PersistentTransactionRecordTest, AnInstallerRecordIsRefusedUnlessItsJournalDescribesIt) {
  struct Row {
    const char* name;
    std::string journal;
    // Rows that give no message expect the installer one. The two rows whose text is not an
    // installer journal expect the directory message instead, although the record's kind is
    // "windowsInno".
    std::string_view expected = persistent_message::kInnoJournalBindingInvalid;
  };
  const std::vector<Row> rows = {
      {"another transaction", EditedInstallerJournal([](auto& j) {
         j.transactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
         // The leaf name is derived from the transaction id, so it is renewed with it. The journal
         // then agrees with itself and is refused only because it names another transaction than
         // the record.
         j.installerLeaf = trust::InnoInstallerLeaf(j.transactionId);
       })},
      {"another package", EditedInstallerJournal([](auto& j) { j.packageId = "other"; })},
      {"another executor", EditedInstallerJournal([](auto& j) { j.ownerProcessId += 1; })},
      {"an executor of another start",
       EditedInstallerJournal([](auto& j) { j.ownerProcessStartIdentity += 1; })},
      {"another target", EditedInstallerJournal([](auto& j) { j.targetPath = "/srv/install/other"; })},
      {"a directory journal", SampleTransactionRecord().journalCanonical,
       persistent_message::kDirectoryJournalBindingInvalid},
      {"a journal that does not parse", "{}", persistent_message::kDirectoryJournalBindingInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PersistentTransactionRecord record = InstallerRecord(testing::SampleInstallerJournal(true));
    record.journalCanonical = row.journal;
    // Without the new digest every row would stop at the digest check and never reach the
    // comparison of the fields.
    record.journalSha256 = PersistentSha256Hex(record.journalCanonical);
    EXPECT_EQ(ErrorMessage<Error>([&] { VerifyPersistentJournalBinding(record); }), row.expected);
  }
}

TEST(PersistentTransactionRecordTest, TargetPathHintsAreAbsoluteNormalPathsWithALastComponent) {
  // The test creates none of these paths, so the answer depends on the text alone. A single
  // component, upper case, spaces and non-ASCII letters are all accepted.
  for (const std::string_view path : {"/srv/install/app", "/app", "/srv/App", "/a b/ünïcode"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(IsPersistentTargetPathHint(path));
  }
  // The refused ones are empty or relative, lack a last component, or contain a dot part, a
  // doubled separator or a trailing one. Requiring one spelling for a path lets a hint be compared
  // as plain text.
  for (const std::string_view path : {"", "/", "app", "./app", "/srv/./app", "/srv/../app", "/srv/app/",
                                      "//srv/app", "/srv//app", "/srv/app/."}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(IsPersistentTargetPathHint(path));
  }
}

}  // namespace
}  // namespace hoistwarden::recovery
