/*
 * Builds in-memory sample values for tests that need a transaction journal record. SampleRecord
 * derives its file names from the target name and transaction id, fills its identities through
 * SampleIdentity, and lets the caller vary just the state and the id. Replaced is a separate text
 * helper that reports a test failure, and returns the text unchanged, when the part to replace is
 * absent.
 */
#pragma once

#include <string>
#include <string_view>

#include "directory_transaction_site.h"
#include "transactions/transaction_journal_record.h"

namespace hoistwarden::testing {

inline transactions::FileIdentity SampleIdentity(std::uint8_t seed, bool directory) {
  transactions::FileIdentity identity;
  identity.volumeSerial = 0x803;
  // The seed fills the whole file id, so different seeds stand for different objects on one
  // volume, while the same seed and kind give equal identities.
  identity.fileId.fill(seed);
  identity.attributes =
      directory ? transactions::kFileAttributeDirectory : transactions::kFileAttributeNormal;
  identity.numberOfLinks = directory ? 2 : 1;
  identity.directory = directory;
  return identity;
}

// An authoritative record of the transaction on "/srv/install/app".
inline transactions::WindowsTransactionJournalRecord SampleRecord(
    transactions::WindowsTransactionJournalState state =
        transactions::WindowsTransactionJournalState::prepared,
    std::string_view id = kTransactionId) {
  const transactions::JournalFileNames names = transactions::DeriveJournalFileNames("app", id);
  transactions::WindowsTransactionJournalRecord record;
  record.transactionId = names.transactionId;
  record.ownerProcessId = 4242;
  record.ownerProcessStartIdentity = 133500000000000000ULL;
  record.targetName = names.targetName;
  record.originalStageParentPath = "/srv/install";
  record.originalStageName = "app.stage";
  record.preparedName = names.preparedName;
  record.backupName = names.backupName;
  record.lockName = names.targetLockName;
  record.parentIdentity = SampleIdentity(1, true);
  // Seed 1 again, because the stage lies beside the target in /srv/install and both parents are
  // one folder.
  record.stageParentIdentity = SampleIdentity(1, true);
  record.targetIdentity = SampleIdentity(2, true);
  record.stageIdentity = SampleIdentity(3, true);
  record.expectedPayloadIdentity = PayloadIdentityFor("new");
  record.state = state;
  return record;
}

// `text` with the first occurrence of `from` replaced by `to`.
inline std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace hoistwarden::testing
