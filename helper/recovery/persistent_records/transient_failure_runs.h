#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hoistwarden::recovery {

// How many recovery runs of a transaction a passing failure stopped, kept beside its record so that
// the record stays the text every helper version reads: the value "TransientFailureRuns" of the
// transaction's key in a protected index, the two-slot file "transient_failure_runs.json" in its
// folder of a portable store. Written, locked and replaced as the record is; never removed, as the
// record is not. The text is canonical JSON bound to the transaction,
// {"schemaVersion":1,"transactionId":"<id>","transientFailureRuns":<runs>}, with runs of 1 or more: a
// transaction without a count had no such run.
inline constexpr std::string_view kTransientFailureRunsValueName = "TransientFailureRuns";
inline constexpr std::string_view kTransientFailureRunsFileName = "transient_failure_runs.json";
inline constexpr std::string_view kTransientFailureRunsNextName = "transient_failure_runs.next";
inline constexpr std::size_t kMaxTransientFailureRunsBytes = 4096;

// The text of `runs` (1 or more) for the transaction; anything else raises
// WindowsPersistentRecoveryError "persistent transient failure count is invalid".
std::string EncodeTransientFailureRuns(std::string_view transactionId, std::int64_t runs);

// The runs a text holds, which must be exactly what EncodeTransientFailureRuns writes for the
// transaction; any other text raises "persistent transient failure count is invalid".
std::int64_t DecodeTransientFailureRuns(std::string_view transactionId, std::string_view text);

}  // namespace hoistwarden::recovery
