#pragma once

#include <string>
#include <vector>

namespace glowmere::runner::testing {

// A status the helper may answer, and how the application must receive it.
struct StatusMappingRow {
  std::string state;
  std::string result;
  std::string journalSha256;
  std::string appState;
  std::string appResult;

  std::string name() const { return state + "/" + result + " " + journalSha256.substr(0, 1); }
};

// Every wire state and every wire result, and the outcomes read as final.
inline const std::vector<StatusMappingRow>& StatusMappingRows() {
  static const std::string journal(64, 'a');
  static const std::string none(64, '0');
  static const std::vector<StatusMappingRow> rows = {
      {"prepared", "recoveryRequired", journal, "prepared", "recoveryRequired"},
      {"backupCreated", "recoveryRequired", journal, "prepared", "recoveryRequired"},
      {"targetActivated", "recoveryRequired", journal, "prepared", "recoveryRequired"},
      {"managerStarted", "externalManagerPending", journal, "prepared", "recoveryRequired"},
      {"verificationPending", "transactionBusy", journal, "prepared", "recoveryRequired"},
      {"completed", "completed", journal, "completed", "succeeded"},
      {"rolledBack", "rolledBack", journal, "rolledBack", "succeeded"},
      {"manualActionRequired", "manualActionRequired", journal, "manualActionRequired", "rejected"},
      {"manualActionRequired", "helperUnavailable", journal, "manualActionRequired", "endpointUnavailable"},
      {"prepared", "helperTrustFailure", journal, "prepared", "authenticationFailed"},
      {"manualActionRequired", "journalCorrupt", none, "manualActionRequired", "invalidResponse"},
      {"prepared", "authorizationDenied", journal, "prepared", "rejected"},
      {"prepared", "targetValidationFailure", journal, "prepared", "rejected"},
      {"prepared", "stageProvenanceFailure", journal, "prepared", "rejected"},
      {"prepared", "packageManagerFailure", journal, "prepared", "rejected"},
      {"prepared", "relaunchFailure", journal, "prepared", "rejected"},
      // Final outcomes whose relaunch failed: the install itself is over.
      {"completed", "relaunchFailure", journal, "completed", "succeeded"},
      {"rolledBack", "relaunchFailure", journal, "rolledBack", "succeeded"},
      // No record and nothing prepared: the install never began.
      {"manualActionRequired", "helperUnavailable", none, "expired", "succeeded"},
  };
  return rows;
}

}  // namespace glowmere::runner::testing
