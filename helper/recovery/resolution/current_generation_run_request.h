#pragma once

#include "trust/protected_inno_expectation.h"
#include "trust/windows_inno_transaction_journal.h"

namespace hoistwarden::recovery {

// The installer run of `journal` as the version installed before it: what the target holds when the
// install did not happen. Errors of the journal pass.
trust::ProtectedInnoRunRequest CurrentGenerationRunRequest(
    const trust::WindowsInnoTransactionJournal& journal);

}  // namespace hoistwarden::recovery
