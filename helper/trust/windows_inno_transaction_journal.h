#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "trust/protected_inno_expectation.h"

namespace hoistwarden::trust {

// The canonical description of one installer transaction: which installer copy runs into which
// directory, from which signed descriptor and stage, from which installed version to which, and which
// helper process prepared it. Its text is the persistent record's journal.
struct WindowsInnoTransactionJournal {
  std::int64_t schemaVersion = 1;
  std::string transactionId;
  std::string packageId;
  std::string targetPath;
  std::string installerLeaf;
  std::string installerSha256;
  std::int64_t installerLength = 0;
  std::string descriptorSha256;
  std::string provenanceSha256;
  std::string currentVersion;
  std::int64_t currentBuildNumber = 0;
  std::string currentExecutableSha256;
  std::string desiredVersion;
  std::int64_t desiredBuildNumber = 0;
  ProtectedInnoExpectation expectation;
  std::uint32_t ownerProcessId = 0;
  std::int64_t ownerProcessStartIdentity = 0;

  // WindowsInnoTransactionJournalError unless every field keeps its rule.
  void validate() const;
  // The run for the desired version: the installer copy beside targetPath, in targetPath's parent.
  ProtectedInnoRunRequest runRequest() const;
};

// The restaged installer's leaf for a transaction: ".verna-lift-inno-<transactionId>.exe".
std::string InnoInstallerLeaf(std::string_view transactionId);

// The canonical JSON text of a valid journal.
std::string SerializeInnoTransactionJournal(const WindowsInnoTransactionJournal& journal);
// The journal of a canonical text; every refusal is a WindowsInnoTransactionJournalError.
WindowsInnoTransactionJournal ParseInnoTransactionJournal(std::string_view text);

// Native text is UTF-8 here: both conversions are strict checks of one non-empty value.
std::string InnoJournalUtf8ToWide(std::string_view value);
std::string InnoJournalWideToUtf8(std::string_view value);

}  // namespace hoistwarden::trust
