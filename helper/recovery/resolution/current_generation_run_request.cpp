/*
 * Turns a journal's installer request into one describing the generation that preceded the run, by
 * overwriting version, build number and executable hash in a copy.
 */
#include "recovery/resolution/current_generation_run_request.h"

namespace hoistwarden::recovery {

trust::ProtectedInnoRunRequest CurrentGenerationRunRequest(
    const trust::WindowsInnoTransactionJournal& journal) {
  trust::ProtectedInnoRunRequest request = journal.runRequest();
  request.version = journal.currentVersion;
  request.buildNumber = journal.currentBuildNumber;
  request.expectation.installedExecutableSha256 = journal.currentExecutableSha256;
  return request;
}

}  // namespace hoistwarden::recovery
