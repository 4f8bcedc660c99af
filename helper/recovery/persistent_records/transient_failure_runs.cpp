/*
 * Writes the count of a transaction as canonical JSON and reads it back. Reading takes just the
 * count from the text, encodes it again and compares, so the encoder alone defines the accepted
 * format.
 */
#include "recovery/persistent_records/transient_failure_runs.h"

#include "core/json_canonical_writer.h"
#include "core/json_error.h"
#include "core/json_parser.h"
#include "core/json_value.h"
#include "core/text_validators.h"
#include "recovery/persistent_records/windows_persistent_recovery_error.h"

namespace hoistwarden::recovery {

std::string EncodeTransientFailureRuns(std::string_view transactionId, std::int64_t runs) {
  // Decoding passes through here too, so a malformed transaction id raises the same error there.
  if (!core::IsLowercaseUuid4(transactionId) || runs < 1) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransientFailureRunsInvalid);
  }
  return SerializeCanonicalJson(MakeJsonObject({{"schemaVersion", MakeJsonInteger(1)},
                                                {"transactionId", MakeJsonString(std::string(transactionId))},
                                                {"transientFailureRuns", MakeJsonInteger(runs)}}));
}

std::int64_t DecodeTransientFailureRuns(std::string_view transactionId, std::string_view text) {
  std::int64_t runs = 0;
  try {
    runs = AsJsonInteger(RequireJsonMember(ParseJson(text), "transientFailureRuns"));
  } catch (const JsonError&) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransientFailureRunsInvalid);
  }
  // Its own canonical encoding, byte for byte: no other member, schema, transaction or spelling.
  if (runs < 1 || EncodeTransientFailureRuns(transactionId, runs) != text) {
    throw WindowsPersistentRecoveryError(persistent_message::kTransientFailureRunsInvalid);
  }
  return runs;
}

}  // namespace hoistwarden::recovery
